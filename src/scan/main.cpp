// tolmarin-scan: maps amplitude and phase of an unevenly spaced time series
// over a grid of periods, on every core (see scan/options.h). Here, outside
// the core library, lives the program's one piece of static state.
#include <csignal>

#include "scan/scan.h"

namespace {

// A signal handler can reach no run's frame, only static storage: so the
// temporary files' names live here, and the scan records them in it. The
// handler removes the files with unlink, which is safe in a handler, and
// ends the program by the same signal.
tolmarin::tmpnames names;

extern "C" void on_signal(int sig)
{
    tolmarin::remove_temporaries(names);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

} // namespace

int main(int argc, char** argv)
{
    tolmarin::catch_stops(on_signal);
    return tolmarin::scan_main(argc, argv, names);
}
