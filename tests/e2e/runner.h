// Runs the built program in a fresh temporary directory and collects what it
// leaves: stdout, stderr, exit status and every file, byte for byte.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/slurp.h"

namespace tolmarin {

struct outcome {
    std::string out;
    std::string err;
    int status = -1;
    std::map<std::string, std::string> files;  // every file left, by relative path
};

struct rundir {
    std::string path;  // fresh directory, removed with everything in it by done()
};

// Makes a fresh directory and writes the given files into it (subdirectories
// are created as needed).
rundir make_dir(const std::map<std::string, std::string>& files);

// What the process of a run meets besides its arguments: stdin is always
// /dev/null.
struct runhow {
    bool tty = false;       // stderr on a pseudo-terminal (its text in outcome.err)
    long fsize = 0;         // RLIMIT_FSIZE in bytes when > 0 (SIGXFSZ ignored)
    int interrupt_ms = 0;   // SIGINT after this many milliseconds when > 0
    bool fullout = false;   // stdout on /dev/full, which refuses every write
    // Variables set (or replaced) in the child's environment only.
    std::map<std::string, std::string> env{};
};

// Runs the program exe with these arguments (argv[1] on) inside the
// directory; exe is argv[0].
outcome run_exe(const rundir& d, const std::string& exe, const std::vector<std::string>& args,
                const runhow& how = {});

// run_exe of tolmarin.
outcome run_in(const rundir& d, const std::vector<std::string>& args);

// make_dir, run_in and removal of the directory in one call; the input files
// are part of outcome.files too.
outcome run_prog(const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& files);

void remove_dir(const rundir& d);

// Byte-for-byte comparison; on a mismatch, names the first differing byte
// and shows both sides around it in hex, so that a missing CR shows.
::testing::AssertionResult same_bytes(const std::string& actual, const std::string& expected);

// Files of a run without the given inputs.
std::map<std::string, std::string> written(const outcome& r,
                                           const std::map<std::string, std::string>& inputs);

// The lines of s, each without the line end `end`; a last line without one
// counts too.
std::vector<std::string> lines_of(const std::string& s, const std::string& end = "\n");

// Lines joined with CR LF, each line ended, as files hold them.
std::string crlf(const std::vector<std::string>& lines);
// Lines joined with LF, each line ended, as the console shows them.
std::string lf(const std::vector<std::string>& lines);

// tolmarin's warning for n pairs of s.txt whose time or value is not a
// finite number, the first on the given line.
inline std::string missing(int n, int line)
{
    return "tolmarin: warning: s.txt: " + std::to_string(n) +
           (n == 1 ? " pair has" : " pairs have") +
           " a time or value that is not a finite number, the first on line " +
           std::to_string(line) + "; the windows that hold " + (n == 1 ? "it" : "them") +
           " give no sensible result\n";
}

// tolmarin's warning for n rows of the result file out whose windows fail
// the sampling test, the first centred at t = first.
inline std::string illrows(const std::string& out, int n, const std::string& first)
{
    return "tolmarin: warning: " + out + ": " + std::to_string(n) +
           (n == 1 ? " row comes from a window" : " rows come from windows") +
           " whose points fall on too few phases of the period to settle the fit"
           " (2 min(d1, d2) / m below 0.05, the first centred at t = " + first + "); " +
           (n == 1 ? "its" : "their") +
           " amplitude and phase can be far from the data's, and tolmarin-scan skips"
           " such windows\n";
}

} // namespace tolmarin
