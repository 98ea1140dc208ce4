// The window product's vector kernels: AVX2 with fused multiply-add, four
// columns a register, and AVX-512, eight columns a register and two
// neighbouring windows at once (one load of a point serves both, and the
// eight chains keep the multiply-add units busy). Each lane is the chain of
// fused multiply-adds of the scalar code (std::fma), in the same order, so
// with the same bits.
#include "signif/product.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "signif/engine.h"

#if defined(__x86_64__)

#include <immintrin.h>

namespace tolmarin {

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#endif

// Sixteen columns sit in four registers of doubles, so a needs four accumulators and b four, each
// lane being one column's own running sum over the points. On return a of column c is in out[c]
// and b in out[16 + c], so out needs room for 32 doubles. With nw = 0 the loop does not run and
// out is filled with zeros. Being compiled for AVX2 and FMA whatever the rest of the build
// targets, it may be called only on a processor that has both.
void window_product_avx2(const double* fa, const double* fb, int nw, const float* x,
                         double* out)
{
    // The four registers and the offsets 4, 8 and 12 are written out by hand for a block of
    // sixteen; another colblock would need this body rewritten.
    static_assert(colblock == 16);
    __m256d a0 = _mm256_setzero_pd(), a1 = a0, a2 = a0, a3 = a0;
    __m256d b0 = a0, b1 = a0, b2 = a0, b3 = a0;
    for (int i = 0; i < nw; ++i) {
        const float* xi = x + std::size_t(i) * colblock;
        // A point has one weight per functional, shared by all sixteen columns, hence the
        // broadcast. The values widen from float to double exactly, so the first rounding is that
        // of the multiply-add.
        const __m256d wa = _mm256_broadcast_sd(fa + i), wb = _mm256_broadcast_sd(fb + i);
        const __m256d x0 = _mm256_cvtps_pd(_mm_loadu_ps(xi));
        const __m256d x1 = _mm256_cvtps_pd(_mm_loadu_ps(xi + 4));
        const __m256d x2 = _mm256_cvtps_pd(_mm_loadu_ps(xi + 8));
        const __m256d x3 = _mm256_cvtps_pd(_mm_loadu_ps(xi + 12));
        // Each accumulator depends on its own value at the previous point. Splitting a chain into
        // partial sums, or taking the points in another order, would round differently and lose
        // the agreement with the scalar chain.
        a0 = _mm256_fmadd_pd(wa, x0, a0);
        a1 = _mm256_fmadd_pd(wa, x1, a1);
        a2 = _mm256_fmadd_pd(wa, x2, a2);
        a3 = _mm256_fmadd_pd(wa, x3, a3);
        b0 = _mm256_fmadd_pd(wb, x0, b0);
        b1 = _mm256_fmadd_pd(wb, x1, b1);
        b2 = _mm256_fmadd_pd(wb, x2, b2);
        b3 = _mm256_fmadd_pd(wb, x3, b3);
    }
    _mm256_storeu_pd(out, a0);
    _mm256_storeu_pd(out + 4, a1);
    _mm256_storeu_pd(out + 8, a2);
    _mm256_storeu_pd(out + 12, a3);
    _mm256_storeu_pd(out + colblock, b0);
    _mm256_storeu_pd(out + colblock + 4, b1);
    _mm256_storeu_pd(out + colblock + 8, b2);
    _mm256_storeu_pd(out + colblock + 12, b3);
}

void amplitudes_avx2(const double* a, const double* b, double ca, double cb, bool offset,
                     double* out)
{
    const __m256d vca = _mm256_set1_pd(ca), vcb = _mm256_set1_pd(cb);
    // Negative zero has the sign bit alone set, so the and-not below clears that bit and leaves
    // the rest: an absolute value without a branch.
    const __m256d sign = _mm256_set1_pd(-0.0);
    for (int c = 0; c < colblock; c += 4) {
        const __m256d av = _mm256_loadu_pd(a + c), bv = _mm256_loadu_pd(b + c);
        const __m256d r =
            _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(av, av), _mm256_mul_pd(bv, bv)));
        // Without the offset ca and cb have no effect on the result.
        if (offset) {
            const __m256d c0 = _mm256_add_pd(_mm256_mul_pd(vca, av), _mm256_mul_pd(vcb, bv));
            _mm256_storeu_pd(out + c, _mm256_add_pd(_mm256_andnot_pd(sign, c0), r));
        } else {
            _mm256_storeu_pd(out + c, r);
        }
    }
}

namespace {

// Adds (or takes away) point xi's v, v cos, v sin to the sums of a block.
template <bool away>
inline void move_point(const float* xi, const __m256d* x0, double c, double sv, __m256d* s0,
                       __m256d* s1, __m256d* s2)
{
    // The point's cosine and sine are common to all columns, so one broadcast of each serves the
    // four registers.
    const __m256d vc = _mm256_set1_pd(c), vs = _mm256_set1_pd(sv);
#pragma GCC unroll 4
    for (int q = 0; q < 4; ++q) {
        // x0 must hold the same base values when a point comes in and when it leaves; otherwise
        // its contribution would not be taken out again and would stay in the sums of every later
        // window.
        const __m256d v = _mm256_sub_pd(_mm256_cvtps_pd(_mm_loadu_ps(xi + 4 * q)), x0[q]);
        // The removal repeats the products of the entry with the sign turned. In floating point (s
        // + v) - v need not give s back, so the order in which points come and go is part of the
        // result.
        if constexpr (away) {
            s0[q] = _mm256_sub_pd(s0[q], v);
            s1[q] = _mm256_sub_pd(s1[q], _mm256_mul_pd(v, vc));
            s2[q] = _mm256_sub_pd(s2[q], _mm256_mul_pd(v, vs));
        } else {
            s0[q] = _mm256_add_pd(s0[q], v);
            s1[q] = _mm256_add_pd(s1[q], _mm256_mul_pd(v, vc));
            s2[q] = _mm256_add_pd(s2[q], _mm256_mul_pd(v, vs));
        }
    }
}

} // namespace

// Holds the block's twelve registers of sums through the whole stretch and moves them from window
// to window. A step with from = 0, to = 5, leave = -1 fills the first window; one with from = 5,
// to = 6, leave = 0 then slides it by one point. Point indices count from x, and cs and sn are
// indexed the same way.
void stretch_avx2(const float* x, const float* cs, const float* sn, const slidestep* steps,
                  int nwin, bool offset, double* st, double* out, std::size_t stride)
{
    static_assert(colblock == 16);
    __m256d x0[4], s0[4], s1[4], s2[4];
#pragma GCC unroll 4
    for (int q = 0; q < 4; ++q) {
        // The first point's values are the base that is subtracted from every point. Sums handed
        // in through st must have been built on this same base.
        x0[q] = _mm256_cvtps_pd(_mm_loadu_ps(x + 4 * q));
        s0[q] = _mm256_loadu_pd(st + 4 * q);
        s1[q] = _mm256_loadu_pd(st + colblock + 4 * q);
        s2[q] = _mm256_loadu_pd(st + 2 * colblock + 4 * q);
    }
    const __m256d sign = _mm256_set1_pd(-0.0);
    // The sums carry over from step to step, so the steps must run in order and none can be
    // skipped, not even one whose window is untested.
    for (int h = 0; h < nwin; ++h) {
        const slidestep& z = steps[h];
        for (int i = z.from; i < z.to; ++i)
            move_point<false>(x + std::size_t(i) * colblock, x0, double(cs[i]), double(sn[i]), s0,
                              s1, s2);
        if (z.leave >= 0)
            move_point<true>(x + std::size_t(z.leave) * colblock, x0, double(cs[z.leave]),
                             double(sn[z.leave]), s0, s1, s2);
        // The sums have already moved, so only the amplitudes are left out; this window's row of
        // out is not written.
        if (!z.tested)
            continue;
        const double* e = z.cf;
        const __m256d mc = _mm256_set1_pd(e[0]), ms = _mm256_set1_pd(e[1]);
        const __m256d aa = _mm256_set1_pd(e[2]), ab = _mm256_set1_pd(e[3]);
        const __m256d ba = _mm256_set1_pd(e[4]), bb = _mm256_set1_pd(e[5]);
        // The offset is -(mean cos a + mean sin b); with the signs moved into ca and cb it takes
        // the form ca a + cb b that amplitude_of uses.
        const __m256d ca = _mm256_set1_pd(-e[0]), cb = _mm256_set1_pd(-e[1]);
        // Each window writes sixteen amplitudes, so a stride below 16 would make neighbouring rows
        // overlap.
        double* o = out + std::size_t(h) * stride;
    #pragma GCC unroll 4
    for (int q = 0; q < 4; ++q) {
            // Subtracting the mean cosine times the plain sum removes the column's level, which is
            // why the choice of base does not matter apart from rounding. With cosines 1 and 0
            // (mean 0.5), values 0 and 2 give 0 - 0.5 * 2 = -1, and values 10 and 12 give 10 - 0.5
            // * 22 = -1 as well.
            const __m256d xc = _mm256_sub_pd(s1[q], _mm256_mul_pd(mc, s0[q]));
            const __m256d xs = _mm256_sub_pd(s2[q], _mm256_mul_pd(ms, s0[q]));
            // The two centred sums go through the window's 2x2 matrix, solved beforehand from the
            // times alone, so no division is needed per column.
            const __m256d av = _mm256_add_pd(_mm256_mul_pd(aa, xc), _mm256_mul_pd(ab, xs));
            const __m256d bv = _mm256_add_pd(_mm256_mul_pd(ba, xc), _mm256_mul_pd(bb, xs));
            const __m256d r =
                _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(av, av), _mm256_mul_pd(bv, bv)));
            if (offset) {
                const __m256d c0 =
                    _mm256_add_pd(_mm256_mul_pd(ca, av), _mm256_mul_pd(cb, bv));
                _mm256_storeu_pd(o + 4 * q, _mm256_add_pd(_mm256_andnot_pd(sign, c0), r));
            } else {
                _mm256_storeu_pd(o + 4 * q, r);
            }
        }
    }
#pragma GCC unroll 4
    // The sums go back to st so that a later call can carry on from the last window of this one.
    for (int q = 0; q < 4; ++q) {
        _mm256_storeu_pd(st + 4 * q, s0[q]);
        _mm256_storeu_pd(st + colblock + 4 * q, s1[q]);
        _mm256_storeu_pd(st + 2 * colblock + 4 * q, s2[q]);
    }
}

namespace {

// For each mask of four double lanes, the 32-bit lane indices that bring
// the lanes set to the front in order.
struct lane_table {
    // Each double lane takes two neighbouring 32-bit indices, because AVX2 can permute across the
    // whole register by a run-time index only in 32-bit lanes.
    int idx[16][8];
};

// Builds the row of each mask by walking its bits from lane 0 up, which keeps the chosen values in
// their original order. Mask 10 (binary 1010) picks lanes 1 and 3, so its row is 2, 3, 6, 7,
// followed by the filler 0, 1, 0, 1.
constexpr lane_table make_lane_table()
{
    lane_table t{};
    for (int m = 0; m < 16; ++m) {
        int at = 0;
        for (int e = 0; e < 4; ++e) {
            if (m & (1 << e)) {
                t.idx[m][2 * at] = 2 * e;
                t.idx[m][2 * at + 1] = 2 * e + 1;
                ++at;
            }
        }
        // The slots left over repeat lane 0. What they bring along is never counted, so any valid
        // index would do.
        for (; at < 4; ++at) {
            t.idx[m][2 * at] = 0;
            t.idx[m][2 * at + 1] = 1;
        }
    }
    return t;
}

// Worked out at compile time, so the table is ready before any thread runs and needs no
// initialisation at run time.
constexpr lane_table lanes_packed = make_lane_table();
// A reference to the bare array, so that packed_lanes[m] is the address of eight ints, exactly the
// 32 bytes of one register load.
constexpr const int (&packed_lanes)[16][8] = lanes_packed.idx;

} // namespace

namespace {
#include "signif/expand_body.h"
} // namespace

// Takes no intrinsics: the shared body is compiled here under the AVX2 target and the compiler
// chooses the vectors. The unnamed namespace around the include matters, since an ordinary inline
// function could be merged at link time with the scalar copy, and AVX2 code might then run on a
// processor without it.
void expand_avx2(const float* x, const double* T, int R, const expandstep* steps, int nwin,
                 double* st, double* out, std::size_t stride)
{
    expand_body(x, T, R, steps, nwin, st, out, stride);
}

// Each band has its own counters, so bands may overlap, but there can be at most maxbands of them,
// the size of the local arrays. For values 1, 2, 3, 4 with d = 3 and a band [2, 3] it returns 2,
// counts one value over the band and stores 2 and 3. From over and inband a rank can be placed:
// with 3 over and 5 inside, the fourth to eighth largest values lie in the band.
int counts_avx2(const double* a, int K, double d, double* most, int bands, const double* lo,
                const double* hi, int* over, double** inband_values, int* inband)
{
    static_assert(maxbands == 4);
    const __m256d vd = _mm256_set1_pd(d);
    __m256d vlo[maxbands], vhi[maxbands];
    int n[maxbands] = {}, c[maxbands] = {};
    for (int b = 0; b < bands; ++b) {
        vlo[b] = _mm256_set1_pd(lo[b]);
        vhi[b] = _mm256_set1_pd(hi[b]);
    }
    int above = 0, q = 0;
    // One pass over the values for the count, the maxima and every band.
    for (; q + 4 <= K; q += 4) {
        const __m256d v = _mm256_loadu_pd(a + q);
        // The movemask gives one bit per lane and the popcount adds them up. The comparison is
        // ordered, so a NaN on either side counts as not reached, as the scalar >= in the tail has
        // it.
        above += __builtin_popcount(
            unsigned(_mm256_movemask_pd(_mm256_cmp_pd(v, vd, _CMP_GE_OQ))));
        // max_pd gives its second operand unless the first is larger, as
        // std::max(most, a) keeps most unless a is larger.
        _mm256_storeu_pd(most + q, _mm256_max_pd(v, _mm256_loadu_pd(most + q)));
        for (int b = 0; b < bands; ++b) {
            // Strictly above, so that a value equal to hi belongs to the band and is not counted
            // twice.
            const __m256d gt = _mm256_cmp_pd(v, vhi[b], _CMP_GT_OQ);
            const __m256d ge = _mm256_cmp_pd(v, vlo[b], _CMP_GE_OQ);
            c[b] += __builtin_popcount(unsigned(_mm256_movemask_pd(gt)));
            // At least lo and not above hi: inside the band. The lanes
            // inside are packed to the front and all four stored, and only
            // those inside advance the count (the buffers have room for
            // the rest): no branch that the values decide.
            const int in = _mm256_movemask_pd(_mm256_andnot_pd(gt, ge)) &
                           _mm256_movemask_pd(_mm256_cmp_pd(v, vhi[b], _CMP_LE_OQ));
            // For v = (5, 7, 6, 8) and mask 1010 the permutation gives (7, 8, 5, 5). All four are
            // stored but the count grows by two, so the next store overwrites the two trailing
            // fives.
            const __m256i pick =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(packed_lanes[in]));
            // The casts only relabel bits, so the doubles pass through the 32-bit permutation
            // unchanged. At this point n[b] is at most q and q + 4 at most K, so the store ends
            // within the first K places of the buffer.
            _mm256_storeu_pd(inband_values[b] + n[b], _mm256_castps_pd(_mm256_permutevar8x32_ps(
                                                          _mm256_castpd_ps(v), pick)));
            n[b] += __builtin_popcount(unsigned(in));
        }
    }
    // The last K % 4 values, with the same comparisons and the same treatment of NaN as the vector
    // loop: a NaN raises no maximum and enters no count and no band.
    for (; q < K; ++q) {
        above += a[q] >= d ? 1 : 0;
        most[q] = std::max(most[q], a[q]);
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

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

} // namespace tolmarin

#endif

#if defined(__x86_64__)

namespace tolmarin {

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f")
#endif

namespace {

// Eight floats widened exactly. _mm512_cvtps_pd passes an undefined vector
// that GCC 12 warns of; the zero-masked form has none.
inline __m512d widen8(const float* x)
{
    return _mm512_maskz_cvtps_pd(0xFF, _mm256_loadu_ps(x));
}

// Adds point x (colblock floats) times the weights wa, wb to the
// accumulators of one window.
inline void add_point512(const float* x, double wa, double wb, __m512d& a0, __m512d& a1,
                         __m512d& b0, __m512d& b1)
{
    // Serves the points that belong to one window of a pair only; the shared points are worked in
    // window_pair_avx512 itself, where one load feeds both windows.
    const __m512d x0 = widen8(x);
    const __m512d x1 = widen8(x + 8);
    const __m512d va = _mm512_set1_pd(wa), vb = _mm512_set1_pd(wb);
    a0 = _mm512_fmadd_pd(va, x0, a0);
    a1 = _mm512_fmadd_pd(va, x1, a1);
    b0 = _mm512_fmadd_pd(vb, x0, b0);
    b1 = _mm512_fmadd_pd(vb, x1, b1);
}

// Puts the accumulators in the layout of window_product: the sixteen a first, then the sixteen b
// from out + colblock on.
inline void store512(double* out, __m512d a0, __m512d a1, __m512d b0, __m512d b1)
{
    _mm512_storeu_pd(out, a0);
    _mm512_storeu_pd(out + 8, a1);
    _mm512_storeu_pd(out + colblock, b0);
    _mm512_storeu_pd(out + colblock + 8, b1);
}

} // namespace

namespace {

// A point's values less the block's first, in two vectors of eight.
inline void point_less_first(const float* xi, const float* x, __m512d& v0, __m512d& v1)
{
    v0 = _mm512_sub_pd(widen8(xi), widen8(x));
    v1 = _mm512_sub_pd(widen8(xi + 8), widen8(x + 8));
}

// Adds (away: takes away) v T[r] to every row r of the sums.
template <bool away>
inline void move_rows(double* st, const double* t, int R, __m512d v0, __m512d v1)
{
    // The rows are loaded and stored at every point because R is known only at run time, whereas
    // the three sums of stretch_avx512 can stay in registers.
    for (int r = 0; r < R; ++r) {
        const __m512d tr = _mm512_set1_pd(t[r]);
        double* sr = st + std::size_t(r) * colblock;
        __m512d s0 = _mm512_loadu_pd(sr), s1 = _mm512_loadu_pd(sr + 8);
        if constexpr (away) {
            s0 = _mm512_sub_pd(s0, _mm512_mul_pd(v0, tr));
            s1 = _mm512_sub_pd(s1, _mm512_mul_pd(v1, tr));
        } else {
            s0 = _mm512_add_pd(s0, _mm512_mul_pd(v0, tr));
            s1 = _mm512_add_pd(s1, _mm512_mul_pd(v1, tr));
        }
        _mm512_storeu_pd(sr, s0);
        _mm512_storeu_pd(sr + 8, s1);
    }
}

} // namespace

// counts_avx2 in 512-bit vectors, the band's values packed by the
// processor's own compress.
int counts_avx512(const double* a, int K, double d, double* most, int bands, const double* lo,
                  const double* hi, int* over, double** inband_values, int* inband)
{
    const __m512d vd = _mm512_set1_pd(d);
    __m512d vlo[maxbands], vhi[maxbands];
    int n[maxbands] = {}, c[maxbands] = {};
    for (int b = 0; b < bands; ++b) {
        vlo[b] = _mm512_set1_pd(lo[b]);
        vhi[b] = _mm512_set1_pd(hi[b]);
    }
    int above = 0, q = 0;
    // With K = 21 this loop takes 16 values in two rounds and the scalar loop below the remaining
    // five.
    for (; q + 8 <= K; q += 8) {
        const __m512d v = _mm512_loadu_pd(a + q);
        above += __builtin_popcount(unsigned(_mm512_cmp_pd_mask(v, vd, _CMP_GE_OQ)));
        // max gives its second operand unless the first is larger, as
        // std::max(most, a) keeps most unless a is larger; the zero-masked
        // form spares GCC 12's warning of an undefined vector.
        _mm512_storeu_pd(most + q, _mm512_maskz_max_pd(0xFF, v, _mm512_loadu_pd(most + q)));
        for (int b = 0; b < bands; ++b) {
            c[b] += __builtin_popcount(unsigned(_mm512_cmp_pd_mask(v, vhi[b], _CMP_GT_OQ)));
            const __mmask8 in = _mm512_cmp_pd_mask(v, vlo[b], _CMP_GE_OQ) &
                                _mm512_cmp_pd_mask(v, vhi[b], _CMP_LE_OQ);
            // The compressing store writes the selected lanes alone, so unlike the store in
            // counts_avx2 it puts nothing behind the values counted.
            _mm512_mask_compressstoreu_pd(inband_values[b] + n[b], in, v);
            n[b] += __builtin_popcount(unsigned(in));
        }
    }
    for (; q < K; ++q) {
        above += a[q] >= d ? 1 : 0;
        most[q] = std::max(most[q], a[q]);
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

// stretch_avx2 in 512-bit vectors, operation for operation.
void stretch_avx512(const float* x, const float* cs, const float* sn, const slidestep* steps,
                    int nwin, bool offset, double* st, double* out, std::size_t stride)
{
    static_assert(colblock == 16);
    const __m512d x0 = widen8(x), x1 = widen8(x + 8);
    // First index: the sum (v, v cos, v sin); second: the half of the block, columns 0 to 7 or 8
    // to 15.
    __m512d s[3][2];
    for (int r = 0; r < 3; ++r) {
        s[r][0] = _mm512_loadu_pd(st + r * colblock);
        s[r][1] = _mm512_loadu_pd(st + r * colblock + 8);
    }
    const __m512d sign = _mm512_set1_pd(-0.0);
    // Changes the sums s through the captured reference, so its calls must follow the order of
    // stretch_avx2: the entering points in turn, then the one that leaves.
    auto move = [&](int i, bool away) {
        const __m512d vc = _mm512_set1_pd(double(cs[i])), vs = _mm512_set1_pd(double(sn[i]));
        const float* xi = x + std::size_t(i) * colblock;
        const __m512d v[2] = {_mm512_sub_pd(widen8(xi), x0), _mm512_sub_pd(widen8(xi + 8), x1)};
        for (int q = 0; q < 2; ++q) {
            if (away) {
                s[0][q] = _mm512_sub_pd(s[0][q], v[q]);
                s[1][q] = _mm512_sub_pd(s[1][q], _mm512_mul_pd(v[q], vc));
                s[2][q] = _mm512_sub_pd(s[2][q], _mm512_mul_pd(v[q], vs));
            } else {
                s[0][q] = _mm512_add_pd(s[0][q], v[q]);
                s[1][q] = _mm512_add_pd(s[1][q], _mm512_mul_pd(v[q], vc));
                s[2][q] = _mm512_add_pd(s[2][q], _mm512_mul_pd(v[q], vs));
            }
        }
    };
    for (int h = 0; h < nwin; ++h) {
        const slidestep& z = steps[h];
        for (int i = z.from; i < z.to; ++i)
            move(i, false);
        if (z.leave >= 0)
            move(z.leave, true);
        if (!z.tested)
            continue;
        const double* e = z.cf;
        const __m512d mc = _mm512_set1_pd(e[0]), ms = _mm512_set1_pd(e[1]);
        const __m512d aa = _mm512_set1_pd(e[2]), ab = _mm512_set1_pd(e[3]);
        const __m512d ba = _mm512_set1_pd(e[4]), bb = _mm512_set1_pd(e[5]);
        const __m512d ca = _mm512_set1_pd(-e[0]), cb = _mm512_set1_pd(-e[1]);
        double* o = out + std::size_t(h) * stride;
        for (int q = 0; q < 2; ++q) {
            const __m512d xc = _mm512_sub_pd(s[1][q], _mm512_mul_pd(mc, s[0][q]));
            const __m512d xs = _mm512_sub_pd(s[2][q], _mm512_mul_pd(ms, s[0][q]));
            const __m512d av = _mm512_add_pd(_mm512_mul_pd(aa, xc), _mm512_mul_pd(ab, xs));
            const __m512d bv = _mm512_add_pd(_mm512_mul_pd(ba, xc), _mm512_mul_pd(bb, xs));
            const __m512d r = _mm512_maskz_sqrt_pd(
                0xFF, _mm512_add_pd(_mm512_mul_pd(av, av), _mm512_mul_pd(bv, bv)));
            if (offset) {
                const __m512d c0 = _mm512_add_pd(_mm512_mul_pd(ca, av), _mm512_mul_pd(cb, bv));
                // The sign is cleared on integers because the and-not of 512-bit doubles belongs
                // to AVX-512DQ, and this code is compiled for AVX-512F alone.
                const __m512i mag = _mm512_maskz_andnot_epi64(0xFF, _mm512_castpd_si512(sign),
                                                              _mm512_castpd_si512(c0));
                _mm512_storeu_pd(o + 8 * q, _mm512_add_pd(_mm512_castsi512_pd(mag), r));
            } else {
                _mm512_storeu_pd(o + 8 * q, r);
            }
        }
    }
    // As in stretch_avx2, the caller finds the sums of the last window in st and can go on from
    // there.
    for (int r = 0; r < 3; ++r) {
        _mm512_storeu_pd(st + r * colblock, s[r][0]);
        _mm512_storeu_pd(st + r * colblock + 8, s[r][1]);
    }
}

// expand_body (expand_body.h) in 512-bit vectors, operation for operation.
void expand_avx512(const float* x, const double* T, int R, const expandstep* steps, int nwin,
                   double* st, double* out, std::size_t stride)
{
    static_assert(colblock == 16);
    const __m512d sign = _mm512_set1_pd(-0.0);
    for (int h = 0; h < nwin; ++h) {
        const expandstep& z = steps[h];
        // A step with from = 4, to = 7, leave = 1 brings in points 4 and 5 in the loop and then
        // handles 6 and 1 together. The usual slide by one point, from = 7, to = 8, leave = 2, has
        // an empty loop and just the joint pass.
        const bool pair = z.leave >= 0 && z.to > z.from;
        const int single = pair ? z.to - 1 : z.to;
        __m512d v0, v1, u0, u1;
        for (int i = z.from; i < single; ++i) {
            point_less_first(x + std::size_t(i) * colblock, x, v0, v1);
            move_rows<false>(st, T + std::size_t(i) * std::size_t(R), R, v0, v1);
        }
        if (pair) {
            point_less_first(x + std::size_t(single) * colblock, x, v0, v1);
            point_less_first(x + std::size_t(z.leave) * colblock, x, u0, u1);
            const double* ti = T + std::size_t(single) * std::size_t(R);
            const double* to = T + std::size_t(z.leave) * std::size_t(R);
            // Adding one point and removing the other in a single pass loads and stores each row
            // once instead of twice; the addition still comes first, which keeps the rounding of
            // two separate passes.
            for (int r = 0; r < R; ++r) {
                const __m512d tr = _mm512_set1_pd(ti[r]), qr = _mm512_set1_pd(to[r]);
                double* sr = st + std::size_t(r) * colblock;
                const __m512d s0 = _mm512_add_pd(_mm512_loadu_pd(sr), _mm512_mul_pd(v0, tr));
                const __m512d s1 =
                    _mm512_add_pd(_mm512_loadu_pd(sr + 8), _mm512_mul_pd(v1, tr));
                _mm512_storeu_pd(sr, _mm512_sub_pd(s0, _mm512_mul_pd(u0, qr)));
                _mm512_storeu_pd(sr + 8, _mm512_sub_pd(s1, _mm512_mul_pd(u1, qr)));
            }
        } else if (z.leave >= 0) {
            // Reached when no point comes in but one leaves, as at a step with from equal to to.
            point_less_first(x + std::size_t(z.leave) * colblock, x, u0, u1);
            move_rows<true>(st, T + std::size_t(z.leave) * std::size_t(R), R, u0, u1);
        }
        if (!z.tested)
            continue;
        // alpha and beta are read from here on only, so an untested step may leave them null.
        __m512d a0 = _mm512_setzero_pd(), a1 = a0, b0 = a0, b1 = a0;
        for (int r = 0; r < R; ++r) {
            const __m512d al = _mm512_set1_pd(z.alpha[r]), be = _mm512_set1_pd(z.beta[r]);
            const double* sr = st + std::size_t(r) * colblock;
            const __m512d s0 = _mm512_loadu_pd(sr), s1 = _mm512_loadu_pd(sr + 8);
            a0 = _mm512_add_pd(a0, _mm512_mul_pd(al, s0));
            a1 = _mm512_add_pd(a1, _mm512_mul_pd(al, s1));
            b0 = _mm512_add_pd(b0, _mm512_mul_pd(be, s0));
            b1 = _mm512_add_pd(b1, _mm512_mul_pd(be, s1));
        }
        // The zero-masked forms of the square root and of clearing the
        // sign: the plain ones pass an undefined vector that GCC 12 warns of.
        const __m512d ca = _mm512_set1_pd(z.ca), cb = _mm512_set1_pd(z.cb);
        double* o = out + std::size_t(h) * stride;
        const __m512d as[2] = {a0, a1}, bs[2] = {b0, b1};
        for (int q = 0; q < 2; ++q) {
            const __m512d rr = _mm512_maskz_sqrt_pd(
                0xFF, _mm512_add_pd(_mm512_mul_pd(as[q], as[q]), _mm512_mul_pd(bs[q], bs[q])));
            // The offset enters every tested window here; there is no flag for it as in
            // stretch_avx512.
            const __m512d c0 = _mm512_add_pd(_mm512_mul_pd(ca, as[q]), _mm512_mul_pd(cb, bs[q]));
            const __m512i mag = _mm512_maskz_andnot_epi64(0xFF, _mm512_castpd_si512(sign),
                                                          _mm512_castpd_si512(c0));
            _mm512_storeu_pd(o + 8 * q, _mm512_add_pd(_mm512_castsi512_pd(mag), rr));
        }
    }
}

// Runs the chains of two windows in one pass over x, where point i carries weight i of the first
// window and weight i - 1 of the second. The first window must hold at least one point, since
// point 0 is read without a test. With nw0 = 5 and nw1 = 6, point 0 goes to the first window,
// points 1 to 4 to both, and points 5 and 6 to the second.
void window_pair_avx512(const double* fa0, const double* fb0, int nw0, const double* fa1,
                        const double* fb1, int nw1, const float* x, double* out0, double* out1)
{
    static_assert(colblock == 16);
    __m512d a0 = _mm512_setzero_pd(), a1 = a0, b0 = a0, b1 = a0;
    __m512d c0 = a0, c1 = a0, d0 = a0, d1 = a0;
    // Point 0 is the first window's alone, points 1 .. nw0-1 both windows',
    // the rest the second's: each window's chain runs over its own points
    // in order, as window_product's does.
    add_point512(x, fa0[0], fb0[0], a0, a1, b0, b1);
    // The end of the shared points: the first window stops before nw0 and the second before 1 +
    // nw1. With nw0 = 5 and nw1 = 3 it is 4, so points 1 to 3 are shared and point 4 is left to
    // the first window.
    const int both = std::min(nw0, 1 + nw1);
    for (int i = 1; i < both; ++i) {
        const float* xi = x + std::size_t(i) * colblock;
        const __m512d x0 = widen8(xi);
        const __m512d x1 = widen8(xi + 8);
        const __m512d va = _mm512_set1_pd(fa0[i]), vb = _mm512_set1_pd(fb0[i]);
        const __m512d vc = _mm512_set1_pd(fa1[i - 1]), vd = _mm512_set1_pd(fb1[i - 1]);
        a0 = _mm512_fmadd_pd(va, x0, a0);
        a1 = _mm512_fmadd_pd(va, x1, a1);
        b0 = _mm512_fmadd_pd(vb, x0, b0);
        b1 = _mm512_fmadd_pd(vb, x1, b1);
        c0 = _mm512_fmadd_pd(vc, x0, c0);
        c1 = _mm512_fmadd_pd(vc, x1, c1);
        d0 = _mm512_fmadd_pd(vd, x0, d0);
        d1 = _mm512_fmadd_pd(vd, x1, d1);
    }
    // At most one of these two loops has work, since both equals the end of whichever window stops
    // first.
    for (int i = both; i < nw0; ++i)
        add_point512(x + std::size_t(i) * colblock, fa0[i], fb0[i], a0, a1, b0, b1);
    for (int i = both; i < 1 + nw1; ++i)
        add_point512(x + std::size_t(i) * colblock, fa1[i - 1], fb1[i - 1], c0, c1, d0, d1);
    store512(out0, a0, a1, b0, b1);
    store512(out1, c0, c1, d0, d1);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

} // namespace tolmarin

#endif
