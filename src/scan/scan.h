// tolmarin-scan: the program, from its command line to NAME.tsv,
// NAME.periods.tsv and NAME.plt.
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

// Runs the period scan with its command line, recording its temporary files
// in names; returns the exit status: 0 completed cleanly, 1 no result (bad
// usage, an unreadable or unusable series, an output that cannot be
// written), 2 completed with warnings.
int scan_main(int argc, const char* const* argv, tmpnames& names);

} // namespace tolmarin
