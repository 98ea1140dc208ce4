// The window product's vector kernel for AVX2 with fused multiply-add: four
// columns a register, each lane the chain of fused multiply-adds of the
// scalar code (std::fma), in the same order, so with the same bits.
#include "signif/product.h"

#include <cstddef>

#include "signif/engine.h"

#if defined(__x86_64__)

#include <immintrin.h>

namespace tolmarin {

#pragma GCC push_options
#pragma GCC target("avx2,fma")

void window_product_avx2(const double* fa, const double* fb, int nw, const float* x,
                         double* out)
{
    static_assert(colblock == 16);
    __m256d a0 = _mm256_setzero_pd(), a1 = a0, a2 = a0, a3 = a0;
    __m256d b0 = a0, b1 = a0, b2 = a0, b3 = a0;
    for (int i = 0; i < nw; ++i) {
        const float* xi = x + std::size_t(i) * colblock;
        const __m256d wa = _mm256_broadcast_sd(fa + i), wb = _mm256_broadcast_sd(fb + i);
        const __m256d x0 = _mm256_cvtps_pd(_mm_loadu_ps(xi));
        const __m256d x1 = _mm256_cvtps_pd(_mm_loadu_ps(xi + 4));
        const __m256d x2 = _mm256_cvtps_pd(_mm_loadu_ps(xi + 8));
        const __m256d x3 = _mm256_cvtps_pd(_mm_loadu_ps(xi + 12));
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

#pragma GCC pop_options

} // namespace tolmarin

#endif
