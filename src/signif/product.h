// The vector kernel of the window product (engine.h, window_product).
#pragma once

namespace tolmarin {

void window_product_avx2(const double* fa, const double* fb, int nw, const float* x,
                         double* out);

} // namespace tolmarin
