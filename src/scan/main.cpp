// tolmarin-scan: maps amplitude and phase of an unevenly spaced time series
// over a grid of periods, on every core (see scan/options.h). Here, outside
// the core library, lives the program's one piece of static state.
#include <csignal>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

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
    // Blocks of a megabyte or more (a period's plan and its working arrays
    // on a long series) are mapped and given back whole. By default the
    // allocator raises that bound to the largest block freed so far, and
    // past it each of the scan's threads keeps the blocks it freed in an
    // arena of its own: on a million points, twice the memory the scan holds.
    // Fixing the bound fixes the trim of the heap's free top too, which
    // stays at twice it, as the allocator's own rule would have it.
    // (The GNU C library's allocator; others keep their own rules.)
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 2 << 20);
#endif
    tolmarin::catch_stops(on_signal);
    return tolmarin::scan_main(argc, argv, names);
}
