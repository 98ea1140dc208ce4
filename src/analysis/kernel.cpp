// Which vector kernel the sweep runs: what the processor can run, and the
// choice that the environment may force so that every kernel can be made to
// run every test on one machine.
#include <cstdlib>
#include <cstring>

#include "analysis/sweep.h"

namespace tolmarin {

bool kernel_ok(kernel k)
{
    switch (k) {
    case kernel::scalar:
        return true;
#if defined(__x86_64__)
    case kernel::sse2:
        return true;
    case kernel::avx2:
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#endif
    default:
        return false;
    }
}

bool kernel_named(const char* name, kernel& k)
{
    static constexpr struct {
        const char* name;
        kernel k;
    } names[] = {{"scalar", kernel::scalar}, {"sse2", kernel::sse2}, {"avx2", kernel::avx2}};
    for (const auto& e : names) {
        if (std::strcmp(name, e.name) == 0) {
            k = e.k;
            return true;
        }
    }
    return false;
}

kernel best_kernel()
{
    // Read on every call, never kept: the core holds no state of its own.
    const char* forced = std::getenv("TOLMARIN_KERNEL");
    if (forced != nullptr && *forced != '\0') {
        kernel k;
        return kernel_named(forced, k) && kernel_ok(k) ? k : kernel::scalar;
    }
    for (kernel k : {kernel::avx2, kernel::sse2}) {
        if (kernel_ok(k))
            return k;
    }
    return kernel::scalar;
}

} // namespace tolmarin
