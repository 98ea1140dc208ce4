// tolmarin: the sliding-window harmonic fit of unevenly spaced time series,
// as a library. Numbers in, records out: nothing here prints, opens a file
// or ends the program. Every real of the method is single precision; the
// weighted fit works in double and rounds its results once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#if defined(_WIN32)
#define TOLMARIN_API
#else
#define TOLMARIN_API __attribute__((visibility("default")))
#endif

// The version of this header; tolmarin::version() gives the library's that
// a program runs with. The build reads its version from these three lines.
#define TOLMARIN_VERSION_MAJOR 5
#define TOLMARIN_VERSION_MINOR 3
#define TOLMARIN_VERSION_PATCH 0

namespace tolmarin {

// The library's version, "MAJOR.MINOR.PATCH": that of the libtolmarin.so a
// program runs with, where TOLMARIN_VERSION_* are the header's it was built
// with. Programs of one major version share the binary interface (README,
// "The library's version and binary interface").
TOLMARIN_API const char* version();

// The limits the calls enforce (a value beyond them is an error): periods in
// a grid, threads of a scan, surrogates and levels of the significance.
constexpr int max_periods = 100000;
constexpr int max_threads = 1024;
constexpr int max_surrogates = 100000;
constexpr int max_levels = 16;

// The taper multiplied into a window's values (tolmarin's iwin 0 to 4).
enum class taper { rect = 0, parabolic = 1, hann = 2, triangle = 3, three_term = 4 };

// The fit in each window: tolmarin's (the taper multiplied into the
// mean-removed values, then an unweighted least-squares fit; amplitude
// |c0| + R), or weighted least squares with the taper's weights (amplitude R).
enum class fit_method { tolmarin, weighted };

// Why a window gave no fit.
enum class skip_reason { none, nyquist, gap, conditioning };

// A time series: times t[i] and values x[i], as many as fit in memory (the
// two of equal length). Beyond 2^24 points the times of a series that starts
// near zero in steps of one no longer hold every step in single precision.
struct series {
    std::vector<float> t;
    std::vector<float> x;
};

// The settings of one sweep. The defaults are tolmarin's: a window of
// three periods, the raised cosine, phases unwrapped, tolmarin's fit, and
// every window kept that the local Nyquist test keeps (max_gap infinite).
// The Python package's sweep() has the same defaults.
struct settings {
    float period = 0.0f;     // filtper, in the series' time unit
    float wfac = 3.0f;       // window width in periods
    taper shape = taper::hann;
    bool unwrap = true;      // unwrap phase jumps of more than half a turn
    fit_method fit = fit_method::tolmarin;
    // Windows whose largest spacing between neighbouring points exceeds
    // max_gap periods are skipped (skip_reason::gap); infinity keeps every
    // window that tolmarin keeps.
    double max_gap = std::numeric_limits<double>::infinity();
    // The sampling test, after the Nyquist and gap tests: a window whose
    // conditioning q = 2 min(d1, d2) / m (window_result::conditioning) is
    // below min_conditioning is skipped (skip_reason::conditioning); 0 keeps
    // every window, as tolmarin does.
    double min_conditioning = 0.0;
};

// The conditioning below which tolmarin warns of a row and scan skips its
// window by default: 40 min(d1, d2) < m for tolmarin's fit, exactly.
inline constexpr double ill_conditioning = 0.05;

// One window of a sweep.
struct window_result {
    float time = 0.0f;       // centre: midway between its first and closing point
    float amplitude = 0.0f;  // NaN when skipped
    float phase = 0.0f;      // degrees, of amplitude * sin(2 pi t / period + phase)
    float signal = 0.0f;     // amplitude * sin(2 pi time / period + phase)
    float harmonic = 0.0f;   // R = sqrt(a^2 + b^2); NaN when skipped
    float max_gap = 0.0f;    // largest spacing of neighbouring points, in periods
    skip_reason skipped = skip_reason::none;
    bool limit = false;      // a sine or cosine argument reached 823,000 radians
    // The sampling test: q = 2 min(d1, d2) / m of the fit's orthogonalisation
    // (for the weighted fit the same from its weighted sums, the weights
    // normalised to add up to m): near 1 for points spread over the cycle,
    // near 0 for points on too few of its phases. NaN for a window skipped
    // by the Nyquist or gap test, and where a sine or cosine is not a number.
    float conditioning = std::numeric_limits<float>::quiet_NaN();
};

// A period's test against red noise (scan with significance.surrogates > 0):
// an AR(1) process on the series' own times with the series' standard
// deviation and persistence time tau, K surrogates of it, each through the
// same windows, tests, taper and fit as the data. Worked in double: the
// p-values compare the significance engine's double amplitudes of the data
// and the surrogates, not the single-precision amplitudes of the windows.
struct significance_result {
    int surrogates = 0;            // K; 0 when not asked for (the vectors empty)
    std::uint32_t seed = 0;
    double tau = 0.0;              // the persistence time used
    bool tau_estimated = false;    // estimated from the series, not given
    std::vector<double> levels;
    // One per window, in the order of windows: (1 + #{surrogates whose
    // amplitude is at least the data's}) / (K + 1); NaN for a window not
    // tested (skipped, or whose fit is not finite).
    std::vector<double> p_value;
    // threshold[k * levels.size() + l]: the surrogates' amplitude of rank
    // ceil(L (K + 1)) from the smallest at window k for level L = levels[l]
    // (infinity when that rank exceeds K); NaN for a window not tested.
    std::vector<double> threshold;
    // above_global[k * levels.size() + l]: the data's amplitude at window k
    // exceeds global_threshold[l].
    std::vector<unsigned char> above_global;
    // Per level: the same rank over the K surrogates' largest amplitudes of
    // the period; NaN when no window is tested.
    std::vector<double> global_threshold;
    // The test's warnings, the same in every period's result, each a line
    // "warning: ..." as tolmarin-scan writes it after its name: the raw
    // estimate of tau at its bound (the record's span), heavy-tailed
    // innovations under the normal null, levels too high for K surrogates.
    std::vector<std::string> warnings;
    double tau_raw = 0.0;          // when estimated: the least-squares estimate, before
                                   // its bound and the correction of its bias
    // The map-wide test (min-P over the grid's periods and, per period,
    // its largest and its mean amplitude over the tested windows, ranked
    // among the surrogates'): map_threshold[l], the period's amplitude
    // threshold: its global_threshold[l] when the period's mean amplitude
    // passes the map-wide level, else the larger of that and the
    // surrogates' period maximum of the map-wide rank (infinity when none
    // can pass; NaN when no window of the period is tested);
    // above_map[k * levels.size() + l]: the data's amplitude at window k
    // exceeds map_threshold[l]. Pure red noise exceeds it anywhere on the
    // map in at most about a share 1 - L of maps.
    std::vector<unsigned char> above_map;
    std::vector<double> map_threshold;
    // Per level: the same rank over the K surrogates' mean amplitudes over
    // the period's tested windows, the threshold of the period's mean
    // amplitude; NaN when no window is tested.
    std::vector<double> mean_threshold;
};

// Every window of one period, in time order.
struct sweep_result {
    float period = 0.0f;
    std::vector<window_result> windows;
    long long fitted = 0;
    long long nyquist = 0;   // skipped by the local Nyquist test
    long long gap = 0;       // skipped by the gap test
    long long limit = 0;     // fitted windows with limit set
    significance_result significance;  // filled by scan when asked for
    long long conditioning = 0;  // skipped by the sampling test
    // Fitted windows whose conditioning is below ill_conditioning, which
    // tolmarin warns of (sweep, with the diagnostics, warns of them too).
    long long ill = 0;
};

// What the reader reports; the caller decides where it goes.
struct diagnostics {
    std::vector<std::string> warnings;  // one line each, "warning: NAME: ..."
    // Pairs whose time or value is not a finite number as read, and the
    // line (from 1) of the first of them; 0 when there is none.
    long long missing = 0;
    long long first_missing_line = 0;
};

// An input/output failure or bad settings, with its message.
class TOLMARIN_API error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a series from the text of a series file: optional '#' lines at the
// top, then one time and one value per line (free format, as tolmarin reads
// it). Pairs with a time or value that is not a finite number are kept
// (tolmarin's rule) or, with drop_missing, removed as missing values; either
// way they are counted in d with one warning. The counts in d are this
// text's; its warnings are appended to those d holds. name stands for the
// text in the warnings.
TOLMARIN_API series parse_series(std::string_view text, diagnostics& d,
                                 bool drop_missing = false,
                                 std::string_view name = "series");

// The time-axis check: a descending axis is a result (the series is left as
// it is), equal times are merged into their first point (values averaged).
struct axis_result {
    std::vector<float> descents;   // the time before each drop; empty when ascending
    std::vector<float> merged;     // the time of each merged run
};
TOLMARIN_API axis_result check_axis(series& s);

// The sweep of one period over s (strictly increasing times, as check_axis
// leaves them): exactly tolmarin's rows for filtper = c.period (with the
// default max_gap and min_conditioning, which keep them all). Throws error
// for settings that give no sweep (a period or wfac that is not a positive
// finite number, a taper outside the enumeration, a negative or NaN max_gap,
// a min_conditioning outside 0 to 1) or a series whose t and x differ in
// length.
TOLMARIN_API sweep_result sweep(const series& s, const settings& c);

// The sweep of times t and values x that the caller holds in arrays of its
// own (copied once into a series; they must be of equal length).
TOLMARIN_API sweep_result sweep(std::span<const float> t, std::span<const float> x,
                                const settings& c);

// The same, with tolmarin's warning of the rows whose windows fail the
// sampling test (sweep_result::ill), in its words, appended to
// d.warnings.
TOLMARIN_API sweep_result sweep(const series& s, const settings& c, diagnostics& d);

// A scan: the sweep of every period of a grid, on threads. on_period is
// called once per period in grid order, never from two threads at once;
// on_progress, from the same thread, with the fraction of the work done
// after each period. threads 0: every core. An exception thrown by a
// callback stops the scan and comes out of scan. With significance
// surrogates above 0, the significance of the whole grid is computed first
// (the progress then counts it as the first half of the work) and each
// sweep_result carries its period's; the windows stay exactly as without.
// A significance that would need more memory than the process may have
// (the smaller of its address-space limit and the machine's memory) is
// refused with an error naming the estimate and the limit, before anything
// is allocated.
// What a scan tests against red noise: surrogates K (0: no test; 1,000
// recommended; at most max_surrogates), their seed (Philox4x32-10 keyed by the
// seed and the surrogate's number), tau (0: estimated from the series by
// least squares, Mudelsee 2002, at most the record's span and corrected for
// its bias on the series' times; else a positive persistence time), the
// levels of the thresholds (1 to max_levels, each in (0, 1)) and the null:
// AR(1) with normal innovations, or driven by the data's own innovations
// drawn with replacement (bootstrap). Each surrogate is rescaled to the
// data's standard deviation. The defaults are tolmarin-scan's: no test,
// seed 1, tau estimated, the level 0.95, the AR(1) null.
enum class null_kind { ar1, bootstrap };
struct significance_settings {
    int surrogates = 0;
    std::uint32_t seed = 1;
    double tau = 0.0;
    std::vector<double> levels{0.95};
    null_kind null = null_kind::ar1;
};

// What is removed from the values before a scan: nothing, or their
// least-squares line over the series' times (in double), before the scan,
// the estimate of tau and the surrogates.
enum class detrend_method { none, linear };

// The settings of a scan, as those of a sweep but for the period, which
// the grid gives. The defaults are tolmarin-scan's, and the Python package's
// scan() has them too: those of settings, but windows that hold a spacing
// of more than one period are skipped (max_gap 1, skip_reason::gap), and
// every core works (threads 0).
struct scan_settings {
    float wfac = 3.0f;
    taper shape = taper::hann;
    bool unwrap = true;
    fit_method fit = fit_method::tolmarin;
    double max_gap = 1.0;
    int threads = 0;
    significance_settings significance;
    // As in settings, but by default tolmarin-scan's: windows with a
    // conditioning below 0.05 are skipped, by the significance too.
    double min_conditioning = ill_conditioning;
    detrend_method detrend = detrend_method::none;
};
TOLMARIN_API void scan(const series& s, const std::vector<float>& periods,
                       const scan_settings& c,
                       const std::function<void(const sweep_result&)>& on_period,
                       const std::function<void(double)>& on_progress = {});

// The scan of times t, values x and periods that the caller holds in arrays
// of its own (t and x copied once into a series).
TOLMARIN_API void scan(std::span<const float> t, std::span<const float> x,
                       std::span<const float> periods, const scan_settings& c,
                       const std::function<void(const sweep_result&)>& on_period,
                       const std::function<void(double)>& on_progress = {});

// The scan's period grids, exactly as tolmarin-scan makes them: count
// periods from min to max, even in log period or in period. Throws error
// when they make no grid.
TOLMARIN_API std::vector<float> log_grid(float min, float max, int count);
TOLMARIN_API std::vector<float> linear_grid(float min, float max, int count);

} // namespace tolmarin
