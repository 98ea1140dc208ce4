// The significance of a scan's windows against red noise, kept for the
// whole grid in a few numbers per window so that the table's rows can be
// written once the map-wide test is known, exactly as without it: each
// window's p-value and level thresholds, each period's global thresholds,
// and whether a window lies above them. The numbers are the significance
// engine's, in double. The windows themselves are kept too: the engine fits
// them for its tests as the sweep does, and the rows are those fits, not
// another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "analysis/sweep.h"
#include "series/series.h"
#include "signif/surrogate.h"

namespace tolmarin {

// Most levels of one test.
constexpr int maxlevels = 16;

// The seed of the surrogates when none is given.
constexpr std::uint32_t default_seed = 1;

// What is asked of the significance is the public header's
// significance_settings, the programs' and the library's alike: K
// surrogates (0: none), their seed, their persistence time (0: estimated
// from the series), the levels and the null.

// One period: per window k and level l (index k * levels + l). A window the
// engine does not test (skipped, or functionals not finite) has NaN in
// p_value and its thresholds and 0 in above.
// A window of the sweep as a period's significance keeps it for the rows,
// packed: its centre is the period's time of it, and its flags and reason
// share a byte.
struct keptwindow {
    float amp = 0.0f, phase = 0.0f, harm = 0.0f, step = 0.0f, gap = 0.0f, cond = 0.0f;
    unsigned char flags = 0;  // fitted, beyond_limit, ill, and why (skip) above them
};

struct sigperiod {
    std::vector<float> time;  // each window's centre, as in the table
    // Every window as the engine's sweep fitted it for its tests (fit_windows
    // on the scan's plan), phases not unwrapped: the rows' windows, until the
    // table takes them (take_windows).
    std::vector<keptwindow> win;
    std::vector<double> p_value;
    std::vector<double> threshold;
    std::vector<unsigned char> above;  // the data's amplitude above global[l]
    std::vector<double> global;        // per level
    // The map-wide test: per window and level, the window's amplitude
    // above the period's map_threshold (run_significance says how it is
    // formed).
    std::vector<unsigned char> above_map;
    // Per level: the threshold of the period's mean amplitude over its
    // tested windows, from the surrogates' means over the same windows.
    std::vector<double> mean_threshold;
    double mean_amp = std::numeric_limits<double>::quiet_NaN(); // the engine's own mean
    // Per level: the map-wide threshold of the period's amplitudes (NaN
    // when no window of the period is tested, infinity when none can pass).
    std::vector<double> map_threshold;
};

struct sigmap {
    int surrogates = 0;
    std::uint32_t seed = default_seed;
    double tau = 0.0;
    bool estimated = false;  // tau estimated from the series, not given
    std::vector<double> levels;
    std::vector<sigperiod> per;  // in grid order
    null_kind null = null_kind::ar1;
    tau_estimate est;         // when estimated: the raw estimate, its bound, the correction
    kurtosis_test kurtosis;   // of the data's innovations under tau
};

// Whether a window of p-value p is significant at level L: p <= 1 - L,
// where p = (1 + count) / (K + 1) meant to equal 1 - L is not lost to the
// rounding of either.
inline bool significant(double p, double level)
{
    return p <= (1.0 - level) * (1.0 + 1e-9);
}

// About how many bytes the significance of a grid of nperiods periods
// takes on a series of n points with K surrogates, nlevels levels and
// threads threads: the surrogates' columns (4 bytes a point each), every
// thread's working columns, the few periods in flight and the numbers kept
// per window (its window record among them). Reckoned before anything is
// allocated, so that a run too
// large for the machine is refused with a figure rather than ending out of
// memory halfway.
double signif_bytes(std::size_t n, int K, std::size_t nperiods, int threads,
                    std::size_t nlevels);

// The bytes this process may still take: the smaller of what its
// address-space limit (RLIMIT_AS) leaves beside what it holds already and
// the machine's memory; infinity when neither is known.
double memory_limit();

// "" when bytes fit in limit, else the reason to refuse the run: "the
// significance needs about 10.2 GB of memory (100000 surrogates of 25000
// points), more than the 8.4 GB this process may have (...)".
std::string memory_refusal(double bytes, double limit, int K, std::size_t n);

// The persistence time: o.tau when given (positive), else the estimate of the series
// bounded and corrected (correct_tau).
double tau_of(const series& s, const significance_settings& o, bool& estimated);

// The test's settings and persistence time into m (its periods left
// empty): o's surrogates, seed, levels and null, tau given or estimated
// (correct_tau on threads threads) and the kurtosis of the data's
// innovations under it.
void resolve_tau(const series& s, const significance_settings& o, int threads, sigmap& m);

// The test's warnings, each a line "warning: ..." without the program's
// name: the raw estimate of tau at its bound, heavy-tailed innovations
// under the normal null, and levels that the surrogates cannot serve. The
// settings they suggest are named as the program's options (--tau) or, with
// keywords, as Python's (tau=).
std::vector<std::string> sig_warnings(const sigmap& m, bool keywords = false);

// The windows of period i as the sweep gave them, out of m into w; m keeps
// only their times.
void take_windows(sigmap& m, std::size_t i, std::vector<window>& w);

// The smallest count of surrogates whose threshold at level L is finite.
int surrogates_for(double level);

// The line that states the surrogates, their seed and the tau used first,
// then how it was found (given, or the raw estimate, its bound and its
// correction), without the program's name.
std::string tau_line(const series& s, const sigmap& m);

// The significance of every period of the grid for the series s with the
// scan's windows and fit, on threads threads, tau already resolved (tau_of,
// resolve_tau), the surrogates of the null o.null;
// done, when given, is told the index of each period as it is kept, in
// grid order.
//
// The map-wide test is Westfall and Young's min-P over the periods and two
// statistics of each, the largest amplitude over its windows and the mean
// amplitude over them: at level L a window is above_map when it is above
// its period's global threshold and either its amplitude or its period's
// mean amplitude has a global p-value at most the level j / (K + 1) whose
// smallest p-value over the map pure red noise reaches in a share at most
// 1 - L of maps, j taken from the same smallest p-values of the K
// surrogates, each ranked among the other surrogates and the data. Kept for
// it per period: each window's count, the mean's count and the few largest
// of the surrogates' maxima; per surrogate its smallest count.
void run_significance(const series& s, const std::vector<float>& periods, const windowing& win,
                      int threads, const significance_settings& o, double tau, bool estimated,
                      sigmap& out, const std::function<void(std::size_t)>& done = {});

} // namespace tolmarin
