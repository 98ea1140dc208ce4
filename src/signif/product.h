// The vector kernels of the window product and of the amplitudes (engine.h).
#pragma once

#include <cstddef>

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

} // namespace tolmarin
