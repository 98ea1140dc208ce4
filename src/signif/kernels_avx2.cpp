// The significance engine's AVX2 kernels: the body of kernel_body.h over
// vectors of four doubles, with AVX2's fused multiply-add for the product
// (the scalar code's std::fma, lane by lane), compiled alone for processors
// with AVX2 and FMA.
#include <cstddef>

#include "signif/engine.h"
#include "signif/isa.h"
#include "signif/kernels.h"

#if defined(__x86_64__)

#include <immintrin.h>

namespace tolmarin {

TOLMARIN_ISA_BEGIN("avx2,fma")

namespace {

constexpr int nd = 4;
typedef double vd __attribute__((vector_size(32)));
constexpr kernel isa = kernel::avx2;
constexpr bool isa_pairs = false; // sixteen registers hold one window's chains

vd root(vd v)
{
    return _mm256_sqrt_pd(v);
}

vd fmadd(vd a, vd b, vd c)
{
    return _mm256_fmadd_pd(a, b, c);
}

// The lanes where a op b holds, as bits.
template <lanecmp op>
unsigned mask(vd a, vd b)
{
    constexpr int pred = op == lanecmp::ge   ? _CMP_GE_OQ
                         : op == lanecmp::gt ? _CMP_GT_OQ
                                             : _CMP_LE_OQ;
    return unsigned(_mm256_movemask_pd(_mm256_cmp_pd(a, b, pred)));
}

// For each mask of four lanes, the float indices of a permutation that
// brings the lanes set to the front in order.
struct lane_table {
    int idx[16][8];
};

constexpr lane_table make_lane_table()
{
    lane_table t{};
    for (int m = 0; m < 16; ++m) {
        int at = 0;
        for (int e = 0; e < 4; ++e) {
            if (m & (1 << e)) {
                t.idx[m][2 * at] = 2 * e;
                t.idx[m][2 * at + 1] = 2 * e + 1;
                ++at;
            }
        }
        for (; at < 4; ++at) {
            t.idx[m][2 * at] = 0;
            t.idx[m][2 * at + 1] = 1;
        }
    }
    return t;
}

constexpr lane_table packed_lanes = make_lane_table();

void pack_store(double* p, vd v, unsigned m)
{
    const __m256i pick = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(packed_lanes.idx[m]));
    _mm256_storeu_pd(p, _mm256_castps_pd(_mm256_permutevar8x32_ps(_mm256_castpd_ps(v), pick)));
}

} // namespace

#include "signif/kernel_body.h"

const signifkernels kernels_avx2 = isa_kernels;

TOLMARIN_ISA_END

} // namespace tolmarin

#endif
