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

// The running sums of a block (engine.cpp, running_block) and the
// amplitudes of one window from them (running_eval).
void running_avx2(const float* x, const float* cs, const float* sn, std::size_t len, double* r);
void running_eval_avx2(const double* lo, const double* hi, const double* e, bool offset,
                       double* out);

// Levels whose thresholds are searched in a band (engine.cpp, run_task);
// any further ones search all values.
constexpr int maxbands = 4;

// One window's counts over its K surrogate amplitudes a[0 .. K-1]: returns
// how many are at least the data's d, raises most[q] to a[q], and for each
// of the bands b [lo[b], hi[b]] counts in over[b] the values above hi[b]
// and stores those inside the band, in the order of q, into
// inband_values[b] (room for K), their number into inband[b]. Exact in
// every kernel: comparisons and maxima only.
int window_counts(kernel kern, const double* a, int K, double d, double* most, int bands,
                  const double* lo, const double* hi, int* over, double** inband_values,
                  int* inband);
int counts_avx2(const double* a, int K, double d, double* most, int bands, const double* lo,
                const double* hi, int* over, double** inband_values, int* inband);

} // namespace tolmarin
