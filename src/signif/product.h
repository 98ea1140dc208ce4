// The vector kernels of the window product and of the amplitudes (engine.h).
#pragma once

#include <cstddef>

namespace tolmarin {

void window_product_avx2(const double* fa, const double* fb, int nw, const float* x,
                         double* out);

void amplitudes_avx2(const double* a, const double* b, double ca, double cb, bool offset,
                     double* out);

// The running sums of a block (engine.cpp, running_block) and the
// amplitudes of one window from them (running_eval).
void running_avx2(const float* x, const float* cs, const float* sn, std::size_t len, double* r);
void running_eval_avx2(const double* lo, const double* hi, const double* e, bool offset,
                       double* out);

} // namespace tolmarin
