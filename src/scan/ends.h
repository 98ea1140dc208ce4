// How tolmarin-scan ends a run without a result, and its count words: the
// program's name that its lines begin with, the end thrown with its status
// and the line for stderr (scan_main writes it through the console).
#pragma once

#include <string>

namespace tolmarin {

inline constexpr const char* prog = "tolmarin-scan";

// Thrown to end the run with a status; the line for stderr, when there is
// one, is written by scan_main through the console.
struct scanend {
    int status;
    std::string line;
};

// A usage error: one line naming the problem, with the hint to --help.
[[noreturn]] inline void usage_end(const std::string& why)
{
    throw scanend{1, std::string(prog) + ": " + why + " (see " + prog + " --help)"};
}

// Any other end without a result: one line.
[[noreturn]] inline void fail_end(const std::string& why)
{
    throw scanend{1, std::string(prog) + ": " + why};
}

// A count with its noun: "1 row", "2 rows".
inline std::string plural(long long n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace tolmarin
