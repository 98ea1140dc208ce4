// The sweep's vector kernel for SSE2, which every x86-64 processor has: four
// float lanes and two double lanes. The body is lanes_vec.h, lanes_taper.h
// and lanes_fit.h; this file gives it the vector types and the conversions
// between floats and doubles.
#include "analysis/lanes.h"
#include "elem/trig.h"
#include "elem/trigk.h"

#if defined(__x86_64__)

#include <emmintrin.h>

namespace tolmarin {

namespace {

constexpr int nl = sse2_lanes;
typedef float vf __attribute__((vector_size(16)));
typedef double vd __attribute__((vector_size(16)));

vd lo(vf v)
{
    return _mm_cvtps_pd(v);
}

vd hi(vf v)
{
    return _mm_cvtps_pd(_mm_movehl_ps(v, v));
}

vf join(vd a, vd b)
{
    return _mm_movelh_ps(_mm_cvtpd_ps(a), _mm_cvtpd_ps(b));
}

vd rnd(vd v)
{
    return _mm_cvtps_pd(_mm_cvtpd_ps(v));
}

// b where the sign bit of m is set, a elsewhere.
template <class mask>
vd pick(vd a, vd b, mask m)
{
    // No blendv before SSE4.1: the sign bit widened to the whole lane.
    const __m128i s = _mm_shuffle_epi32(_mm_srai_epi32(reinterpret_cast<__m128i>(m), 31), 0xf5);
    const __m128d sel = _mm_castsi128_pd(s);
    return _mm_or_pd(_mm_and_pd(sel, b), _mm_andnot_pd(sel, a));
}

vd root(vd v)
{
    return _mm_sqrt_pd(v);
}

// Whether any lane of the mask m (all ones or all zeros in each) is set.
template <class mask>
bool anylane(mask m)
{
    return _mm_movemask_pd(reinterpret_cast<__m128d>(m)) != 0;
}

} // namespace

#include "analysis/lanes_vec.h"
#include "analysis/lanes_taper.h"
#include "analysis/lanes_fit.h"

void lanes_sse2(lanejob& job)
{
    body(job);
}

void lanecos_sse2(const float* a, float* c, unsigned char* fast, int n)
{
    cosines(a, c, fast, n);
}

} // namespace tolmarin

#else

namespace tolmarin {

// Elsewhere the sweep never chooses this kernel.
void lanes_sse2(lanejob&) {}
void lanecos_sse2(const float*, float*, unsigned char*, int) {}

} // namespace tolmarin

#endif
