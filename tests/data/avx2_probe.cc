// A function that uses AVX2 outside the AVX2 kernel, for the check that
// finds such functions (tests/avx2_confined.sh) to find.
#include <immintrin.h>

__attribute__((target("avx2"))) void avx2_probe_sum(float* a, const float* b)
{
    _mm256_storeu_ps(a, _mm256_add_ps(_mm256_loadu_ps(a), _mm256_loadu_ps(b)));
}
