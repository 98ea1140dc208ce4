// The vector kernels of the window product and of the amplitudes (engine.h).
#pragma once

#include <cstddef>

#include "analysis/sweep.h"

namespace tolmarin {

void window_product_avx2(const double* fa, const double* fb, int nw, const float* x,
                         double* out);

void amplitudes_avx2(const double* a, const double* b, double ca, double cb, bool offset,
                     double* out);

// The products of two neighbouring windows, the second starting one point
// after the first (x is the block from the first window's first point):
// each as window_product forms it.
void window_pair_avx512(const double* fa0, const double* fb0, int nw0, const double* fa1,
                        const double* fb1, int nw1, const float* x, double* out0, double* out1);

// One window's move of the sliding sums of a block: the points from ..
// to-1 come in, then the point leave (none when negative) leaves; when
// tested, its amplitudes follow from the sums and cf (mean cos, mean sin,
// and the solved aa, ab, ba, bb: Xc = Sxc - mean cos Sx, Xs likewise,
// a = aa Xc + ab Xs, b = ba Xc + bb Xs, tolmarin's offset c0 = -(mean cos
// a + mean sin b)).
struct slidestep {
    int from = 0, to = 0, leave = -1;
    bool tested = false;
    double cf[6] = {};
};

// The sums st of one block (3 colblock: of v, v cos and v sin, v a
// column's value less its value at x[0], x the block from the first point
// on, colblock a point) moved along the nwin windows steps, point by point
// in order, each window's amplitudes into out + h stride; offset adds
// |c0|. Plain additions, subtractions and products in a fixed order, so
// every kernel gives the scalar code's bits.
void slide_stretch(kernel kern, bool wide, const float* x, const float* cs, const float* sn,
                   const slidestep* steps, int nwin, bool offset, double* st, double* out,
                   std::size_t stride);
void stretch_avx2(const float* x, const float* cs, const float* sn, const slidestep* steps,
                  int nwin, bool offset, double* st, double* out, std::size_t stride);
void stretch_avx512(const float* x, const float* cs, const float* sn, const slidestep* steps,
                    int nwin, bool offset, double* st, double* out, std::size_t stride);

// One window's move of the expansion's sums of a block (expand_body.h):
// the points from .. to-1 come in, then the point leave (none when
// negative) leaves; when tested, its a and b are the dot products of alpha
// and beta with the sums, and ca a + cb b its offset.
struct expandstep {
    int from = 0, to = 0, leave = -1;
    bool tested = false;
    const double* alpha = nullptr;
    const double* beta = nullptr;
    double ca = 0.0, cb = 0.0;
};

void expand_avx2(const float* x, const double* T, int R, const expandstep* steps, int nwin,
                 double* st, double* out, std::size_t stride);
void expand_avx512(const float* x, const double* T, int R, const expandstep* steps, int nwin,
                   double* st, double* out, std::size_t stride);

// Levels whose thresholds are searched in a band (engine.cpp, run_task);
// any further ones search all values.
constexpr int maxbands = 4;

// One window's counts over its K surrogate amplitudes a[0 .. K-1]: returns
// how many are at least the data's d, raises most[q] to a[q], and for each
// of the bands b [lo[b], hi[b]] counts in over[b] the values above hi[b]
// and stores those inside the band, in the order of q, into
// inband_values[b] (room for K + 3), their number into inband[b]. Exact in
// every kernel: comparisons and maxima only. With kernel::avx2 and wide,
// in 512-bit vectors where the processor has AVX-512F.
int window_counts(kernel kern, bool wide, const double* a, int K, double d, double* most,
                  int bands, const double* lo, const double* hi, int* over,
                  double** inband_values, int* inband);
int counts_avx2(const double* a, int K, double d, double* most, int bands, const double* lo,
                const double* hi, int* over, double** inband_values, int* inband);
int counts_avx512(const double* a, int K, double d, double* most, int bands, const double* lo,
                  const double* hi, int* over, double** inband_values, int* inband);

} // namespace tolmarin
