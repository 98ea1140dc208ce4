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
#include <optional>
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
#define TOLMARIN_VERSION_MAJOR 6
#define TOLMARIN_VERSION_MINOR 0
#define TOLMARIN_VERSION_PATCH 0

namespace tolmarin {

// The library's version, "MAJOR.MINOR.PATCH": that of the libtolmarin.so a
// program runs with, where TOLMARIN_VERSION_* are the header's it was built
// with. Programs of one major version share the binary interface (docs/library.md,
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
    // Fitted windows with two neighbouring points more than the period
    // apart (tolmarin keeps them and warns), and the first one's centre.
    long long wide_gaps = 0;
    float first_wide_gap = 0.0f;
    float first_ill = 0.0f;  // the centre of the first of the ill windows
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
// (the progress counts both passes by the model of their work that
// tolmarin-scan's progress bars use) and each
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
// How the library's warnings name a setting: as tolmarin-scan's options
// ("--origin T0", "--max-gap") or as Python's keywords ("origin=T0",
// "max_gap").
enum class option_names { command, keyword };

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
    // How the significance's warnings name the settings they suggest
    // (tau, null): tolmarin-scan's options by default, or Python's keywords.
    option_names warning_names = option_names::command;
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
// Times given in double (Julian dates, say), each less origin when one is
// given, rounded once to single precision: the times of a series. When the
// rounding makes distinct neighbouring times equal or changes a spacing by
// more than 1% of itself, one warning is appended to d, naming the origin
// setting ("warning: NAME: single precision changes ..."; "warning: ..."
// when name is empty). Times written from a series shifted so are written
// as the float time plus the origin, worked in double.
TOLMARIN_API std::vector<float> single_times(const std::vector<double>& t,
                                             std::optional<double> origin, diagnostics& d,
                                             std::string_view name = {},
                                             option_names names = option_names::command);

// The warnings the programs give for what a sweep or a scan found, in their
// words ("warning: ..."), with settings named as names says; name, when not
// empty, is the record's name (tolmarin's result file for a sweep; put after
// "warning: " for a scan). sweep_warnings: a sweep without a row, rows from
// windows across gaps wider than the period, rows beyond the sine's
// argument limit. scan_warnings, from each period's counts in grid order:
// periods without a fitted row (or none with a window), rows beyond the
// limit.
TOLMARIN_API std::vector<std::string> sweep_warnings(const series& s, const settings& c,
                                                     const sweep_result& r,
                                                     std::string_view name = {},
                                                     option_names names = option_names::command);
struct period_counts {
    float period = 0.0f;
    long long windows = 0, fitted = 0, nyquist = 0, gap = 0, limit = 0;
    long long conditioning = 0;  // skipped by the sampling test
};
TOLMARIN_API std::vector<std::string> scan_warnings(const series& s, const scan_settings& c,
                                                    const std::vector<period_counts>& per,
                                                    std::string_view name = {},
                                                    option_names names = option_names::command);

// The scan's period grids, exactly as tolmarin-scan makes them: count
// periods from min to max, even in log period or in period. Throws error
// when they make no grid.
TOLMARIN_API std::vector<float> log_grid(float min, float max, int count);
TOLMARIN_API std::vector<float> linear_grid(float min, float max, int count);

// ---------------------------------------------------------------------------
// Two series, each on its own times: coherence and phase difference over
// time and period (tolmarin-cross). At each evaluation time tc of a grid
// over the two series' overlap and each period P, each series is fitted over
// its own points with |t - tc| <= wfac P / 2 (the taper laid over that whole
// width, centred on tc); a window that would reach past either end of its
// series is not fitted, and the times where one would have no cell. Each
// fit gives Z = b + i a (R sin(2 pi t / P + phi) has Z = R e^(i phi)); the
// cross product Z_A conj(Z_B) and the powers, summed over the tested cells
// whose times lie within smooth P / 2 of tc, give the coherence in [0, 1]
// and the phase difference phi_A - phi_B in degrees, in (-180, 180]
// (positive: A leads, B follows it later in time). Swapping the series
// gives the same coherence bits and exactly negated phase differences and
// lags. Worked in double.
struct cross_settings {
    float wfac = 3.0f;
    taper shape = taper::hann;
    fit_method fit = fit_method::weighted;
    double max_gap = 1.0;       // in periods; infinity: no gap test
    double time_step = 0.0;     // the grid's step; 0: the larger median spacing
    double smooth = 0.0;        // the box in periods; 0: wfac
    int threads = 0;            // 0: every core
    // The test against red noise: K pairs of surrogates (0: none), each
    // series its own AR(1) on its own times with its own persistence time
    // (0: estimated by least squares, Mudelsee 2002), independent of the
    // other's; the series of lower digest takes the seed, the other seed +
    // 2^31, so that swapping the series swaps their surrogates too.
    int surrogates = 0;
    std::uint32_t seed = 1;
    double tau_a = 0.0;
    double tau_b = 0.0;
    std::vector<double> levels{0.95};  // phase_ci is at the first
    // The sampling test of each window, as scan_settings' (default 0.05,
    // tolmarin-scan's; 0 keeps every window): a cell is tested when both
    // windows pass it (skip_reason::conditioning otherwise).
    double min_conditioning = ill_conditioning;
    // Each series' null (its surrogates rescaled to its standard deviation,
    // its tau bounded by its span and corrected for its bias when
    // estimated), and what is removed from each series' values before
    // everything else, as in a scan.
    null_kind null = null_kind::ar1;
    detrend_method detrend = detrend_method::none;
};

// One period's cells, in time order. A cell is tested when both windows
// pass their tests; an untested cell has NaN in coherence, phase_diff, lag,
// phase_ci, coherence_p and its thresholds (amplitude and phase of a series
// are there wherever that series' window passes).
struct cross_period {
    float period = 0.0f;
    std::vector<double> time;
    std::vector<unsigned char> tested;
    std::vector<double> coherence, phase_diff, lag;
    // The interval's half-width in degrees at the first level L:
    // arcsin(t sqrt((1 - c) / ((nu - 2) c))), t Student's quantile
    // (1 + L) / 2 with nu - 2 degrees of freedom, nu = 2 neff, neff the
    // effective number of independent windows in the box, c the coherence
    // with its first-order bias removed, (neff coherence - 1) / (neff - 1)
    // (Koopmans 1974; Percival and Walden 1993); 180 when it bounds nothing.
    std::vector<double> phase_ci;
    std::vector<double> amplitude_a, phase_a, amplitude_b, phase_b;
    std::vector<skip_reason> skipped_a, skipped_b;
    // With surrogates: (1 + #{pairs with coherence >= the data's}) / (K + 1),
    // and threshold[k * levels + l], the pairs' coherence of rank
    // ceil(L (K + 1)).
    std::vector<double> coherence_p, threshold;
    long long tested_cells = 0;
    // Over the tested cells: the mean coherence, the circular mean phase
    // difference and its lag, with surrogates the mean's p-value and its
    // thresholds (the same over each pair's mean coherence); NaN when no
    // cell is tested.
    double mean_coherence = std::numeric_limits<double>::quiet_NaN();
    double mean_phase_diff = std::numeric_limits<double>::quiet_NaN();
    double mean_lag = std::numeric_limits<double>::quiet_NaN();
    double mean_coherence_p = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> mean_threshold;
};

// What a cross analysis found before its periods: the grid, or why none.
struct cross_summary {
    bool overlap = false;        // the series overlap (each with two points)
    double overlap_start = 0.0, overlap_end = 0.0;
    double time_start = 0.0, time_step = 0.0;
    long long times = 0;         // the grid's evaluation times
    double tau_a = 0.0, tau_b = 0.0;  // with surrogates: the persistence times used
    bool tau_a_estimated = false, tau_b_estimated = false;
    std::uint32_t seed_a = 0, seed_b = 0;
    long long cells = 0, tested_cells = 0;  // over every period
    // With surrogates, the test's warnings in tolmarin-cross's words
    // ("warning: series A: ..."): a series' estimate of tau at its bound,
    // heavy-tailed innovations under the AR(1) null, levels that K pairs
    // cannot serve.
    std::vector<std::string> warnings;
};

// The analysis of a and b (each strictly increasing in time, as check_axis
// leaves them) over periods: on_period once per period in order, on one
// thread at a time; on_progress with the fraction done after each period.
// An exception thrown by a callback stops it and comes out of cross. Throws
// error for bad settings or series.
TOLMARIN_API cross_summary cross(const series& a, const series& b,
                                 const std::vector<float>& periods, const cross_settings& c,
                                 const std::function<void(const cross_period&)>& on_period,
                                 const std::function<void(double)>& on_progress = {});

} // namespace tolmarin
