// The kernels of the window product (engine.h, window_product).
#pragma once

#include "signif/engine.h"

namespace tolmarin {

void window_product_sse2(int nf, const double* const* f, int nw, const float* x, double* out);
void window_product_avx2(int nf, const double* const* f, int nw, const float* x, double* out);

} // namespace tolmarin
