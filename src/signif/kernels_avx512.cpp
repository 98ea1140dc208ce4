// The significance engine's AVX-512 kernels: the body of kernel_body.h over
// vectors of eight doubles, two neighbouring windows' products at once (one
// load of a point serves both, and their chains keep the multiply-add units
// busy) and the bands' values packed by the processor's own compress,
// compiled alone for processors with AVX-512F.
#include <cstddef>

#include "signif/engine.h"
#include "signif/isa.h"
#include "signif/kernels.h"

#if defined(__x86_64__)

#include <immintrin.h>

namespace tolmarin {

TOLMARIN_ISA_BEGIN("avx512f")

namespace {

typedef double vd __attribute__((vector_size(64)));
constexpr int nd = 8;
constexpr bool isa_pairs = true; // 32 registers hold two windows' chains
constexpr kernel isa = kernel::avx512;

void pack_store(double* p, vd v, unsigned m)
{
    _mm512_mask_compressstoreu_pd(p, __mmask8(m), v);
}

// The lanes where a op b holds, as bits.
template <lanecmp op>
unsigned mask(vd a, vd b)
{
    constexpr int pred = op == lanecmp::ge   ? _CMP_GE_OQ
                         : op == lanecmp::gt ? _CMP_GT_OQ
                                             : _CMP_LE_OQ;
    return unsigned(_mm512_cmp_pd_mask(a, b, pred));
}

vd fmadd(vd a, vd b, vd c)
{
    return _mm512_fmadd_pd(a, b, c);
}

// The zero-masked form: the plain one passes an undefined vector that
// GCC 12 warns of.
vd root(vd v)
{
    return _mm512_maskz_sqrt_pd(0xFF, v);
}

} // namespace

#include "signif/kernel_body.h"

const signifkernels kernels_avx512 = isa_kernels;

TOLMARIN_ISA_END

} // namespace tolmarin

#endif
