// The result files' temporary names, as a signal handler of tolmarin-scan
// or tolmarin-cross sees them.
#pragma once

#include <csignal>
#include <initializer_list>

#include <unistd.h>

namespace tolmarin {

// The names of the run's temporary files, for a signal handler that removes
// them when a signal stops the run before they are renamed. A name counts
// only while its flag is set, so that the handler never sees one half
// copied; the scan sets and clears them, the handler only reads them.
constexpr int tmpslots = 3;  // the two tables and the plot script
struct tmpnames {
    char name[tmpslots][4096] = {};
    volatile std::sig_atomic_t set[tmpslots] = {};
};

// For a program's signal handler: removes the temporary files whose flags
// are set (unlink is safe in a handler).
inline void remove_temporaries(const tmpnames& names)
{
    for (int i = 0; i < tmpslots; ++i)
        if (names.set[i])
            unlink(names.name[i]);
}

// Sets handler for the signals that stop a map program's run: interrupt,
// termination, hang-up, a broken pipe, and a write beyond the file size
// limit unless the caller has had that one ignored (the write then fails
// and says so).
inline void catch_stops(void (*handler)(int))
{
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        std::signal(sig, handler);
    if (std::signal(SIGXFSZ, handler) == SIG_IGN)
        std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace tolmarin
