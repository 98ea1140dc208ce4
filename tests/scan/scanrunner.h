// Runs the built tolmarin-scan in a directory made by e2e/runner.h's
// make_dir, through the same runner as tolmarin's whole-program tests.
#pragma once

#include <string>
#include <vector>

#include "e2e/runner.h"

namespace tolmarin {

using scanrun = runhow;

outcome run_scan_in(const rundir& d, const std::vector<std::string>& args,
                    const scanrun& how = {});

// make_dir, run_scan_in and removal in one call.
outcome run_scan_prog(const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& files, const scanrun& how = {});

} // namespace tolmarin
