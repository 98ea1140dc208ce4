// The scan's table: tab-separated text with a header line and one line per
// window per period, LF line ends, numbers as the shortest text that reads
// back as the same single-precision value.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tolmarin {

// The header line, with its LF.
constexpr std::string_view tsv_header = "period\ttime\tamplitude\tphase\tsignal\tfitted\n";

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

// Appends v: the shortest text that std::from_chars reads back as the same
// float (std::to_chars), or one of the spellings above.
void add_tsvnum(std::string& out, float v);

// One row: the period's text (as add_tsvnum wrote it), then time,
// amplitude, phase, signal and 1 for a fitted window; a skipped window has
// NaN in amplitude, phase and signal and 0 in the last column.
void add_tsvrow(std::string& out, std::string_view period, float time, float amp, float phase,
                float signal, bool fitted);

// The same row written at at, which has room for tsvrow_room bytes; returns
// the end. A period's text longer than tsv_numroom is cut there (the
// longest shortest form of a float, "-1.17549435e-38", is 15 characters).
constexpr std::size_t tsv_numroom = 24;
constexpr std::size_t tsvrow_room = 6 * tsv_numroom + 8;
char* put_tsvrow(char* at, std::string_view period, float time, float amp, float phase,
                 float signal, bool fitted);

} // namespace tolmarin
