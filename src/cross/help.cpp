// The text of tolmarin-cross --help.
#include <string>

#include "cross/options.h"
#include "periods/limits.h"
#include "signif/engine.h"

namespace tolmarin {

namespace {

// The usage lines and what the program does.
std::string help_usage()
{
    // A raw string, printed exactly as it stands, with its line breaks and indents; a closing
    // bracket followed directly by a double quote would end it early. The blank line at its end
    // parts it from the options. The window half-width wfac P / 2 is the half that make_window
    // takes: the default wfac of 3 at a period of 10 reaches 15 time units to each side of tc.
    return R"(Usage: tolmarin-cross SERIES_A SERIES_B --periods MIN:MAX [--count N | --step S]
                      [--linear] [--wfac W] [--taper 0-4|NAME]
                      [--fit weighted|tolmarin] [--max-gap G] [--time-step DT]
                      [--smooth S] [--threads N] [-o NAME]
                      [--min-conditioning Q]
                      [--surrogates K [--seed S] [--tau-a T] [--tau-b T]
                      [--null ar1|bootstrap]] [--level L]
                      [--detrend none|linear] [--origin T0] [--time-unit U]
Maps the coherence and the phase difference of two unevenly spaced time
series, each on its own times, over time and period, on all cores. At each
evaluation time tc (a grid over the two series' overlap) and each period P,
each series is fitted over its own points within wfac P / 2 of tc; the
cross product of the two fits, smoothed over time, gives the coherence (0 to
1) and the phase difference of A on B. Writes NAME.tsv (one row per cell),
NAME.periods.tsv (one row per period) and NAME.plt (a gnuplot script).

)";
}

// The options, one by one.
std::string help_options()
{
    // The defaults and ranges are written out by hand, so a change in the option parser has to be
    // repeated here; the static_assert below covers only the largest counts of periods and
    // surrogates. As worked cases, neighbouring points 12 apart at a period of 10 are 1.2 periods
    // apart and fail the default --max-gap of 1, while exactly 10 apart passes. With 20 points, d1
    // = 8 and d2 = 7 give q = 2 * 7 / 20 = 0.7, well above 0.05. A --smooth of 3 at that period
    // takes in the cells within 15 of tc.
    return R"(  SERIES_A SERIES_B   the two series files, each as tolmarin-scan reads one
  --periods MIN:MAX   periods from MIN to MAX, in the series' time unit
  --periods P1,P2,..  or just these periods (sorted, each once)
  --count N           N periods from MIN to MAX (default 100; 1 to 100000)
  --step S            or a step between neighbouring periods: a ratio above 1
                      on the log grid, a difference with --linear
  --linear            spacing even in period (default: even in log period)
  --wfac W            window width in periods (default 3)
  --taper T           0 rect, 1 parabolic, 2 hann (raised cosine, default),
                      3 triangle, 4 three-term; laid over the window's whole
                      width, centred on tc
  --fit F             weighted (default): least squares weighted by the taper,
                      exact for a sinusoid on any sampling; tolmarin: the taper
                      multiplied into the values, then an unweighted fit
  --max-gap G         skip windows in which two neighbouring points lie more
                      than G periods apart (default 1; inf: no gap test)
  --min-conditioning Q
                      skip windows whose points fall on too few phases of the
                      period to settle the fit: those whose conditioning q
                      (2 min(d1, d2) / m, as tolmarin-scan's, near 1 for
                      points spread over the cycle) is below Q (default 0.05;
                      0 keeps every window); a cell is tested when both of its
                      windows pass
  --time-step DT      the spacing of the evaluation times (default: the larger
                      of the two series' median spacings)
  --smooth S          smooth the cross products over S periods of time (a box
                      of the cells within S P / 2 of tc; default: wfac)
  --threads N         threads to use (default: the machine's cores)
  -o, --output NAME   write NAME.tsv, NAME.periods.tsv and NAME.plt (default:
                      the two files' names without folder and extension,
                      joined by '_', in this folder)
  --surrogates K      test every cell against K pairs of red-noise (AR(1))
                      surrogates, each series' own on its own times (default
                      0: no test; 1000 recommended; at most 100000)
  --seed S            the surrogates' seed, 0 to 4294967295 (default 1)
  --tau-a T           series A's persistence time (default: estimated
                      from the series by least squares, its bias corrected,
                      at most the record's span)
  --tau-b T           series B's persistence time (default: estimated)
  --level L           the level of the thresholds (default 0.95), or a list
                      such as 0.9,0.95,0.99; phase_ci is at the first
  --null N            ar1 (default): normal innovations; bootstrap: each
                      series' own standardised innovations drawn with
                      replacement (for spiky or skewed series); each surrogate
                      is rescaled to its series' standard deviation
  --detrend D         none (default) or linear: each series' least-squares
                      line removed from its values before everything else
                      (the fits, the estimate of tau and the surrogates)
  --origin T0         subtract T0 from every time of both series, read in
                      double, before the times are rounded to single
                      precision, and add it back to every time written (for
                      times such as Julian dates, whose steps single precision
                      cannot hold)
  --time-unit U       the series' time unit (years, days, ka BP, ...), shown on
                      the plot's time and period axes
  -h, --help          show this text
  -V, --version       show the version

)";
}

// What the phase difference and lag mean, the tables' columns, the exit status.
std::string help_columns()
{
    // The lag follows the sign of the phase: 90 degrees at a period of 20 is a lag of 5, and -90
    // is -5. As the phase is kept within half a turn, the lag cannot exceed half a period, so a
    // true lead of 12 at that period shows as -8. Of the skip reasons, nyquist covers more than
    // its name says: make_window gives it for fewer than three points, for a mean spacing above
    // half a period, and for a fit whose cosine and sine cannot be told apart. The spacing is
    // tested first, then the gap, then the conditioning, and the first failure is the one written.
    return R"(The phase difference is phi_A - phi_B in degrees, in (-180, 180]: positive
when A leads, that is when B follows A later in time (on an age axis, where
larger numbers are older, a positive difference means that B's cycle comes
at greater ages: B leads in time). The lag is phase_diff / 360 * period, in
time units.

NAME.tsv columns, tab-separated: period, time, coherence, phase_diff, lag,
phase_ci (the interval's half-width in degrees at the first level),
amplitude_a, phase_a, skipped_a, amplitude_b, phase_b, skipped_b (none,
nyquist, gap or conditioning); with --surrogates, then coherence_p and
coherence_threshold (once per level, coherence_threshold_0.9, ..., for a
list). A cell whose two windows do not both pass their tests has NaN in
coherence, phase_diff, lag, phase_ci and the significance columns.
NAME.periods.tsv columns: period, cells, tested, mean_coherence,
mean_phase_diff (circular mean), mean_lag; with --surrogates, then
mean_coherence_p and mean_coherence_threshold (per level).
Draw the maps with:
  gnuplot -e "set terminal pngcairo size 1100,800; set output 'NAME.png'" NAME.plt

Exit status: 0 clean, 1 no result (bad usage or input, output failure),
2 completed with warnings on stderr (among them no overlap, or no cell).
)";
}

} // namespace

// The help text states the limits as they stand in limits.h and the engine.
static_assert(maxperiods == 100000 && maxsurrogates == 100000);

// Builds the text anew at each call and returns it; the caller prints it and checks that the
// output could be flushed. The column names here are plain text, so a column added to the tables
// has to be added to help_columns as well.
std::string cross_help()
{
    // The parts are joined with nothing between them, so each has to end with its own line break,
    // and the first two with a blank line as well.
    return help_usage() + help_options() + help_columns();
}

} // namespace tolmarin
