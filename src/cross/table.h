// The tables of tolmarin-cross: tab-separated text with a header line, LF
// line ends, numbers as the shortest text that reads back as the same
// single-precision value (the scan's add_tsvnum, its spellings of NaN and
// the infinities), so that the two programs' tables read alike.
#pragma once

#include <string>
#include <vector>

#include "coherence/coherence.h"

namespace tolmarin {

// The header lines, with their LF; the significance columns only with
// surrogates.
std::string cross_header(const std::vector<double>& levels, bool signif);
std::string cross_periods_header(const std::vector<double>& levels, bool signif);

// The rows of one period's cells into out: period, time, coherence,
// phase_diff, lag, phase_ci, amplitude_a, phase_a, skipped_a, amplitude_b,
// phase_b, skipped_b, then coherence_p and the thresholds per level. With
// an origin (--origin), each time is the grid's time plus *origin in
// double, written as the shortest text that reads back as the same double;
// without, the grid's time rounded to single precision as every number.
// The cells from .. to-1 only (to < 0: to the last), so that a period's
// rows can be written a stretch at a time.
void add_cross_rows(std::string& out, const crossperiod& r, const crossgrid& g,
                    std::size_t nlevels, bool signif, const double* origin = nullptr,
                    int from = 0, int to = -1);

// The period's row of NAME.periods.tsv.
void add_cross_period(std::string& out, const crossperiod& r, std::size_t nlevels, bool signif);

} // namespace tolmarin
