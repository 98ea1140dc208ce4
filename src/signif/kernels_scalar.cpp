// The significance engine's scalar kernels, the reference of the others:
// the body of kernel_body.h over vectors of one double, each operation the
// plain one of C++ (the product's std::fma, the amplitudes' std::sqrt).
#include <cmath>
#include <cstddef>

#include "signif/engine.h"
#include "signif/kernels.h"

namespace tolmarin {

namespace {

constexpr int nd = 1;
typedef double vd __attribute__((vector_size(8)));
constexpr kernel isa = kernel::scalar;
constexpr bool isa_pairs = false;

vd root(vd v)
{
    return vd{std::sqrt(v[0])};
}

vd fmadd(vd a, vd b, vd c)
{
    return vd{std::fma(a[0], b[0], c[0])};
}

// Whether a op b holds, as a bit.
template <lanecmp op>
unsigned mask(vd a, vd b)
{
    const double x = a[0], y = b[0];
    return (op == lanecmp::ge ? x >= y : op == lanecmp::gt ? x > y : x <= y) ? 1u : 0u;
}

void pack_store(double* p, vd v, unsigned)
{
    p[0] = v[0];
}

} // namespace

#include "signif/kernel_body.h"

const signifkernels kernels_scalar = isa_kernels;

} // namespace tolmarin
