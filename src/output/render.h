// Rendering of single values: integers, logicals, texts and single-precision
// reals in the fixed-width fields of patterned lines, and reals at the
// natural width of free lines. The decimal digits come from std::to_chars;
// this code only places the sign, the leading 0, the point and the exponent.
#pragma once

#include <string>
#include <string_view>

namespace tolmarin {

// Writing forms, used by the line builders so that a line is built in one
// piece of memory. Each writes at p exactly the text that its render_ twin
// returns and gives back the end of it. The fields take exactly w
// characters (w >= 0), a flag 2 and a free real at most freemax.
constexpr int freemax = 15;
char* text_at(char* p, std::string_view s, int w);
char* int_at(char* p, int v, int w);
char* flag_at(char* p, int v);
char* fixed_at(char* p, float v, int w, int d);
char* expo_at(char* p, float v, int w, int d);
char* free_at(char* p, float v);

// text(w): w blanks less the length and then s, or the first w characters
// of s when it is longer.
std::string render_text(std::string_view s, int w);

// int(w): the decimal digits right-aligned in w columns, minus sign directly
// before the first digit; w asterisks when they need more than w columns.
std::string render_int(int v, int w);

// flag: a blank and "T" for any nonzero v, a blank and "F" for 0.
std::string render_flag(int v);

// fixed(w,d): v rounded (ties to even, from its exact binary value) to d
// places after the point but to at most 9 significant digits, the places
// beyond those written as zeros. A value that rounds to zero has no sign; a
// zero integer part is written "0" only when the field has room for it.
// Right-aligned in w columns, or w asterisks when it does not fit.
// NaN and infinities: "NaN"/"Inf", "-" first when the sign bit is set, at the
// left of the field and padded with blanks (asterisks when w < length).
std::string render_fixed(float v, int w, int d);

// expo(w,d): "0.m1..mdE+ee", v rounded to d significant digits (d >= 1;
// a smaller d gives asterisks). The leading 0 is written only when w has room
// for it (w >= d+6, or d+7 with a minus sign); zero of either sign is
// "0.0...0E+00" without a sign. w asterisks when even the text without the 0
// does not fit. NaN and infinities as for fixed.
std::string render_expo(float v, int w, int d);

// Free rendering: 9 significant digits, fixed-point for 0.1 <= |v| < 1e9
// (decided on the unrounded value), else "d.ddddddddE+ee"; zero of either
// sign is "0.00000000E+00"; "NaN"/"Inf" with "-" when the sign bit is set.
std::string render_free(float v);

} // namespace tolmarin
