// The choice of the significance engine's kernels, made once per scan.
#include "signif/kernels.h"

#include <stdexcept>
#include <string>

namespace tolmarin {

const signifkernels& signif_kernels(kernel k)
{
    if (!kernel_ok(k))
        throw std::runtime_error(std::string("the kernel ") + kernel_name(k) +
                                 " is not one this processor can run");
#if defined(__x86_64__)
    if (k == kernel::avx512)
        return kernels_avx512;
    if (k == kernel::avx2)
        return kernels_avx2;
#endif
    return kernels_scalar;
}

} // namespace tolmarin
