// Which vector kernel the sweep and the significance engine run: what the
// processor can run, and the choice that the environment may force so that
// every kernel can be made to run every test on one machine.
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "analysis/sweep.h"

namespace tolmarin {

namespace {

constexpr struct {
    const char* name;
    kernel k;
} kernel_names[] = {{"scalar", kernel::scalar},
                    {"sse2", kernel::sse2},
                    {"avx2", kernel::avx2},
                    {"avx512", kernel::avx512}};

// The kernels this processor runs, by name, "scalar, sse2, avx2".
std::string kernels_here()
{
    std::string list;
    for (const auto& e : kernel_names) {
        if (!kernel_ok(e.k))
            continue;
        list += list.empty() ? "" : ", ";
        list += e.name;
    }
    return list;
}

} // namespace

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
    case kernel::avx512:
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") &&
               __builtin_cpu_supports("avx512f");
#endif
    default:
        return false;
    }
}

bool kernel_named(const char* name, kernel& k)
{
    for (const auto& e : kernel_names) {
        if (std::strcmp(name, e.name) == 0) {
            k = e.k;
            return true;
        }
    }
    return false;
}

const char* kernel_name(kernel k)
{
    for (const auto& e : kernel_names)
        if (e.k == k)
            return e.name;
    return "unknown";
}

std::string kernel_refusal()
{
    // Read on every call, never kept: the core holds no state of its own.
    const char* forced = std::getenv("TOLMARIN_KERNEL");
    if (forced == nullptr || *forced == '\0')
        return "";
    const std::string shown = std::string("TOLMARIN_KERNEL=") + forced;
    kernel k;
    if (!kernel_named(forced, k))
        return shown + " is not a kernel (scalar, sse2, avx2 or avx512)";
    if (!kernel_ok(k))
        return shown + ": this processor cannot run it (it runs " + kernels_here() + ")";
    return "";
}

kernel best_kernel()
{
    const char* forced = std::getenv("TOLMARIN_KERNEL");
    if (forced != nullptr && *forced != '\0') {
        kernel k;
        if (!kernel_named(forced, k) || !kernel_ok(k))
            throw std::runtime_error(kernel_refusal());
        return k;
    }
    for (kernel k : {kernel::avx512, kernel::avx2, kernel::sse2}) {
        if (kernel_ok(k))
            return k;
    }
    return kernel::scalar;
}

} // namespace tolmarin
