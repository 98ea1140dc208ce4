// tolmarin-scan: maps amplitude and phase of an unevenly spaced time series
// over a grid of periods, on every core (see scan/options.h). Here, outside
// the core library, lives the program's one piece of static state.
#include <csignal>
#include <initializer_list>

#include <unistd.h>

#include "scan/scan.h"

namespace {

// A signal handler can reach no run's frame, only static storage: so the
// temporary files' names live here, and the scan records them in it. The
// handler removes the files with unlink, which is safe in a handler, and
// ends the program by the same signal.
tolmarin::tmpnames names;

extern "C" void on_signal(int sig)
{
    for (int i = 0; i < tolmarin::tmpslots; ++i)
        if (names.set[i])
            unlink(names.name[i]);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

} // namespace

int main(int argc, char** argv)
{
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        std::signal(sig, on_signal);
    // A write beyond the file size limit stops the run as the others do,
    // unless the caller has had it ignored: the write then fails and says so.
    if (std::signal(SIGXFSZ, on_signal) == SIG_IGN)
        std::signal(SIGXFSZ, SIG_IGN);
    return tolmarin::scan_main(argc, argv, names);
}
