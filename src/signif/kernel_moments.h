// The polynomial tapers' moments in the kernels' body (kernel_body.h): the
// window's rows moved from window to window, the rows of the part before
// the window's centre beside them for the taper in two halves, and a
// tested window's a and b from both, those rows first. Each move of a sum
// by a point or two and each term of a and b is one fused multiply-add
// (fmadd, as the product's); many points coming in at once (a task's first
// window) are added by kernel_expand.h's fill_points (the sums held in
// registers, plain additions); every file gives the same bits. Not a header of its own:
// included once, by kernel_body.h, after kernel_expand.h.

// The rows of a set are a template argument, so that the passes over them
// unroll and the chains of a and b stay in registers: 9 for the parabola,
// 6 for each of the triangle's two sets (moments dispatches).

// The chains of a and b: a += alpha[r] row, in the order of r, the even
// rows into a[0 .. nv-1], the odd ones into a[nv .. 2 nv-1], two chains
// that do not wait for each other.

// Every row r of the sums st (R of them) made new: the point whose values
// less the first are v comes in (table row ti: v ti[r]) and, with pair,
// the one of u leaves (row to), or with away the point v leaves alone;
// with fold, the new sums into the chains of a and b, so that the sums
// are read once.
template <int R, bool pair, bool away, bool fold>
void moment_rowset(double* st, const double* ti, const double* to, const vd* v, const vd* u,
                   const double* al, const double* be, vd* a, vd* b)
{
    vd w[nv], la[2 * nv], lb[2 * nv];
    for (int q = 0; q < nv; ++q)
        w[q] = pair ? -u[q] : away ? -v[q] : v[q];
    if constexpr (fold)
        for (int q = 0; q < 2 * nv; ++q) {
            la[q] = a[q];
            lb[q] = b[q];
        }
#pragma GCC unroll 16
    for (int r = 0; r < R; ++r) {
        double* sr = st + std::size_t(r) * colblock;
        const vd tr = splat(ti[r]);
        const vd qr = pair ? splat(to[r]) : tr;
#pragma GCC unroll 16
        for (int q = 0; q < nv; ++q) {
            const vd s0 = load(sr + q * nd);
            const vd nq = pair ? fmadd(w[q], qr, fmadd(v[q], tr, s0)) : fmadd(w[q], tr, s0);
            store(sr + q * nd, nq);
            if constexpr (fold) {
                const int c = (r & 1) * nv + q;
                la[c] = fmadd(splat(al[r]), nq, la[c]);
                lb[c] = fmadd(splat(be[r]), nq, lb[c]);
            }
        }
    }
    if constexpr (fold)
        for (int q = 0; q < 2 * nv; ++q) {
            a[q] = la[q];
            b[q] = lb[q];
        }
}

// The points i0 .. i1-1 added to (away: taken from) the sums, one after
// another.
template <int R, bool away>
void moment_points(double* st, const double* T, const float* x, const vd* x0, int i0, int i1)
{
    vd v[nv];
    for (int i = i0; i < i1; ++i) {
        less_first(x + std::size_t(i) * colblock, x0, v);
        moment_rowset<R, false, away, false>(st, T + std::size_t(i) * R, nullptr, v, nullptr,
                                             nullptr, nullptr, nullptr, nullptr);
    }
}

// a and b from the sums, in the order of r, in the two chains.
template <int R>
void moment_coefs(const double* st, const double* al, const double* be, vd* a, vd* b)
{
    vd la[2 * nv], lb[2 * nv];
    for (int q = 0; q < 2 * nv; ++q) {
        la[q] = a[q];
        lb[q] = b[q];
    }
#pragma GCC unroll 16
    for (int r = 0; r < R; ++r) {
        const double* sr = st + std::size_t(r) * colblock;
#pragma GCC unroll 16
        for (int q = 0; q < nv; ++q) {
            const vd sq = load(sr + q * nd);
            const int c = (r & 1) * nv + q;
            la[c] = fmadd(splat(al[r]), sq, la[c]);
            lb[c] = fmadd(splat(be[r]), sq, lb[c]);
        }
    }
    for (int q = 0; q < 2 * nv; ++q) {
        a[q] = la[q];
        b[q] = lb[q];
    }
}

// The points i0 .. i1-1 coming in: many at once by fill_points, a few one
// after another.
template <int R>
void moment_in(double* st, const double* T, const float* x, const vd* x0, int i0, int i1)
{
    if (i1 - i0 >= fillpoints / 4)
        fill_points(st, T, R, x, x0, i0, i1);
    else if (i1 > i0)
        moment_points<R, false>(st, T, x, x0, i0, i1);
}

// One set of rows moved: the points in .. in1-1 come in (or, when in1 <
// in, the points in1 .. in-1 leave), then the point lv leaves (none when
// negative); with fold, a and b from the moved sums, in the move's last
// pass where it has one. Where a point leaves and points come in, the
// last of them and the leaving one take one pass.
template <int R, bool fold>
[[gnu::always_inline]] inline void moment_move(double* st, const double* T, const float* x,
                                               const vd* x0, int in, int in1, int lv,
                                               const double* al, const double* be, vd* a, vd* b)
{
    vd v[nv], u[nv];
    if (lv >= 0 && in1 >= in) {
        less_first(x + std::size_t(lv) * colblock, x0, u);
        const double* to = T + std::size_t(lv) * R;
        if (in1 == in) {
            moment_rowset<R, false, true, fold>(st, to, nullptr, u, nullptr, al, be, a, b);
            return;
        }
        moment_in<R>(st, T, x, x0, in, in1 - 1);
        less_first(x + std::size_t(in1 - 1) * colblock, x0, v);
        moment_rowset<R, true, false, fold>(st, T + std::size_t(in1 - 1) * R, to, v, u, al, be,
                                            a, b);
        return;
    }
    if (in1 > in)
        moment_in<R>(st, T, x, x0, in, in1);
    else if (in1 < in)
        moment_points<R, true>(st, T, x, x0, in1, in);
    if (lv >= 0)
        moment_points<R, true>(st, T, x, x0, lv, lv + 1);
    if constexpr (fold)
        moment_coefs<R>(st, al, be, a, b);
}

// The windows' moves and amplitudes for sets of R rows, H of them before
// the centre (0 or R).
template <int R>
void moments_of(const float* x, const double* T, int H, const momentstep* steps, int nwin,
                double* st, double* out, std::size_t stride)
{
    vd x0[nv];
    for (int q = 0; q < nv; ++q)
        x0[q] = widen(x + q * nd);
    double* half = st + std::size_t(R) * colblock;
    for (int h = 0; h < nwin; ++h) {
        const momentstep& m = steps[h];
        const movestep& z = m.win;
        const int to = z.to > z.from ? z.to : z.from;
        // The chains of a and b: the even and odd rows of the part before
        // the centre, then of the window.
        vd a[4 * nv], b[4 * nv];
        for (int q = 0; q < 4 * nv; ++q)
            a[q] = b[q] = splat(0.0);
        if (!z.tested) {
            if (H > 0)
                moment_move<R, false>(half, T, x, x0, m.hfrom, m.hto, z.leave, nullptr, nullptr,
                                      a, b);
            moment_move<R, false>(st, T, x, x0, z.from, to, z.leave, nullptr, nullptr, a, b);
            continue;
        }
        if (H > 0)
            moment_move<R, true>(half, T, x, x0, m.hfrom, m.hto, z.leave, z.alpha + R,
                                 z.beta + R, a, b);
        moment_move<R, true>(st, T, x, x0, z.from, to, z.leave, z.alpha, z.beta, a + 2 * nv,
                             b + 2 * nv);
        const vd ca = splat(z.ca), cb = splat(z.cb);
        double* o = out + std::size_t(h) * stride;
        for (int q = 0; q < nv; ++q) {
            const vd aq = (a[q] + a[nv + q]) + (a[2 * nv + q] + a[3 * nv + q]);
            const vd bq = (b[q] + b[nv + q]) + (b[2 * nv + q] + b[3 * nv + q]);
            store(o + q * nd, amplitude(aq, bq, ca, cb, true));
        }
    }
}

void moments(const float* x, const double* T, int R, int H, const momentstep* steps, int nwin,
             double* st, double* out, std::size_t stride)
{
    if (R == 6)
        moments_of<6>(x, T, H, steps, nwin, st, out, stride);
    else
        moments_of<9>(x, T, H, steps, nwin, st, out, stride);
}
