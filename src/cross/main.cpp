// tolmarin-cross: maps coherence and phase difference of two unevenly
// spaced time series over time and period, on every core (see
// cross/options.h). Here, outside the core library, lives the program's one
// piece of static state: the temporary files' names for the signal handler.
#include <csignal>
#include <initializer_list>

#include <unistd.h>

#include "cross/cross.h"

namespace {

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
    return tolmarin::cross_main(argc, argv, names);
}
