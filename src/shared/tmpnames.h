// The result files' temporary names, as a signal handler of tolmarin-scan
// or tolmarin-cross sees them.
#pragma once

#include <csignal>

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

} // namespace tolmarin
