// The significance engine's AVX-512 kernels: the body of kernel_body.h over
// vectors of eight doubles, two neighbouring windows' products at once (one
// load of a point serves both, and their chains keep the multiply-add units
// busy) and the bands' values packed by the processor's own compress,
// compiled alone for processors with AVX-512F. The headers above the target
// stay at the baseline.
#include <cstddef>

#include "signif/engine.h"
#include "signif/kernels.h"

#if defined(__x86_64__)

#include <immintrin.h>

namespace tolmarin {

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f")
#endif

namespace {

constexpr int nd = 8;
typedef double vd __attribute__((vector_size(64)));
typedef float vf __attribute__((vector_size(32)));

vd widen(const float* p)
{
    vf f;
    __builtin_memcpy(&f, p, sizeof f);
    return __builtin_convertvector(f, vd);
}

// The zero-masked form: the plain one passes an undefined vector that
// GCC 12 warns of.
vd root(vd v)
{
    return _mm512_maskz_sqrt_pd(0xFF, v);
}

vd fmadd(vd a, vd b, vd c)
{
    return _mm512_fmadd_pd(a, b, c);
}

unsigned ge_mask(vd a, vd b)
{
    return unsigned(_mm512_cmp_pd_mask(a, b, _CMP_GE_OQ));
}

unsigned gt_mask(vd a, vd b)
{
    return unsigned(_mm512_cmp_pd_mask(a, b, _CMP_GT_OQ));
}

unsigned le_mask(vd a, vd b)
{
    return unsigned(_mm512_cmp_pd_mask(a, b, _CMP_LE_OQ));
}

void pack_store(double* p, vd v, unsigned m)
{
    _mm512_mask_compressstoreu_pd(p, __mmask8(m), v);
}

} // namespace

#include "signif/kernel_body.h"

const signifkernels kernels_avx512 = {kernel::avx512, product, product_pair, amplitudes,
                                      slide,          expand,  counts};

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

} // namespace tolmarin

#else

namespace tolmarin {

// Elsewhere the engine never chooses these kernels.
const signifkernels kernels_avx512 = {kernel::avx512};

} // namespace tolmarin

#endif
