// The sweep's vector kernel for AVX2: eight float lanes and four double
// lanes. The body is lanes_vec.h, lanes_taper.h and lanes_fit.h; this file
// gives it the vector types and the conversions, and compiles it alone for
// processors with AVX2.
#include "analysis/lanes.h"
#include "elem/trig.h"
#include "elem/trigk.h"

#if defined(__x86_64__)

#include <immintrin.h>

namespace tolmarin {

// Everything from here on may use AVX2, which the sweep checks for before it
// calls lanes_avx2; the headers above stay at the baseline. No fused
// multiply-add: floating-point contraction is off in every file.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#endif

namespace {

constexpr int nl = avx2_lanes;
typedef float vf __attribute__((vector_size(32)));
typedef double vd __attribute__((vector_size(32)));

vd lo(vf v)
{
    return _mm256_cvtps_pd(_mm256_castps256_ps128(v));
}

vd hi(vf v)
{
    return _mm256_cvtps_pd(_mm256_extractf128_ps(v, 1));
}

vf join(vd a, vd b)
{
    return _mm256_set_m128(_mm256_cvtpd_ps(b), _mm256_cvtpd_ps(a));
}

vd rnd(vd v)
{
    return _mm256_cvtps_pd(_mm256_cvtpd_ps(v));
}

// b where the sign bit of m is set, a elsewhere.
template <class mask>
vd pick(vd a, vd b, mask m)
{
    return _mm256_blendv_pd(a, b, reinterpret_cast<__m256d>(m));
}

vd root(vd v)
{
    return _mm256_sqrt_pd(v);
}

// Whether any lane of the mask m (all ones or all zeros in each) is set.
template <class mask>
bool anylane(mask m)
{
    return _mm256_movemask_pd(reinterpret_cast<__m256d>(m)) != 0;
}

} // namespace

#include "analysis/lanes_vec.h"
#include "analysis/lanes_taper.h"
#include "analysis/lanes_fit.h"

void lanes_avx2(lanejob& job)
{
    body(job);
}

void lanecos_avx2(const float* a, float* c, unsigned char* fast, int n)
{
    cosines(a, c, fast, n);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

} // namespace tolmarin

#else

namespace tolmarin {

// Elsewhere the sweep never chooses this kernel.
void lanes_avx2(lanejob&) {}
void lanecos_avx2(const float*, float*, unsigned char*, int) {}

} // namespace tolmarin

#endif
