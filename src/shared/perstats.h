// What NAME.periods.tsv says about each period of a scan, the colour scale
// of the amplitude map, and the periods that gave no fitted row.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/sweep.h"

namespace tolmarin {

// One period's windows: how many, how many were fitted and skipped by each
// test, and the mean, median and largest amplitude and harmonic amplitude
// over its fitted windows whose value is a finite number (NaN when there is
// none). Sums and the middle of an even count are formed in double from the
// float values in window order and rounded once.
struct periodstats {
    float period = 0.0f;
    long long windows = 0;
    long long fitted = 0;
    long long nyquist = 0;  // skipped by the local Nyquist test
    long long gap = 0;      // skipped by the gap test
    float amp_mean = 0.0f, amp_median = 0.0f, amp_max = 0.0f;
    float harm_mean = 0.0f, harm_median = 0.0f, harm_max = 0.0f;
    long long conditioning = 0;  // skipped by the sampling test
};

// The statistics of the n windows w of period per; scratch is working room
// (its contents are lost).
periodstats period_stats(float per, const window* w, int n, std::vector<float>& scratch);

// The header line of NAME.periods.tsv, with its LF.
constexpr std::string_view periods_header =
    "period\twindows\tfitted\tskipped_nyquist\tskipped_gap\tamplitude_mean\tamplitude_median\t"
    "amplitude_max\tharmonic_mean\tharmonic_median\tharmonic_max\n";

// The column that ends every line of NAME.periods.tsv, after the global
// thresholds when there are any, with its tab.
constexpr std::string_view periods_cond_header = "\tskipped_conditioning";

// Appends the line of one period, without its last column.
void add_periodsrow(std::string& out, const periodstats& p);

// Appends the last column of a period's line (a tab, then p.conditioning).
void add_periodscond(std::string& out, const periodstats& p);

// A count of amplitudes by their float bit pattern: the sign bit clear and
// the top 15 remaining bits (exponent and 7 bits of the significand) pick
// the bin, so a bin is at most 1/128 of its values wide and the count is
// the same whatever the order in which the values come. Non-finite and
// negative values are left out.
struct amphist {
    std::vector<std::uint64_t> bins = std::vector<std::uint64_t>(std::size_t(1) << 15, 0);
    std::uint64_t n = 0;
};

void add_amp(amphist& h, float v);

// The upper edge of the bin that holds the value of rank ceil(q n) (from 1)
// of the counted values, 0 < q <= 1: within 1/128 above the q-quantile.
// NaN when nothing was counted.
float amp_quantile(const amphist& h, double q);

// The warnings for periods without a fitted row, one line for each reason
// (no window; every window skipped by the Nyquist test, by the gap test, by
// both, by the sampling test, or by it and another), each naming the
// periods; empty when every period has a fitted row.
// keywords names the tests' settings as Python does (max_gap).
std::vector<std::string> norow_warnings(const std::vector<periodstats>& per,
                                        bool keywords = false);

// Every warning of a scan's periods, as tolmarin-scan gives them after its
// tables: when no period has a window, one line saying that the series of
// npoints is too short; else norow_warnings; then the warning for big rows
// beyond the sine's argument limit, when there are any.
std::vector<std::string> period_warnings(const std::vector<periodstats>& per, int npoints,
                                         long long big, bool keywords = false);

} // namespace tolmarin
