// A TOLMARIN_KERNEL that names no kernel, or one this processor cannot run,
// ends both programs before they read or write anything: one line on
// stderr that names the value, exit status 1, no file left.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "analysis/sweep.h"
#include "e2e/runner.h"
#include "support/cfgtext.h"
#include "tolmarin/tolmarin.h"

using namespace tolmarin;

namespace {

// The values refused here: one that is no kernel, and each kernel this
// processor lacks.
std::vector<std::pair<std::string, std::string>> refused_values()
{
    std::vector<std::pair<std::string, std::string>> v = {
        {"fast", "TOLMARIN_KERNEL=fast is not a kernel (scalar, sse2, avx2 or avx512)"}};
    for (kernel k : {kernel::sse2, kernel::avx2, kernel::avx512}) {
        if (kernel_ok(k))
            continue;
        v.emplace_back(kernel_name(k), "");
    }
    return v;
}

TEST(KernelEnvironment, BothProgramsRefuseWhatCannotRun)
{
    const std::map<std::string, std::string> in{
        {"run.cfg", config("fnin = 's.txt', fnout = 's.plt', filtper = 10, wfac = 2\n")},
        {"s.txt", "1 1\n2 2\n3 1\n4 2\n5 1\n6 2\n7 1\n8 2\n"}};
    for (const auto& [value, text] : refused_values()) {
        SCOPED_TRACE(value);
        runhow how;
        how.env["TOLMARIN_KERNEL"] = value;
        const std::string said = "TOLMARIN_KERNEL=" + value;
        for (bool scan : {false, true}) {
            const rundir d = make_dir(in);
            const outcome r =
                scan ? run_exe(d, TOLMARIN_SCAN_EXE, {"s.txt", "--periods", "3:5", "-o", "m"}, how)
                     : run_exe(d, TOLMARIN_EXE, {"run.cfg"}, how);
            remove_dir(d);
            const std::string prog = scan ? "tolmarin-scan: " : "tolmarin: ";
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_EQ(r.out, "");
            if (!text.empty())
                EXPECT_EQ(r.err, prog + text + "\n");
            else
                EXPECT_EQ(
                    r.err.rfind(prog + said + ": this processor cannot run it (it runs scalar", 0),
                    0u)
                    << r.err;
            EXPECT_EQ(r.files.size(), in.size()) << "a file was left";
        }
    }
}

// The library's calls refuse it too, as a bad setting.
TEST(KernelEnvironment, TheLibraryRefusesWhatCannotRun)
{
    const char* before = std::getenv("TOLMARIN_KERNEL");
    const std::string saved = before != nullptr ? before : "";
    series s;
    for (int i = 0; i < 40; ++i) {
        s.t.push_back(float(i));
        s.x.push_back(float(i % 5));
    }
    settings c;
    c.period = 8.0f;
    ASSERT_EQ(setenv("TOLMARIN_KERNEL", "fast", 1), 0);
    try {
        (void)tolmarin::sweep(s, c);
        ADD_FAILURE() << "no error";
    } catch (const tolmarin::error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "TOLMARIN_KERNEL=fast is not a kernel (scalar, sse2, avx2 or avx512)");
    }
    ASSERT_EQ(setenv("TOLMARIN_KERNEL", "scalar", 1), 0);
    EXPECT_NO_THROW((void)tolmarin::sweep(s, c));
    if (before != nullptr)
        setenv("TOLMARIN_KERNEL", saved.c_str(), 1);
    else
        unsetenv("TOLMARIN_KERNEL");
}

} // namespace
