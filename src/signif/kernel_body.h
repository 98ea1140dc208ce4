// The significance engine's kernels (kernels.h), written once for every
// instruction set, as the sweep's lanes are (analysis/lanes_vec.h): the
// file that includes it (kernels_scalar.cpp, kernels_avx2.cpp,
// kernels_avx512.cpp) defines nd (double lanes, a divisor of colblock), the
// vector type vd (nd doubles), its kernel isa and whether its table pairs
// the windows' products (isa_pairs), and these operations:
//   root(v)              the square root of each double
//   fmadd(a, b, c)       a b + c in each lane, rounded once
//   mask<op>(a, b)       the lanes where a >= b (a > b, a <= b for op
//                        lanecmp::ge, gt, le) as bits
//   pack_store(p, v, m)  the lanes of v set in m packed to the front of p
//                        (it may write all nd)
// Each lane holds a column of the block and runs the scalar code's
// operations on it in the same order, so every file gives the same bits.
// Only the product fuses (in every file alike, as std::fma does); the
// files are compiled with -ffp-contract=off, so nothing else is.
//
// Not a header of its own: included once by each of those files, inside
// namespace tolmarin, after <cstddef> and signif/engine.h and
// signif/kernels.h.

namespace {

constexpr int nv = colblock / nd; // vectors in a point of a block
static_assert(nv * nd == colblock);

typedef decltype(vd{} < vd{}) vl; // the type of a comparison
typedef float vf __attribute__((vector_size(nd * sizeof(float))));

// nd floats from p widened to doubles, each exactly.
vd widen(const float* p)
{
    vf f;
    __builtin_memcpy(&f, p, sizeof f);
    return __builtin_convertvector(f, vd);
}

vd splat(double a)
{
    vd v;
    for (int j = 0; j < nd; ++j)
        v[j] = a;
    return v;
}

vd load(const double* p)
{
    vd v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

void store(double* p, vd v)
{
    __builtin_memcpy(p, &v, sizeof v);
}

// The absolute value, as std::fabs: the sign bit cleared.
vd vabs(vd v)
{
    return reinterpret_cast<vd>(reinterpret_cast<vl>(v) & 0x7fffffffffffffffLL);
}

// |ca a + cb b| + sqrt(a^2 + b^2), or only the root without offset.
vd amplitude(vd a, vd b, vd ca, vd cb, bool offset)
{
    const vd r = root(a * a + b * b);
    return offset ? vabs(ca * a + cb * b) + r : r;
}

void product(const double* fa, const double* fb, int nw, const float* x, double* out)
{
    vd a[nv], b[nv];
    for (int q = 0; q < nv; ++q)
        a[q] = b[q] = splat(0.0);
    for (int i = 0; i < nw; ++i) {
        const float* xi = x + std::size_t(i) * colblock;
        const vd wa = splat(fa[i]), wb = splat(fb[i]);
#pragma GCC unroll 16
        for (int q = 0; q < nv; ++q) {
            const vd xq = widen(xi + q * nd);
            a[q] = fmadd(wa, xq, a[q]);
            b[q] = fmadd(wb, xq, b[q]);
        }
    }
    for (int q = 0; q < nv; ++q) {
        store(out + q * nd, a[q]);
        store(out + colblock + q * nd, b[q]);
    }
}

// Adds point xi times the weights wa, wb to one window's chains a and b.
void add_point(const float* xi, double wa, double wb, vd* a, vd* b)
{
    const vd va = splat(wa), vb = splat(wb);
#pragma GCC unroll 16
    for (int q = 0; q < nv; ++q) {
        const vd xq = widen(xi + q * nd);
        a[q] = fmadd(va, xq, a[q]);
        b[q] = fmadd(vb, xq, b[q]);
    }
}

void product_pair(const double* fa0, const double* fb0, int nw0, const double* fa1,
                  const double* fb1, int nw1, const float* x, double* out0, double* out1)
{
    vd a[nv], b[nv], c[nv], d[nv];
    for (int q = 0; q < nv; ++q)
        a[q] = b[q] = c[q] = d[q] = splat(0.0);
    // Point 0 is the first window's alone, points 1 .. both-1 both windows'
    // (one load serves the two), the rest one window's: each window's chain
    // runs over its own points in order, as product's does.
    add_point(x, fa0[0], fb0[0], a, b);
    const int both = nw0 < 1 + nw1 ? nw0 : 1 + nw1;
    for (int i = 1; i < both; ++i) {
        const float* xi = x + std::size_t(i) * colblock;
        const vd va = splat(fa0[i]), vb = splat(fb0[i]);
        const vd vc = splat(fa1[i - 1]), vdd = splat(fb1[i - 1]);
#pragma GCC unroll 16
        for (int q = 0; q < nv; ++q) {
            const vd xq = widen(xi + q * nd);
            a[q] = fmadd(va, xq, a[q]);
            b[q] = fmadd(vb, xq, b[q]);
            c[q] = fmadd(vc, xq, c[q]);
            d[q] = fmadd(vdd, xq, d[q]);
        }
    }
    for (int i = both; i < nw0; ++i)
        add_point(x + std::size_t(i) * colblock, fa0[i], fb0[i], a, b);
    for (int i = both; i < 1 + nw1; ++i)
        add_point(x + std::size_t(i) * colblock, fa1[i - 1], fb1[i - 1], c, d);
    for (int q = 0; q < nv; ++q) {
        store(out0 + q * nd, a[q]);
        store(out0 + colblock + q * nd, b[q]);
        store(out1 + q * nd, c[q]);
        store(out1 + colblock + q * nd, d[q]);
    }
}

void amplitudes(const double* a, const double* b, double ca, double cb, bool offset, double* out)
{
    const vd vca = splat(ca), vcb = splat(cb);
    for (int q = 0; q < nv; ++q)
        store(out + q * nd, amplitude(load(a + q * nd), load(b + q * nd), vca, vcb, offset));
}

// A point's values less the block's first (x0), nv vectors into v.
void less_first(const float* xi, const vd* x0, vd* v)
{
#pragma GCC unroll 16
    for (int q = 0; q < nv; ++q)
        v[q] = widen(xi + q * nd) - x0[q];
}

// Adds (away: takes away) point xi's v, v cos, v sin to the sliding sums s
// (3 nv vectors: of v, then v cos, then v sin).
template <bool away>
void slide_point(const float* xi, const vd* x0, double c, double sv, vd* s)
{
    const vd vc = splat(c), vs = splat(sv);
    vd v[nv];
    less_first(xi, x0, v);
#pragma GCC unroll 16
    for (int q = 0; q < nv; ++q) {
        if constexpr (away) {
            s[q] = s[q] - v[q];
            s[nv + q] = s[nv + q] - v[q] * vc;
            s[2 * nv + q] = s[2 * nv + q] - v[q] * vs;
        } else {
            s[q] = s[q] + v[q];
            s[nv + q] = s[nv + q] + v[q] * vc;
            s[2 * nv + q] = s[2 * nv + q] + v[q] * vs;
        }
    }
}

void slide(const float* x, const float* cs, const float* sn, const slidestep* steps, int nwin,
           bool offset, double* st, double* out, std::size_t stride)
{
    vd x0[nv], s[3 * nv];
    for (int q = 0; q < nv; ++q) {
        x0[q] = widen(x + q * nd);
        for (int r = 0; r < 3; ++r)
            s[r * nv + q] = load(st + r * colblock + q * nd);
    }
    for (int h = 0; h < nwin; ++h) {
        const slidestep& z = steps[h];
        for (int i = z.from; i < z.to; ++i)
            slide_point<false>(x + std::size_t(i) * colblock, x0, double(cs[i]), double(sn[i]), s);
        if (z.leave >= 0)
            slide_point<true>(x + std::size_t(z.leave) * colblock, x0, double(cs[z.leave]),
                              double(sn[z.leave]), s);
        if (!z.tested)
            continue;
        const slidecoef& e = z.cf;
        const vd mc = splat(e.mean_cos), ms = splat(e.mean_sin);
        const vd aa = splat(e.aa), ab = splat(e.ab), ba = splat(e.ba), bb = splat(e.bb);
        const vd ca = splat(-e.mean_cos), cb = splat(-e.mean_sin);
        double* o = out + std::size_t(h) * stride;
#pragma GCC unroll 16
        for (int q = 0; q < nv; ++q) {
            const vd xc = s[nv + q] - mc * s[q];
            const vd xs = s[2 * nv + q] - ms * s[q];
            store(o + q * nd, amplitude(aa * xc + ab * xs, ba * xc + bb * xs, ca, cb, offset));
        }
    }
    for (int q = 0; q < nv; ++q)
        for (int r = 0; r < 3; ++r)
            store(st + r * colblock + q * nd, s[r * nv + q]);
}

// Adds (away: takes away) v T[r] to every row r of the expansion's sums;
// with fold, each row's new sums also go into a and b as the window's pass
// over the rows forms them (a += alpha[r] row, r = 0 .. R-1), so that the
// sums are read once: the same operations in the same order as that pass.
template <bool away, bool fold>
void expand_rows(double* st, const double* t, int R, const vd* v, const expandstep& z, vd* a,
                 vd* b)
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
void expand_coefs(const double* st, int R, const expandstep& z, vd* a, vd* b)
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
void expand_pair(double* st, const double* ti, const double* to, int R, const vd* v,
                 const vd* u, const expandstep& z, vd* a, vd* b)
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
// where it has one, else by a pass of their own.
void expand_move(const float* x, const vd* x0, const double* T, int R, const expandstep& z,
                 double* st, vd* a, vd* b)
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
            store(o + q * nd, amplitude(a[q], b[q], ca, cb, true));
    }
}

int counts(const double* a, int K, double d, double* most, int bands, const double* lo,
           const double* hi, int* over, double** inband_values, int* inband)
{
    const vd vdd = splat(d);
    vd vlo[maxbands], vhi[maxbands];
    int n[maxbands] = {}, c[maxbands] = {};
    for (int b = 0; b < bands; ++b) {
        vlo[b] = splat(lo[b]);
        vhi[b] = splat(hi[b]);
    }
    int above = 0, q = 0;
    // One pass over the values for the count, the maxima and every band.
    // The lanes inside a band are packed to the front and only those
    // advance the band's count: no branch that the values decide.
    for (; q + nd <= K; q += nd) {
        const vd v = load(a + q), m = load(most + q);
        above += __builtin_popcount(mask<lanecmp::ge>(v, vdd));
        // std::max(most, a) keeps most unless a is larger.
        store(most + q, v > m ? v : m);
        for (int b = 0; b < bands; ++b) {
            c[b] += __builtin_popcount(mask<lanecmp::gt>(v, vhi[b]));
            const unsigned in = mask<lanecmp::ge>(v, vlo[b]) & mask<lanecmp::le>(v, vhi[b]);
            pack_store(inband_values[b] + n[b], v, in);
            n[b] += __builtin_popcount(in);
        }
    }
    // The values after the last whole vector one at a time, alike.
    for (; q < K; ++q) {
        above += a[q] >= d ? 1 : 0;
        most[q] = most[q] < a[q] ? a[q] : most[q];
        for (int b = 0; b < bands; ++b) {
            c[b] += a[q] > hi[b] ? 1 : 0;
            if (a[q] >= lo[b] && a[q] <= hi[b])
                inband_values[b][n[b]++] = a[q];
        }
    }
    for (int b = 0; b < bands; ++b) {
        over[b] = c[b];
        inband[b] = n[b];
    }
    return above;
}

// The table of these kernels, which the file names as its own.
constexpr signifkernels isa_kernels = {
    isa, product, isa_pairs ? product_pair : nullptr, amplitudes, slide, expand, counts};

} // namespace
