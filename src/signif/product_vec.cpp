// The window product's vector kernels: the body of product_body.h at the
// baseline (two SSE2 registers per four lanes) and for AVX2. No fused
// multiply-add: contraction is off in every file, and AVX2 is asked for
// without FMA.
#include <cstddef>
#include <cstring>

#include "signif/product.h"

namespace tolmarin {

namespace product_sse2 {
#include "signif/product_body.h"
} // namespace product_sse2

void window_product_sse2(int nf, const double* const* f, int nw, const float* x, double* out)
{
    if (nf == 3)
        product_sse2::product<3>(f, nw, x, out);
    else
        product_sse2::product<2>(f, nw, x, out);
}

#if defined(__x86_64__)

#pragma GCC push_options
#pragma GCC target("avx2")

namespace product_avx2 {
#include "signif/product_body.h"
} // namespace product_avx2

void window_product_avx2(int nf, const double* const* f, int nw, const float* x, double* out)
{
    if (nf == 3)
        product_avx2::product<3>(f, nw, x, out);
    else
        product_avx2::product<2>(f, nw, x, out);
}

#pragma GCC pop_options

#else

void window_product_avx2(int nf, const double* const* f, int nw, const float* x, double* out)
{
    window_product_sse2(nf, f, nw, x, out);
}

#endif

} // namespace tolmarin
