// The significance of a scan's windows against red noise, kept for the
// whole grid in a few numbers per window so that the table's rows can be
// written afterwards exactly as without it: each window's p-value and
// level thresholds, each period's global thresholds, and whether a window
// lies above them. The numbers are the significance engine's, in double.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "analysis/sweep.h"
#include "series/series.h"

namespace tolmarin {

// Most levels of one test.
constexpr int maxlevels = 16;

// The seed of the surrogates when none is given.
constexpr std::uint32_t default_seed = 1;

// What is asked of the significance: K surrogates (0: none), their seed,
// their persistence time (NaN: estimated from the series) and the levels.
struct sigopts {
    int surrogates = 0;
    std::uint32_t seed = default_seed;
    double tau = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> levels{0.95};
};

// One period: per window k and level l (index k * levels + l). A window the
// engine does not test (skipped, or functionals not finite) has NaN in
// p_value and its thresholds and 0 in above.
struct sigperiod {
    std::vector<float> time;  // each window's centre, as in the table
    std::vector<double> p_value;
    std::vector<double> threshold;
    std::vector<unsigned char> above;  // the data's amplitude above global[l]
    std::vector<double> global;        // per level
    // The map-wide test: per window and level, the window's normalised
    // amplitude (the engine's: its amplitude over the mean amplitude of the
    // data and its surrogates there) above the map's threshold of the level.
    std::vector<unsigned char> above_map;
    // Per level: the threshold of the period's mean amplitude over its
    // tested windows, from the surrogates' means over the same windows.
    std::vector<double> mean_threshold;
    double mean_amp = std::numeric_limits<double>::quiet_NaN(); // the engine's own mean
};

struct sigmap {
    int surrogates = 0;
    std::uint32_t seed = default_seed;
    double tau = 0.0;
    bool estimated = false;  // tau estimated from the series, not given
    std::vector<double> levels;
    std::vector<sigperiod> per;  // in grid order
    // Per level: the map-wide threshold of the normalised amplitudes, the
    // rank threshold_rank of the K surrogates' largest normalised amplitude
    // over every tested window of every period (NaN when none is tested).
    std::vector<double> map_threshold;
};

// Whether a window of p-value p is significant at level L: p <= 1 - L,
// where p = (1 + count) / (K + 1) meant to equal 1 - L is not lost to the
// rounding of either.
inline bool significant(double p, double level)
{
    return p <= (1.0 - level) * (1.0 + 1e-9);
}

// The persistence time: o.tau when given, else the estimate of the series.
double tau_of(const series& s, const sigopts& o, bool& estimated);

// The line that states tau, how it was found and what that estimate's bias
// is on a series of this many points, without the program's name.
std::string tau_line(const series& s, const sigmap& m);

// The significance of every period of the grid for the series s with the
// scan's windows and fit, on threads threads, tau already resolved (tau_of);
// done, when given, is told the index of each period as it is kept, in
// grid order.
void run_significance(const series& s, const std::vector<float>& periods, float wfac, int iwin,
                      const fitopts& fit, int threads, const sigopts& o, double tau,
                      bool estimated, sigmap& out,
                      const std::function<void(std::size_t)>& done = {});

} // namespace tolmarin
