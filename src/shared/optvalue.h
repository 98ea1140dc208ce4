// The values of the options of tolmarin-scan and tolmarin-cross, each
// read from its text and checked, with a one-line reason for the caller's
// message when it is not one the option takes.
#pragma once

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/sweep.h"
#include "periods/grid.h"
#include "periods/significance.h"

namespace tolmarin {

// A real of type T from the whole of v (std::from_chars, no leading '+').
template <class T>
std::optional<T> whole_real(std::string_view v)
{
    T f = 0;
    auto r = std::from_chars(v.data(), v.data() + v.size(), f);
    if (r.ec != std::errc() || r.ptr != v.data() + v.size())
        return std::nullopt;
    return f;
}

// A whole number from the whole of v; one beyond long's range reads as a
// value far outside every option's range, of its sign.
std::optional<long> to_long(std::string_view v);

// v in apostrophes, as the messages show a value.
std::string inquotes(std::string_view v);

bool positive_finite(float f);

// --periods MIN:MAX or P1,P2,...
bool take_periods(std::string_view v, gridopts& g, std::string& err);

// A whole number from lo to hi for --count and --threads.
bool take_whole(std::string_view what, std::string_view v, long lo, long hi,
                std::string_view range, int& to, std::string& err);

// --max-gap: a positive number of periods, or inf.
bool take_maxgap(std::string_view what, std::string_view v, fitopts& f, std::string& err);

// --min-conditioning: a number from 0 (every window kept) to 1.
bool take_mincond(std::string_view what, std::string_view v, fitopts& f, std::string& err);

// --level L or a list L1,L2,...: each in (0, 1), each once.
bool take_levels(std::string_view what, std::string_view v, significance_settings& g, std::string& err);

// --tau: a positive, finite persistence time.
bool take_tau(std::string_view what, std::string_view v, significance_settings& g, std::string& err);

// --seed: a whole number that fits 32 bits.
bool take_seed(std::string_view what, std::string_view v, significance_settings& g, std::string& err);

// --fit: tolmarin or weighted.
bool take_fit(std::string_view what, std::string_view v, fitopts& f, std::string& err);

// --wfac: a positive, finite window factor.
bool take_wfac(std::string_view what, std::string_view v, float& wfac, std::string& err);

// --taper: 0 to 4 or its name (taper_of) into shape.
bool take_taper(std::string_view what, std::string_view v, taper& shape, std::string& err);

// --null: ar1 or bootstrap.
bool take_null(std::string_view what, std::string_view v, significance_settings& g, std::string& err);

// --detrend: none or linear (detrend true).
bool take_detrend(std::string_view what, std::string_view v, bool& detrend, std::string& err);

// --origin: a finite number, kept with the text given.
bool take_origin(std::string_view what, std::string_view v, std::optional<double>& origin,
                 std::string& text, std::string& err);

// --time-unit: a word on one line.
bool take_timeunit(std::string_view what, std::string_view v, std::string& unit,
                   std::string& err);

// -o NAME: a name that names a file, not a folder.
bool take_name(std::string_view v, std::string& name, std::string& err);

// The taper of a --taper value: 0 to 4 or rect, parabolic, hann, triangle,
// three-term; none for anything else.
std::optional<taper> taper_of(std::string_view v);

// The name of the taper shape, as --taper takes it.
std::string_view taper_name(taper shape);

// The text of a level as the table's column names show it: the shortest
// text that reads back as the same double.
std::string level_text(double level);

} // namespace tolmarin
