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
// Only the product and the moments fuse (in every file alike, as std::fma
// does); the files are compiled with -ffp-contract=off, so nothing else is.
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

#include "signif/kernel_expand.h"
#include "signif/kernel_moments.h"
#include "signif/kernel_crossab.h"
#include "signif/kernel_crossbox.h"

int counts(const double* a, int K, double d, double* column_max, int bands, const double* lo,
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
        const vd v = load(a + q), m = load(column_max + q);
        above += __builtin_popcount(mask<lanecmp::ge>(v, vdd));
        // std::max(column_max, a) keeps column_max unless a is larger.
        store(column_max + q, v > m ? v : m);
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
        column_max[q] = column_max[q] < a[q] ? a[q] : column_max[q];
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
    isa, product, isa_pairs ? product_pair : nullptr, amplitudes, slide, expand, counts,
    moments, expand_ab, cross_sums, cross_coherence, cross_functionals};

} // namespace
