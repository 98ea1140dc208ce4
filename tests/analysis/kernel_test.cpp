// The choice of the vector kernel: by name, and from the environment.
#include "analysis/sweep.h"

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "support/series.h"

#include "series/series.h"

using namespace tolmarin;

namespace {

// The kernel that make_plan picks obeys TOLMARIN_KERNEL; a name that is not
// a kernel's, or a kernel the processor lacks, is refused with a message
// that names the value (and, for a kernel, what the processor runs).
TEST(Kernels, TheEnvironmentChoosesTheKernel)
{
    struct named {
        const char* name;
        bool known;
        kernel k;
    };
    const named names[] = {{"scalar", true, kernel::scalar}, {"sse2", true, kernel::sse2},
                           {"avx2", true, kernel::avx2},     {"avx512", true, kernel::avx512},
                           {"AVX2", false, kernel::scalar},  {"avx", false, kernel::scalar},
                           {"avx2 ", false, kernel::scalar}, {"fast", false, kernel::scalar}};
    const char* before = std::getenv("TOLMARIN_KERNEL");
    const std::string saved = before != nullptr ? before : "";
    auto s = std::make_unique<series>();
    resize_series(*s, 100);
    for (int i = 0; i < npoints(*s); ++i) {
        s->t[i] = static_cast<float>(i);
        s->x[i] = static_cast<float>(i % 7);
    }
    for (const named& c : names) {
        SCOPED_TRACE(c.name);
        kernel k = kernel::avx2;
        EXPECT_EQ(kernel_named(c.name, k), c.known);
        if (c.known) {
            EXPECT_EQ(k, c.k);
            EXPECT_STREQ(kernel_name(k), c.name);
        }
        ASSERT_EQ(setenv("TOLMARIN_KERNEL", c.name, 1), 0);
        const std::string why = kernel_refusal();
        plan p;
        if (c.known && kernel_ok(c.k)) {
            EXPECT_EQ(why, "");
            EXPECT_EQ(best_kernel(), c.k);
            make_plan(*s, 30.0f, 0.1f, taper::rect, p);
            EXPECT_EQ(p.kern, c.k);
            continue;
        }
        const std::string shown = std::string("TOLMARIN_KERNEL=") + c.name;
        EXPECT_EQ(why, c.known ? shown + ": this processor cannot run it (it runs scalar" +
                                     (kernel_ok(kernel::sse2) ? ", sse2" : "") +
                                     (kernel_ok(kernel::avx2) ? ", avx2" : "") + ")"
                               : shown + " is not a kernel (scalar, sse2, avx2 or avx512)");
        EXPECT_THROW(best_kernel(), std::runtime_error);
        EXPECT_THROW(make_plan(*s, 30.0f, 0.1f, taper::rect, p), std::runtime_error);
    }
    // Unset or empty: the fastest the processor runs.
    ASSERT_EQ(setenv("TOLMARIN_KERNEL", "", 1), 0);
    EXPECT_EQ(kernel_refusal(), "");
    const kernel fastest = best_kernel();
    ASSERT_EQ(unsetenv("TOLMARIN_KERNEL"), 0);
    EXPECT_EQ(kernel_refusal(), "");
    EXPECT_EQ(best_kernel(), fastest);
    EXPECT_EQ(fastest, kernel_ok(kernel::avx512) ? kernel::avx512
                       : kernel_ok(kernel::avx2) ? kernel::avx2
                       : kernel_ok(kernel::sse2) ? kernel::sse2
                                                 : kernel::scalar);
    if (before != nullptr)
        setenv("TOLMARIN_KERNEL", saved.c_str(), 1);
}

} // namespace
