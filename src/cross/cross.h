// tolmarin-cross: the program, from its command line to NAME.tsv,
// NAME.periods.tsv and NAME.plt.
#pragma once

#include "shared/tmpnames.h"

namespace tolmarin {

// Runs the cross analysis with its command line, recording its temporary
// files in names (the scan's record of them); returns the exit status: 0
// completed cleanly, 1 no result (bad usage, an unreadable or unusable
// series, an output that cannot be written), 2 completed with warnings.
int cross_main(int argc, const char* const* argv, tmpnames& names);

} // namespace tolmarin
