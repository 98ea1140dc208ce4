// The text of tolmarin-scan --help.
#include <string>

#include "periods/limits.h"
#include "scan/options.h"
#include "signif/engine.h"

namespace tolmarin {

namespace {

// The usage lines and what the program does.
std::string help_usage()
{
    // The text is a raw string literal, so line breaks, indentation and quotes are printed exactly
    // as typed and nothing needs escaping. It starts straight after the opening bracket so that
    // the output doesn't begin with an empty line, and the empty line at its end sets it apart
    // from the option list. The one sequence the text can't hold is a closing bracket directly
    // followed by a double quote, which would end the literal early.
    return R"(Usage: tolmarin-scan SERIES --periods MIN:MAX [--count N | --step S] [--linear]
                     [--wfac W] [--taper 0-4|NAME] [--no-unwrap]
                     [--fit tolmarin|weighted] [--max-gap G]
                     [--min-conditioning Q] [--threads N]
                     [-o NAME] [--surrogates K [--seed S] [--tau T] [--level L]
                     [--null ar1|bootstrap]] [--surrogate-out K]
                     [--detrend none|linear] [--origin T0] [--time-unit U]
Maps amplitude and phase of an unevenly spaced time series over many periods:
for every period of the grid, the sliding-window sweep of tolmarin (same
window rule, local Nyquist test, taper, fit and phase unwrapping), on all
cores. Writes NAME.tsv (one row per window per period), NAME.periods.tsv
(one row per period) and NAME.plt (a gnuplot script that draws the maps
from them).

)";
}

// The options, one by one.
std::string help_options()
{
    // Defaults and bounds are typed here by hand, so a change to one in scanopts or in a take
    // function has to be repeated in this text. The compiler checks just two of them, the 100000
    // of --count and of --surrogates, through the static_assert below. The same goes for names: an
    // option added to longopts in options.cpp works without being listed here. The step example
    // reads as a ratio: with 1.05 the period after 100 is 105, while --linear with a step of 5
    // reaches 105 by adding.
    return R"(  SERIES              the series file, as tolmarin reads it: optional '#' lines
                      at the top, then one time and one value per line
  --periods MIN:MAX   periods from MIN to MAX, in the series' time unit
  --periods P1,P2,..  or just these periods (sorted, each once)
  --count N           N periods from MIN to MAX (default 100; 1 to 100000)
  --step S            or a step between neighbouring periods: a ratio above 1
                      on the log grid (1.05: each 5% longer), a difference with
                      --linear
  --linear            spacing even in period (default: even in log period)
  --wfac W            window width in periods (default 3)
  --taper T           0 rect, 1 parabolic, 2 hann (raised cosine, default),
                      3 triangle, 4 three-term (three-term cosine)
  --no-unwrap         keep phases within -180..180 degrees (default: unwrapped)
  --fit F             tolmarin (default): tolmarin's fit, the taper multiplied
                      into the values; weighted: least squares weighted by the
                      taper, amplitude sqrt(a^2 + b^2)
  --max-gap G         skip windows in which two neighbouring points lie more
                      than G periods apart (default 1; inf: only the local
                      Nyquist test skips, as in tolmarin)
  --min-conditioning Q
                      skip windows whose points fall on too few phases of the
                      period to settle the fit: those whose conditioning q
                      (2 min(d1, d2) / m, near 1 for points spread over the
                      cycle) is below Q (default 0.05; 0 keeps every window)
  --threads N         threads to use (default: the machine's cores)
  -o, --output NAME   write NAME.tsv, NAME.periods.tsv and NAME.plt (default:
                      the series file's name without folder and extension, in
                      this folder)
  --surrogates K      test every window against K red-noise (AR(1)) surrogates
                      on the series' own times (default 0: no test; 1000
                      recommended; at most 100000)
  --seed S            the surrogates' seed, 0 to 4294967295 (default 1)
  --tau T             the red noise's persistence time (default: estimated
                      from the series by least squares, its bias corrected,
                      at most the record's span)
  --level L           the level of the thresholds (default 0.95), or a list
                      such as 0.9,0.95,0.99 (each between 0 and 1)
  --null N            ar1 (default): normal innovations; bootstrap: the
                      data's own standardised innovations drawn with
                      replacement (for spiky or skewed series)
  --surrogate-out K   also write surrogate K as the series file
                      NAME.surrogateK.txt
  --detrend D         none (default) or linear: the least-squares line removed
                      from the values before the scan, the estimate of tau and
                      the surrogates
  --origin T0         subtract T0 from every time, read in double, before the
                      times are rounded to single precision, and add it back
                      to every time written (for times such as Julian dates,
                      whose steps single precision cannot hold)
  --time-unit U       the series' time unit (years, days, ka BP, ...), shown on
                      the plot's time and period axes
  -h, --help          show this text
  -V, --version       show the version

)";
}

// How the rows compare with tolmarin's, the tables' columns, the exit status.
std::string help_columns()
{
    // The column order given here is what readers of the tables count by. By this text, NAME.tsv
    // has nine columns up to skipped_by, so conditioning is column 10 without surrogates. With
    // them come p_value and three columns per level, which moves conditioning to column 14 for one
    // level and to column 20 for three. In the same way skipped_conditioning is column 13 of
    // NAME.periods.tsv without surrogates and column 16 with one level. A column added in the
    // middle shifts those after it, and the text must follow the writer of the tables.
    return R"(With --fit tolmarin, every fitted row of a period P is a row that tolmarin
writes with filtper = P and the same wfac, taper and unwrapping (the phase
up to whole turns, where windows skipped by the gap test interrupt the
unwrapping), and with --max-gap inf --min-conditioning 0 the fitted rows
are exactly tolmarin's rows; P is written as the shortest text that reads
back as the same single-precision number. The default --min-conditioning
0.05 skips exactly the windows of the rows that tolmarin warns of.

NAME.tsv columns, tab-separated: period, time (window centre), amplitude,
phase (degrees), signal, fitted (1, or 0 for a skipped window, whose
amplitude, phase, signal and harmonic are NaN), harmonic (sqrt(a^2 + b^2)),
max_gap (largest spacing of neighbouring points, in periods), skipped_by
(none, nyquist, gap or conditioning); with --surrogates, then p_value,
threshold and above_global (1 when the amplitude is above the period's
global threshold), the last two once per level (threshold_0.9, ...) for a
list of levels, then above_map per level (1 when the window is above the
map-wide threshold); last, conditioning (q, NaN for windows skipped by the
Nyquist or gap test). NAME.periods.tsv columns: period, windows, fitted,
skipped_nyquist, skipped_gap, then the mean, median and largest amplitude
and harmonic over the fitted windows, detrend (none or linear); with
--surrogates, then global_threshold, map_threshold and mean_threshold (per
level; the last the threshold of the mean amplitude); last,
skipped_conditioning.
Draw the maps with:
  gnuplot -e "set terminal pngcairo size 900,900; set output 'NAME.png'" NAME.plt

Exit status: 0 clean, 1 no result (bad usage or input, output failure),
2 completed with warnings on stderr (among them periods without a fitted row).
)";
}

} // namespace

// The help text states the limits as they stand in limits.h and the engine.
static_assert(maxperiods == 100000 && maxsurrogates == 100000);

// Declared in options.h beside the parser, and called by read_command when parse_options returns
// parsed::help. It only builds the string: printing it to stdout and turning a failed flush into
// exit status 1 are left to read_command. The text depends on no argument, so it is the same
// whatever else the command line held.
std::string help_text()
{
    // Plain joining is enough because the first two parts each end with an empty line and the last
    // with a single line break. A part that lost its final empty line would run into the heading
    // of the next one.
    return help_usage() + help_options() + help_columns();
}

} // namespace tolmarin
