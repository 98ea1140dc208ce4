// The expansion of the raised and three-term cosines in the kernels' body
// (kernel_body.h): its sums moved from window to window, a tested window's
// a and b from them, for either fit (the coefficients say which).
// Not a header of its own: included once, by kernel_body.h, where these
// functions stand among the others, with its types and operations.
//
// A window's a and b are both sums over the rows of its sums with weights
// alpha[r] = A[q] gamma[r] and beta[r] = B[q] gamma[r] (q the row's 1, cos
// or sin; the first row's less mA and mB): the taper's weights times each
// fit's solution of its normal equations. The pass over the rows forms the
// three taper's sums y[q] = sum gamma[r] st[r] alone, one multiply-add a
// row where a and b took two, and a and b follow from the three at the
// window's end. With the move's two multiply-adds a row (one point in, one
// out) that is three where there were four. The kernel already ran near
// the machine (its multiplies and adds at about 70 % of the rate of the
// processor's fused multiply-adds, counting a multiply and an add as one):
// fewer operations are what was left. The sums' roundings change with the
// order (a of alpha times the rows, now of A times y), not their size: the
// benchmark's accuracy sample gives the same largest differences from the
// product as before (4.7e-14 for tolmarin's fit, both tapers).

// The rows' q as a type: each_row hands every row with it, so that the
// sums of its q are picked out by the compiler and stay in registers.
template <int q>
struct rowq {
    static constexpr int value = q;
};

// f(r, rowq<q>) for every row r in order: rows 0 .. 2 are q alone, then
// each term's six rows are two of each q in turn (term_row).
template <class F>
[[gnu::always_inline]] inline void each_row(int R, F f)
{
    f(0, rowq<0>{});
    f(1, rowq<1>{});
    f(2, rowq<2>{});
    for (int r = 3; r + 6 <= R; r += 6) {
        f(r, rowq<0>{});
        f(r + 1, rowq<0>{});
        f(r + 2, rowq<1>{});
        f(r + 3, rowq<1>{});
        f(r + 4, rowq<2>{});
        f(r + 5, rowq<2>{});
    }
}

// Adds (away: takes away) v T[r] to every row r of the expansion's sums;
// with fold, each row's new sums also go into the taper's sums y[q] as the
// window's pass over the rows forms them (y[q] += gamma[r] row, in the
// order of r), so that the sums are read once.
template <bool away, bool fold>
[[gnu::always_inline]] inline void expand_rows(double* st, const double* t, int R, const vd* v, const double* gamma,
                 vd (*y)[nv])
{
    each_row(R, [&](int r, auto qc) __attribute__((always_inline)) {
        constexpr int q = decltype(qc)::value;
        const vd tr = splat(t[r]);
        double* sr = st + std::size_t(r) * colblock;
        if constexpr (fold) {
            const vd g = splat(gamma[r]);
#pragma GCC unroll 16
            for (int p = 0; p < nv; ++p) {
                const vd sp = load(sr + p * nd);
                const vd np = away ? sp - v[p] * tr : sp + v[p] * tr;
                store(sr + p * nd, np);
                y[q][p] = y[q][p] + g * np;
            }
        } else {
#pragma GCC unroll 16
            for (int p = 0; p < nv; ++p) {
                const vd sp = load(sr + p * nd);
                store(sr + p * nd, away ? sp - v[p] * tr : sp + v[p] * tr);
            }
        }
    });
}

// Rows of the sums that fill_rows keeps in registers while the points
// come in (as many as eight vectors of sums hold), and the points it takes
// at a time (their values and table rows stay near at hand).
constexpr int fillrows = nv >= 8 ? 1 : 8 / nv;
constexpr int fillpoints = 32;

// Adds the n points whose values less the first are v[0 .. n-1] and whose
// table rows start at t (v[i] T[i][r]) to the rows r0 .. r0+RB-1 of the
// sums, point after point as expand_rows adds them, with the rows' sums
// held in registers rather than stored and loaded again each point.
template <int RB>
void fill_rows(double* st, const double* t, int R, int r0, const vd (*v)[nv], int n)
{
    vd acc[RB][nv];
#pragma GCC unroll 16
    for (int j = 0; j < RB; ++j)
#pragma GCC unroll 16
        for (int q = 0; q < nv; ++q)
            acc[j][q] = load(st + std::size_t(r0 + j) * colblock + q * nd);
    for (int i = 0; i < n; ++i) {
        const double* ti = t + std::size_t(i) * std::size_t(R) + r0;
#pragma GCC unroll 16
        for (int j = 0; j < RB; ++j) {
            const vd tr = splat(ti[j]);
#pragma GCC unroll 16
            for (int q = 0; q < nv; ++q)
                acc[j][q] = acc[j][q] + v[i][q] * tr;
        }
    }
#pragma GCC unroll 16
    for (int j = 0; j < RB; ++j)
#pragma GCC unroll 16
        for (int q = 0; q < nv; ++q)
            store(st + std::size_t(r0 + j) * colblock + q * nd, acc[j][q]);
}

// The points i0 .. i1-1 added to every row of the sums, fillpoints at a
// time (fill_rows): each row's sums receive the points in their order.
void fill_points(double* st, const double* T, int R, const float* x, const vd* x0, int i0, int i1)
{
    vd v[fillpoints][nv];
    for (int c = i0; c < i1; c += fillpoints) {
        const int n = i1 - c < fillpoints ? i1 - c : fillpoints;
        for (int i = 0; i < n; ++i)
            less_first(x + std::size_t(c + i) * colblock, x0, v[i]);
        const double* t = T + std::size_t(c) * std::size_t(R);
        int r = 0;
        for (; r + fillrows <= R; r += fillrows)
            fill_rows<fillrows>(st, t, R, r, v, n);
        for (; r < R; ++r)
            fill_rows<1>(st, t, R, r, v, n);
    }
}

// The window's pass over the rows of the sums st: y[q] = sum gamma[r]
// st[r] over the rows of q, in the order of r.
[[gnu::always_inline]] inline void expand_coefs(const double* st, int R, const double* gamma, vd (*y)[nv])
{
    each_row(R, [&](int r, auto qc) __attribute__((always_inline)) {
        constexpr int q = decltype(qc)::value;
        const vd g = splat(gamma[r]);
        const double* sr = st + std::size_t(r) * colblock;
#pragma GCC unroll 16
        for (int p = 0; p < nv; ++p)
            y[q][p] = y[q][p] + g * load(sr + p * nd);
    });
}

// The last point to come in and the one to leave in one pass over the sums,
// as (sum + in) - out, which is what the two passes give; with two, the
// point before the last (w, tw) as well, as ((sum + before) + in) - out,
// which is what a pass of its own first gives; with fold, the new sums also
// into the taper's sums (expand_rows).
template <bool fold, bool two>
[[gnu::always_inline]] inline void expand_pair(double* st, const double* tw, const double* ti, const double* to, int R,
                 const vd* w, const vd* v, const vd* u, const double* gamma, vd (*y)[nv])
{
    each_row(R, [&](int r, auto qc) __attribute__((always_inline)) {
        constexpr int q = decltype(qc)::value;
        const vd tr = splat(ti[r]), qr = splat(to[r]);
        const vd wr = two ? splat(tw[r]) : tr;
        double* sr = st + std::size_t(r) * colblock;
#pragma GCC unroll 16
        for (int p = 0; p < nv; ++p) {
            vd sp = load(sr + p * nd);
            if constexpr (two)
                sp = sp + w[p] * wr;
            const vd np = (sp + v[p] * tr) - u[p] * qr;
            store(sr + p * nd, np);
            if constexpr (fold)
                y[q][p] = y[q][p] + splat(gamma[r]) * np;
        }
    });
}

// One window's move of the expansion's sums, and for a tested window its a
// and b from the moved sums: the taper's sums formed in the move's last pass
// over the rows where it has one, else by a pass of their own.
[[gnu::always_inline]] inline void expand_move(const float* x, const vd* x0, const double* T, int R, const expandstep& z,
                 double* st, vd (*y)[nv])
{
    const bool pair = z.leave >= 0 && z.to > z.from;
    // The points that come in alone, before the pass that leaves the sums
    // as the window reads them: the last point's, or the leaving one's; a
    // pair's pass takes one such point with it.
    const int single = z.to - 1;
    vd v[nv], u[nv], w[nv];
    const bool two = pair && single == z.from + 1;
    if (single - z.from > 1)
        fill_points(st, T, R, x, x0, z.from, single);
    else if (single > z.from && !two) {
        less_first(x + std::size_t(z.from) * colblock, x0, v);
        expand_rows<false, false>(st, T + std::size_t(z.from) * std::size_t(R), R, v, z.gamma, y);
    }
    if (z.leave < 0) {
        if (z.to <= z.from) {
            if (z.tested)
                expand_coefs(st, R, z.gamma, y);
            return;
        }
        less_first(x + std::size_t(single) * colblock, x0, v);
        const double* ti = T + std::size_t(single) * std::size_t(R);
        if (z.tested)
            expand_rows<false, true>(st, ti, R, v, z.gamma, y);
        else
            expand_rows<false, false>(st, ti, R, v, z.gamma, y);
        return;
    }
    less_first(x + std::size_t(z.leave) * colblock, x0, u);
    const double* to = T + std::size_t(z.leave) * std::size_t(R);
    if (!pair) {
        if (z.tested)
            expand_rows<true, true>(st, to, R, u, z.gamma, y);
        else
            expand_rows<true, false>(st, to, R, u, z.gamma, y);
        return;
    }
    less_first(x + std::size_t(single) * colblock, x0, v);
    const double* ti = T + std::size_t(single) * std::size_t(R);
    const double* tw = T + std::size_t(z.from) * std::size_t(R);
    if (two)
        less_first(x + std::size_t(z.from) * colblock, x0, w);
    if (two && z.tested)
        expand_pair<true, true>(st, tw, ti, to, R, w, v, u, z.gamma, y);
    else if (two)
        expand_pair<false, true>(st, tw, ti, to, R, w, v, u, z.gamma, y);
    else if (z.tested)
        expand_pair<true, false>(st, tw, ti, to, R, w, v, u, z.gamma, y);
    else
        expand_pair<false, false>(st, tw, ti, to, R, w, v, u, z.gamma, y);
}

// A tested window's a and b from the taper's sums y and the first row of
// its sums: the fit's solution A, B of each q, less mA, mB times the plain
// sum of the values (tolmarin's fit's mean).
[[gnu::always_inline]] inline void window_ab(const expandstep& z, const double* st,
                                             const vd (*y)[nv], vd* a, vd* b)
{
    const vd mA = splat(z.mA), mB = splat(z.mB);
    const vd A0 = splat(z.A[0]), A1 = splat(z.A[1]), A2 = splat(z.A[2]);
    const vd B0 = splat(z.B[0]), B1 = splat(z.B[1]), B2 = splat(z.B[2]);
    for (int p = 0; p < nv; ++p) {
        const vd s0 = load(st + p * nd);
        a[p] = ((A0 * y[0][p] + A1 * y[1][p]) + A2 * y[2][p]) - mA * s0;
        b[p] = ((B0 * y[0][p] + B1 * y[1][p]) + B2 * y[2][p]) - mB * s0;
    }
}

// The sums moved along the nwin steps, each tested step's a and b from the
// moved sums handed to put(h, z, a, b): what expand and expand_ab share.
template <class Put>
[[gnu::always_inline]] inline void expand_windows(const float* x, const double* T, int R,
                                                  const expandstep* steps, int nwin, double* st,
                                                  Put put)
{
    vd x0[nv];
    for (int p = 0; p < nv; ++p)
        x0[p] = widen(x + p * nd);
    for (int h = 0; h < nwin; ++h) {
        const expandstep& z = steps[h];
        vd y[3][nv];
        for (int q = 0; q < 3; ++q)
            for (int p = 0; p < nv; ++p)
                y[q][p] = splat(0.0);
        expand_move(x, x0, T, R, z, st, y);
        if (!z.tested)
            continue;
        vd a[nv], b[nv];
        window_ab(z, st, y, a, b);
        put(h, z, a, b);
    }
}

void expand(const float* x, const double* T, int R, const expandstep* steps, int nwin, double* st,
            double* out, std::size_t stride)
{
    expand_windows(x, T, R, steps, nwin, st,
                   [&](int h, const expandstep& z, const vd* a, const vd* b)
                       __attribute__((always_inline)) {
                           const vd ca = splat(z.ca), cb = splat(z.cb);
                           double* o = out + std::size_t(h) * stride;
                           for (int p = 0; p < nv; ++p)
                               store(o + p * nd, amplitude(a[p], b[p], ca, cb, z.offset));
                       });
}
