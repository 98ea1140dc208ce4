// The vector kernels of the window product and of the amplitudes (engine.h).
#pragma once

namespace tolmarin {

void window_product_avx2(const double* fa, const double* fb, int nw, const float* x,
                         double* out);

void amplitudes_avx2(const double* a, const double* b, double ca, double cb, bool offset,
                     double* out);

} // namespace tolmarin
