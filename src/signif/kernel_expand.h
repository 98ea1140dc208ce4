// The expansion of the raised and three-term cosines in the kernels' body
// (kernel_body.h): its sums moved from window to window, a tested window's
// a and b from them, for either fit (the coefficients say which).
// Not a header of its own: included once, by kernel_body.h, where these
// functions stand among the others, with its types and operations.

// Adds (away: takes away) v T[r] to every row r of the expansion's sums;
// with fold, each row's new sums also go into a and b as the window's pass
// over the rows forms them (a += alpha[r] row, r = 0 .. R-1), so that the
// sums are read once: the same operations in the same order as that pass.
template <bool away, bool fold>
[[gnu::always_inline]] inline void expand_rows(double* st, const double* t, int R, const vd* v,
                                               const expandstep& z, vd* a, vd* b)
{
    for (int r = 0; r < R; ++r) {
        const vd tr = splat(t[r]);
        double* sr = st + std::size_t(r) * colblock;
        if constexpr (fold) {
            const vd al = splat(z.alpha[r]), be = splat(z.beta[r]);
#pragma GCC unroll 16
            for (int q = 0; q < nv; ++q) {
                const vd sq = load(sr + q * nd);
                const vd nq = away ? sq - v[q] * tr : sq + v[q] * tr;
                store(sr + q * nd, nq);
                a[q] = a[q] + al * nq;
                b[q] = b[q] + be * nq;
            }
        } else {
#pragma GCC unroll 16
            for (int q = 0; q < nv; ++q) {
                const vd sq = load(sr + q * nd);
                store(sr + q * nd, away ? sq - v[q] * tr : sq + v[q] * tr);
            }
        }
    }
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

// The window's pass over the rows of the sums st: a = sum_r alpha[r]
// st[r], b likewise with beta, in the order of r.
[[gnu::always_inline]] inline void expand_coefs(const double* st, int R, const expandstep& z, vd* a,
                                                vd* b)
{
    for (int r = 0; r < R; ++r) {
        const vd al = splat(z.alpha[r]), be = splat(z.beta[r]);
        const double* sr = st + std::size_t(r) * colblock;
#pragma GCC unroll 16
        for (int q = 0; q < nv; ++q) {
            const vd sq = load(sr + q * nd);
            a[q] = a[q] + al * sq;
            b[q] = b[q] + be * sq;
        }
    }
}

// The last point to come in and the one to leave in one pass over the sums,
// as (sum + in) - out, which is what the two passes give; with fold, the
// new sums also into a and b (expand_rows).
template <bool fold>
[[gnu::always_inline]] inline void expand_pair(double* st, const double* ti, const double* to,
                                               int R, const vd* v, const vd* u, const expandstep& z,
                                               vd* a, vd* b)
{
    for (int r = 0; r < R; ++r) {
        const vd tr = splat(ti[r]), qr = splat(to[r]);
        double* sr = st + std::size_t(r) * colblock;
        if constexpr (fold) {
            const vd al = splat(z.alpha[r]), be = splat(z.beta[r]);
#pragma GCC unroll 16
            for (int q = 0; q < nv; ++q) {
                const vd nq = (load(sr + q * nd) + v[q] * tr) - u[q] * qr;
                store(sr + q * nd, nq);
                a[q] = a[q] + al * nq;
                b[q] = b[q] + be * nq;
            }
        } else {
#pragma GCC unroll 16
            for (int q = 0; q < nv; ++q)
                store(sr + q * nd, (load(sr + q * nd) + v[q] * tr) - u[q] * qr);
        }
    }
}

// One window's move of the expansion's sums, and for a tested window its a
// and b from the moved sums: formed in the move's last pass over the rows
// where it has one, else by a pass of their own. It and the passes it
// calls are inlined into each caller (expand, and the cross's expand_ab),
// as they were into expand alone, so that a and b stay in registers.
[[gnu::always_inline]] inline void expand_move(const float* x, const vd* x0, const double* T, int R,
                                               const expandstep& z, double* st, vd* a, vd* b)
{
    const bool pair = z.leave >= 0 && z.to > z.from;
    // The points that come in alone, before the pass that leaves the sums
    // as the window reads them: the last point's, or the leaving one's.
    const int single = z.to - 1;
    vd v[nv], u[nv];
    if (single - z.from > 1)
        fill_points(st, T, R, x, x0, z.from, single);
    else if (single > z.from) {
        less_first(x + std::size_t(z.from) * colblock, x0, v);
        expand_rows<false, false>(st, T + std::size_t(z.from) * std::size_t(R), R, v, z, a, b);
    }
    if (z.leave < 0) {
        if (z.to <= z.from) {
            if (z.tested)
                expand_coefs(st, R, z, a, b);
            return;
        }
        less_first(x + std::size_t(single) * colblock, x0, v);
        const double* ti = T + std::size_t(single) * std::size_t(R);
        if (z.tested)
            expand_rows<false, true>(st, ti, R, v, z, a, b);
        else
            expand_rows<false, false>(st, ti, R, v, z, a, b);
        return;
    }
    less_first(x + std::size_t(z.leave) * colblock, x0, u);
    const double* to = T + std::size_t(z.leave) * std::size_t(R);
    if (!pair) {
        if (z.tested)
            expand_rows<true, true>(st, to, R, u, z, a, b);
        else
            expand_rows<true, false>(st, to, R, u, z, a, b);
        return;
    }
    less_first(x + std::size_t(z.to - 1) * colblock, x0, v);
    const double* ti = T + std::size_t(z.to - 1) * std::size_t(R);
    if (z.tested)
        expand_pair<true>(st, ti, to, R, v, u, z, a, b);
    else
        expand_pair<false>(st, ti, to, R, v, u, z, a, b);
}

void expand(const float* x, const double* T, int R, const expandstep* steps, int nwin, double* st,
            double* out, std::size_t stride)
{
    vd x0[nv];
    for (int q = 0; q < nv; ++q)
        x0[q] = widen(x + q * nd);
    for (int h = 0; h < nwin; ++h) {
        const expandstep& z = steps[h];
        vd a[nv], b[nv];
        for (int q = 0; q < nv; ++q)
            a[q] = b[q] = splat(0.0);
        expand_move(x, x0, T, R, z, st, a, b);
        if (!z.tested)
            continue;
        const vd ca = splat(z.ca), cb = splat(z.cb);
        double* o = out + std::size_t(h) * stride;
        for (int q = 0; q < nv; ++q)
            store(o + q * nd, amplitude(a[q], b[q], ca, cb, z.offset));
    }
}
