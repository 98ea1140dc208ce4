// The runner of tolmarin-scan's whole-program tests.
#include "scan/scanrunner.h"

namespace tolmarin {

// Leaves d in place, so a caller can run again on the files of an earlier run, and must call
// remove_dir itself.
outcome run_scan_in(const rundir& d, const std::vector<std::string>& args, const scanrun& how)
{
    return run_exe(d, TOLMARIN_SCAN_EXE, args, how);
}

outcome run_scan_prog(const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& files, const scanrun& how)
{
    rundir d = make_dir(files);
    outcome r = run_scan_in(d, args, how);
    // The outcome already carries the files' contents, so callers can read r.files after the
    // directory is gone.
    remove_dir(d);
    return r;
}

} // namespace tolmarin
