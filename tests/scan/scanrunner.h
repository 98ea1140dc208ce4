// Runs the built tolmarin-scan in a directory made by e2e/runner.h's
// make_dir, with stderr on a file or on a terminal of its own, optionally
// under a file-size limit or stopped by SIGINT after a while.
#pragma once

#include <string>
#include <vector>

#include "e2e/runner.h"

struct scanrun {
    bool tty = false;       // stderr on a pseudo-terminal (its text in outcome.err)
    long fsize = 0;         // RLIMIT_FSIZE in bytes when > 0 (SIGXFSZ ignored)
    int interrupt_ms = 0;   // SIGINT after this many milliseconds when > 0
    bool fullout = false;   // stdout on /dev/full, which refuses every write
    std::string exe = TOLMARIN_SCAN_EXE;
};

outcome run_scan_in(const rundir& d, const std::vector<std::string>& args,
                    const scanrun& how = {});

// make_dir, run_scan_in and removal in one call.
outcome run_scan_prog(const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& files, const scanrun& how = {});
