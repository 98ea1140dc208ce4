// The scan's tables: tab-separated text with a header line, LF line ends,
// numbers as the shortest text that reads back as the same single-precision
// value. NAME.tsv has one line per window per period, NAME.periods.tsv one
// line per period.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/sweep.h"

namespace tolmarin {

// The header line, with its LF.
constexpr std::string_view tsv_header =
    "period\ttime\tamplitude\tphase\tsignal\tfitted\tharmonic\tmax_gap\tskipped_by\n";

// The column that ends every row of NAME.tsv, after the significance
// columns when there are any (put_condcol), with its tab.
constexpr std::string_view cond_header = "\tconditioning";

// The spellings of the values that are not finite numbers: R's own, and
// tolmarin's result file's. pandas' read_csv reads "NaN" as a missing value
// (NaN in a float column) and "Inf", "-Inf" with its float parser; R's
// read.delim reads all three as doubles; so do std::from_chars and gnuplot.
// Checked with pandas 1.5.3 and R 4.2.2, which also read "nan", "inf" and
// "-inf"; the spellings here are the ones both document. A NaN loses its
// sign and payload.
constexpr std::string_view tsv_nan = "NaN";
constexpr std::string_view tsv_inf = "Inf";
constexpr std::string_view tsv_neginf = "-Inf";

// The skipped_by column's words.
std::string_view skip_word(skip why);

// Appends v: the shortest text that std::from_chars reads back as the same
// float (std::to_chars), or one of the spellings above.
void add_tsvnum(std::string& out, float v);

// A time of a series shifted by origin: t + *origin in double, written as
// the shortest text that reads back as the same double; t as add_tsvnum
// writes it when origin is null.
void add_tsvtime(std::string& out, float t, const double* origin);

// What one line of NAME.tsv says about a window.
struct tsvrow {
    float time = 0.0f;
    float amp = 0.0f;
    float phase = 0.0f;
    float signal = 0.0f;
    float harm = 0.0f;
    float gap = 0.0f;  // largest spacing of neighbouring points, in periods
    bool fitted = false;
    skip why = skip::none;
    // With an origin, the time is written as time + *origin, worked and
    // written in double (the shortest text that reads back the same).
    const double* origin = nullptr;
};

// One row: the period's text (as add_tsvnum wrote it), then time,
// amplitude, phase, signal, 1 for a fitted window, harmonic, max_gap and
// the skipping test. A skipped window has NaN in amplitude, phase, signal
// and harmonic and 0 in fitted; its time and max_gap are written as for
// any window.
void add_tsvrow(std::string& out, std::string_view period, const tsvrow& r);

// The same row written at at, which has room for tsvrow_room bytes; returns
// the end. A period's text longer than tsv_numroom is cut there (the
// longest shortest form of a float, "-1.17549435e-38", is 15 characters).
constexpr std::size_t tsv_numroom = 24;
constexpr std::size_t tsvrow_room = 8 * tsv_numroom + 24;
// The period and six numbers, the fitted flag, the longest skipped_by word
// ("conditioning"), eight tabs and the LF.
static_assert(tsvrow_room >= 7 * tsv_numroom + 1 + 12 + 8 + 1);

// Writes the conditioning column (a tab, then the window's q, window::cond)
// at at, which has room for tsv_numroom + 1 bytes; returns the end.
char* put_condcol(char* at, float cond);
char* put_tsvrow(char* at, std::string_view period, const tsvrow& r);

// The significance columns appended to a row of NAME.tsv and of
// NAME.periods.tsv when the scan tests against surrogates. With one level
// the names are bare (threshold); with several, each carries its level
// (threshold_0.9, threshold_0.95, ...). Each starts with its tab.
std::string sig_header(const std::vector<double>& levels);
std::string global_header(const std::vector<double>& levels);

// The room that put_sigcols takes at most for nlev levels.
constexpr std::size_t sigcols_room(std::size_t nlev)
{
    return (1 + nlev) * (tsv_numroom + 1) + nlev * 2;
}

// Writes a window's significance columns at at (a tab before each): its
// p-value, its nlev thresholds and its nlev flags (1 above the period's
// global threshold, else 0), the doubles rounded once to float; returns
// the end.
char* put_sigcols(char* at, double p_value, const double* threshold, const unsigned char* above,
                  std::size_t nlev);

// The map-wide test's columns of NAME.tsv (above_map, per level, after
// the significance columns) and the periods table's thresholds after
// global_threshold (map_threshold, then mean_threshold, per level), named
// as the other levels' columns. Each starts with its tab.
std::string map_header(const std::vector<double>& levels);
std::string period_thresholds_header(const std::vector<double>& levels);

// The room that put_mapcols takes at most for nlev levels.
constexpr std::size_t mapcols_room(std::size_t nlev)
{
    return nlev * 2;
}

// Writes a window's nlev flags of the map-wide test at at (a tab before
// each, 1 above the map's threshold, else 0); returns the end.
char* put_mapcols(char* at, const unsigned char* above_map, std::size_t nlev);

// A level's columns, each after a tab: base alone with one level, else
// base_L for each level L (the shortest text that reads back the same).
std::string level_names(std::string_view base, const std::vector<double>& levels);

} // namespace tolmarin
