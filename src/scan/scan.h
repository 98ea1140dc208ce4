// tolmarin-scan: the program, from its command line to NAME.tsv and NAME.plt.
#pragma once

// Runs the period scan with its command line; returns the exit status:
// 0 completed cleanly, 1 no result (bad usage, an unreadable or unusable
// series, an output that cannot be written), 2 completed with warnings.
int scan_main(int argc, const char* const* argv);
