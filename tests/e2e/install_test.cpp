// make install: both programs and, where help2man made them, their manual
// pages under the prefix, and the installed programs run.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "e2e/runner.h"
#include "support/tempdir.h"

using namespace tolmarin;

namespace fs = std::filesystem;

namespace {

// Installs the built tree under a fresh prefix through a shell command, then runs each installed
// program with --version and checks its manual page. The install's output goes to a log that
// serves twice: as the message when the install fails, and as the place where a build without
// manual pages must say why.
TEST(Install, ProgramsAndManualPagesUnderThePrefix)
{
    const std::string prefix = fresh_dir("install");
    const std::string log = prefix + "/install.log";
    // The single quotes keep a path with spaces one shell word; 2>&1 comes after the redirection,
    // so stderr reaches the log too.
    const std::string cmd = std::string("'") + TOLMARIN_CMAKE + "' --install '" +
                            TOLMARIN_BINARY_DIR + "' --prefix '" + prefix + "/usr' > '" + log +
                            "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << slurp(log);
    for (const char* prog : {"tolmarin", "tolmarin-scan", "tolmarin-cross"}) {
        SCOPED_TRACE(prog);
        const fs::path exe = fs::path(prefix) / "usr/bin" / prog;
        ASSERT_TRUE(fs::exists(exe));
        rundir d = make_dir({});
        outcome r = run_exe(d, exe.string(), {"--version"});
        remove_dir(d);
        EXPECT_EQ(r.out, std::string(prog) + " 5.3\n");
        EXPECT_EQ(r.status, 0);
        const fs::path page =
            fs::path(prefix) / "usr/share/man/man1" / (std::string(prog) + ".1");
        if (TOLMARIN_MANPAGES) {
            const std::string text = slurp(page.string());
            // help2man's heading with the version, the page's name line, and
            // the usage line of --help as its synopsis.
            const std::string name = prog;
            std::string upper = name;
            // The shift suits lower-case letters only: '-' would become 45 - 97 + 65 = 13, a
            // carriage return, so it is kept and tolmarin-scan gives TOLMARIN-SCAN.
            for (char& c : upper)
                c = c == '-' ? '-' : static_cast<char>(c - 'a' + 'A');
            EXPECT_NE(text.find(".TH " + upper + " \"1\""), std::string::npos)
                << text.substr(0, 300);
            EXPECT_NE(text.find("\"" + name + " 5.3\""), std::string::npos);
            EXPECT_NE(text.find(".SH NAME\n" + name + " \\- "), std::string::npos);
            EXPECT_NE(text.find(".SH SYNOPSIS\n.B " + name + "\n"), std::string::npos);
        } else {
            EXPECT_FALSE(fs::exists(page));
            EXPECT_NE(slurp(log).find("help2man is missing"), std::string::npos);
        }
    }
    drop_dir(prefix);
}

} // namespace
