// The significance engine's kernels: the column work of every window, one
// body (kernel_body.h) compiled for each instruction set, and the table of
// them that the engine resolves once per scan (signif_kernels).
#pragma once

#include <cstddef>

#include "analysis/sweep.h"

namespace tolmarin {

// One window's move of the rectangular taper's sliding sums of a block: the
// points from .. to-1 come in, then the point leave (none when negative)
// leaves; when tested, its amplitudes follow from the sums and its
// coefficients: Xc = Sxc - mean_cos Sx, Xs likewise, a = aa Xc + ab Xs,
// b = ba Xc + bb Xs, tolmarin's offset c0 = -(mean_cos a + mean_sin b).
struct slidecoef {
    double mean_cos = 0.0, mean_sin = 0.0;
    double aa = 0.0, ab = 0.0, ba = 0.0, bb = 0.0;
};

struct slidestep {
    int from = 0, to = 0, leave = -1;
    bool tested = false;
    slidecoef cf;
};

// One window's move of the expansion's sums of a block: the points from ..
// to-1 come in, then the point leave (none when negative) leaves; when
// tested, the taper's sums y[q] = sum over the rows r of q (q = 1, cos,
// sin; rows 0 .. 2 are q alone, then six rows a term, two for each q) of
// gamma[r] st[r], and from them a = A[0] y[0] + A[1] y[1] + A[2] y[2] -
// mA st[0], b likewise with B and mB, and with offset (tolmarin's fit)
// ca a + cb b its offset.
struct expandstep {
    int from = 0, to = 0, leave = -1;
    bool tested = false;
    const double* gamma = nullptr;
    double A[3] = {}, B[3] = {};
    double mA = 0.0, mB = 0.0;
    double ca = 0.0, cb = 0.0;
    bool offset = true;
};

// One window's move of the polynomial tapers' moments of a block: its
// window's rows moved as an expansion's step moves them (win: the points
// from .. to-1 come in, leave leaves, a and b the dot products of alpha
// and beta with the rows), and, for a taper in two
// halves, the rows of the part before its centre: the points hfrom .. hto-1
// come in or, when hto < hfrom, the points hto .. hfrom-1 leave, then
// win.leave leaves them too; a tested window's a and b are then the dot
// products of win.alpha and win.beta with both sets of rows (the window's
// first in alpha and beta, the part's first in the order of the sums).
struct movestep {
    int from = 0, to = 0, leave = -1;
    bool tested = false;
    const double* alpha = nullptr;
    const double* beta = nullptr;
    double ca = 0.0, cb = 0.0;
    bool offset = true;
};
struct momentstep {
    movestep win;
    int hfrom = 0, hto = 0;
};

// The comparisons of the kernels' body (kernel_body.h) that each
// instruction set gives as a mask of lanes.
enum class lanecmp { ge, gt, le };

// Levels whose thresholds are searched in a band (counts.cpp); any further
// ones search all values.
constexpr int maxbands = 4;

// The kernels of one instruction set. Every entry gives the scalar code's
// bits: the product is a chain of fused multiply-adds per column in the
// order of the points, the moments' every step a fused multiply-add in a
// fixed order, everything else plain additions, subtractions,
// products, square roots, absolute values, comparisons and maxima in a
// fixed order, never fused.
struct signifkernels {
    kernel kern = kernel::scalar;

    // The products of a window's functionals fa, fb [0 .. nw-1] with column
    // block x (the block's values from the window's first point on,
    // colblock per point): a of column c into out[c], b into out[colblock +
    // c].
    void (*product)(const double* fa, const double* fb, int nw, const float* x,
                    double* out) = nullptr;

    // The products of two neighbouring windows, the second starting one
    // point after the first, each as product forms it; null where one window
    // at a time is as quick (the registers of 256-bit vectors hold one
    // window's chains, those of 512-bit ones two).
    void (*product_pair)(const double* fa0, const double* fb0, int nw0, const double* fa1,
                         const double* fb1, int nw1, const float* x, double* out0,
                         double* out1) = nullptr;

    // The amplitudes of a block's colblock columns from their a[c] and b[c]
    // into out[c], as amplitude_of forms them (the products rounded before
    // they are added).
    void (*amplitudes)(const double* a, const double* b, double ca, double cb, bool offset,
                       double* out) = nullptr;

    // The rectangular taper's sums st of one block (3 colblock: of v, v cos
    // and v sin, v a column's value less its value at x[0], x the block from
    // the first point on, colblock a point) moved along the nwin windows
    // steps, point by point in order, each tested window's amplitudes into
    // out + h stride; offset adds |c0|.
    void (*slide)(const float* x, const float* cs, const float* sn, const slidestep* steps,
                  int nwin, bool offset, double* st, double* out, std::size_t stride) = nullptr;

    // The expansion's sums st of one block (R rows of colblock: row r of
    // column c the sum of v T[i][r], v the column's value less its value at
    // x[0]) moved along the nwin windows steps, each tested window's
    // amplitudes into out + h stride: a and b from the taper's sums
    // (expandstep), and |ca a + cb b| + sqrt(a^2 + b^2) (the root alone
    // without offset).
    void (*expand)(const float* x, const double* T, int R, const expandstep* steps, int nwin,
                   double* st, double* out, std::size_t stride) = nullptr;

    // One window's counts over its K surrogate amplitudes a[0 .. K-1]:
    // returns how many are at least the data's d, raises column_max[q] to a[q], and
    // for each of the bands b [lo[b], hi[b]] counts in over[b] the values
    // above hi[b] and stores those inside the band, in the order of q, into
    // inband_values[b] (room for K + 3), their number into inband[b].
    int (*counts)(const double* a, int K, double d, double* column_max, int bands, const double* lo,
                  const double* hi, int* over, double** inband_values, int* inband) = nullptr;

    // The polynomial tapers' moments st of one block (R rows of colblock
    // as expand's, R = 9 or 6, then H rows, 0 or R, of the part before
    // each window's centre, both from the table T of R a point) moved along
    // the nwin windows steps, each tested window's amplitudes into out + h
    // stride: a = sum_r alpha[r] st[r] over the R + H rows, b likewise with
    // beta, and |ca a + cb b| + sqrt(a^2 + b^2).
    void (*moments)(const float* x, const double* T, int R, int H, const momentstep* steps,
                    int nwin, double* st, double* out, std::size_t stride) = nullptr;

    // The expansion's sums st of one block moved along the nwin steps as
    // expand moves them, each tested step's a and b themselves into out +
    // 2 colblock h (a of column c at c, b at colblock + c): the cross's
    // windows (src/coherence/sliding.cpp).
    void (*expand_ab)(const float* x, const double* T, int R, const expandstep* steps, int nwin,
                      double* st, double* out) = nullptr;

    // The cross's running sums of one block of surrogate pairs: p1 = p0 +
    // the four terms of a cell (Re, Im of Z_A conj Z_B, |Z_A|^2, |Z_B|^2,
    // colblock each) from its z (aA, bA, aB, bB, colblock each), + 0 when
    // it is not tested; and a box's coherence from p1 - p0 into out (0 for
    // NaN), added to mean (src/coherence/significance.cpp).
    void (*cross_sums)(const float* z, bool tested, const double* p0, double* p1) = nullptr;
    void (*cross_coherence)(const double* p0, const double* p1, float* out,
                            double* mean) = nullptr;

    // A cross window's weighted-fit functionals fa, fb of its m points from
    // their weights (fa on entry), cosines c and sines s, k = {cbar, sbar,
    // Scc, Sss, Ssc, det}: fa = u (Sss cc - Ssc ss) / det, fb = u (Scc ss -
    // Ssc cc) / det, cc = c - cbar, ss = s - sbar (src/coherence/windows.cpp).
    void (*cross_functionals)(const double* c, const double* s, int m, const double* k,
                              double* fa, double* fb) = nullptr;
};

// The kernels of path k, the one place where the engine asks which
// instructions to run: scalar and sse2 give the scalar code (the
// engine's product needs fused multiply-adds, which SSE2 lacks), avx2 the
// 256-bit vectors, avx512 the 512-bit ones. Throws std::runtime_error when
// this processor cannot run k (kernel_ok).
const signifkernels& signif_kernels(kernel k);

// Each instruction set's table, filled by its own file (kernels_*.cpp; the
// vector ones on x86-64 only).
extern const signifkernels kernels_scalar;
extern const signifkernels kernels_avx2;
extern const signifkernels kernels_avx512;

} // namespace tolmarin
