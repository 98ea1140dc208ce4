// Every console message of a run and the lines of the side files
// Nyq_err.dat and TimeSeries.avg, each with its fixed text and layout.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "io/sink.h"

namespace tolmarin {

// The program's name and version as the result file's first line gives
// them, "TOLMARIN 5.3"; the version comes from the build.
constexpr std::string_view title = "TOLMARIN " TOLMARIN_VERSION;

// Answers to --help and --version: the usage text, and "tolmarin 5.3".
void msg_help(sink& s);
void msg_version(sink& s);

// Error messages: two empty lines, then the message line.
void msg_noarg(sink& s);                           // " Error - pass config file via the command line!"
void msg_nocfg(sink& s);                           // " Error - Can't open config file!"
void msg_noopen(sink& s, std::string_view name);   // " Error - Can't open " + name
void msg_nocreate(sink& s, std::string_view name); // " Error - Can't create " + name
// " Error - More than 25000 data pairs in " + name, for a capacity of 25000.
void msg_toomany(sink& s, std::string_view name, int capacity);
void msg_iwin(sink& s);                            // " Error - iwin must be 0 to 4!"

// Time-axis messages.
void msg_descending(sink& s, float t);  // " Descending time axis at t = 0.500000E+01"
void msg_duplicate(sink& s, float t);   // " Duplicate time at t = 0.200000E+01 ...averaging data"

// Progress line of an accepted window: "  Tout =  150.000000".
void msg_progress(sink& s, float tc);

// Side-file lines: " 150.000000 1.00000000" and " 2.00000000 30.0000000".
void line_nyq(sink& s, float tc);
void line_avg(sink& s, float t, float x);

// Writes the series of times t and values x (of one length) to the file
// name, one line_avg per point: TimeSeries.avg. The file is replaced in one
// step (io/replace.h), a symbolic link of that name itself rather than its
// target. A failure is an input/output failure (iofail), which leaves the
// old file as it was.
void write_avg(std::span<const float> t, std::span<const float> x, const std::string& name);

// The warning of both programs for rows whose values are not-a-numbers
// because a sine or cosine argument reached the limit of elem/trig.h:
// "warning: 3 rows hold not-a-numbers because ... 823000 radians; ...".
std::string limit_warning(long long nrows);

// The warning of both programs for rows whose windows fail the sampling
// test (analysis/fit.h): how many, the first one's centre time and what it
// means. where comes after "warning: " (tolmarin's "OUT: ", or nothing).
std::string illcond_warning(std::string_view where, long long nrows, float first);
// How a warning names an option: as the programs' command line does
// ("--origin T0") or as Python's keywords ("origin=T0").
enum class optstyle { command, keyword };
// The option name (its long form without dashes, "max-gap"), with its value
// when there is one: "--max-gap", "--origin 5"; "max_gap", "origin=5".
std::string option_named(optstyle style, std::string_view name, std::string_view value = {});

// The warning for times that single precision does not hold apart:
// changed of the spacings between distinct neighbouring times change by
// more than 1% of themselves when rounded, equal of them to nothing, the
// first after the time first (as read). origin is the option's text when
// one was subtracted (empty for none); suggest, an origin near the times.
// name (empty: none) is the series' name, after "warning: ".
struct precisionfind {
    long long spacings = 0, changed = 0, equal = 0;
    double first = 0.0;
    std::string origin;   // the origin given, as text; empty when none
    std::string suggest;  // an origin near the times, as text
};
std::string precision_warning(std::string_view name, const precisionfind& p, optstyle style);

// tolmarin's warnings after a sweep. fnout is the result file ("" for a
// sweep without one: "the sweep"); the period is filtper, or Python's
// period= with optstyle::keyword.
// Why no row: nnyq windows skipped by the local Nyquist test, or too few
// points, or a window width not less than the span from the first time to
// the second-last.
std::string norow_sweep_warning(std::string_view fnout, long long nnyq, int npoints,
                                float winwidth, float span);
// n rows from windows whose neighbouring points lie more than the period
// apart, the first centred at first.
std::string widegap_warning(std::string_view fnout, long long n, float filtper, float first,
                            optstyle style);
// The diagnostics of the error ends: the reason on stderr, after
// "tolmarin: ", that the console's message leaves to be guessed. Names are
// shown in apostrophes, as they were tried.

// The command line held nargs arguments and, as the argument text reads
// them, nwords words, where exactly one is wanted.
std::string why_argcount(int nargs, int nwords);
// A file of this role ("the configuration file") could not be opened or
// read, for the system's reason err (0 when none is known). The name of a
// configuration file is the first 40 of width characters when width > 40.
std::string why_noopen(std::string_view name, std::string_view role, int err);
std::string why_nocfg(std::string_view name, int width, int err);
// The series file, fnin of the configuration file cfgname.
std::string why_noseries(std::string_view name, std::string_view cfgname, int err);
// fnin of the configuration file cfgname is empty.
std::string why_nofnin(std::string_view cfgname);
// The series file holds more pairs than the series' capacity.
std::string why_toomany(std::string_view name, int capacity);
// iwin of the configuration file cfgname is outside 0 to 4.
std::string why_iwin(std::string_view cfgname, int iwin);
// The result file could not be created, for the system's reason err; an
// empty name says that fnout of cfgname is empty.
std::string why_nocreate(std::string_view name, std::string_view cfgname, int err);

// A warning of one series' significance test in tolmarin-scan's words
// ("warning: ..."), as tolmarin-cross and tolmarin.cross give it for one of
// their two series: label (such as "series A (a.txt)") after "warning: ",
// and the scan's "--tau" named as the series' own setting (tau_option:
// "--tau-a", "tau_a").
std::string series_warning(std::string_view w, std::string_view label,
                           std::string_view tau_option);

} // namespace tolmarin
