// tolmarin-cross: maps coherence and phase difference of two unevenly
// spaced time series over time and period, on every core (see
// cross/options.h). Here, outside the core library, lives the program's one
// piece of static state: the temporary files' names for the signal handler.
#include <csignal>

#include "cross/cross.h"

namespace {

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
    return tolmarin::cross_main(argc, argv, names);
}
