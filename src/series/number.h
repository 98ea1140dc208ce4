// Real numbers in the program's text forms, shared by the configuration
// reader and the series reader.
#pragma once

#include <string_view>

namespace tolmarin {

// Reads one real from the whole of s (no blanks or other characters around
// it): an optional sign, digits with an optional decimal point (at least one
// digit), an optional exponent (one of E, D, Q in either case followed by an
// optional sign and digits, or a sign and digits directly after the
// mantissa); or INF or NAN with an optional sign, in any case. Stores the
// nearest single-precision value in v (an overflow gives an infinity, an
// underflow a subnormal or zero) and returns true; returns false and leaves v
// unchanged when s is not such a number.
bool to_real(std::string_view s, float& v);
// The same number rounded once to the nearest double: the times of a series
// kept in double (read.h).
bool to_real(std::string_view s, double& v);

// Reads a real in the plain form from the front of the text [b, e): an
// optional '-', digits with an optional point (at least one digit), and an
// optional exponent after 'e' or 'E', which is the form std::from_chars reads
// as it stands. Returns the end of the number, having stored its nearest
// float in v. Returns b and leaves v unchanged when the text does not begin
// with such a number, or when its value lies beyond the range of a float:
// to_real then decides. What follows the number is the caller's to check;
// where the whole text is the number, both readers give the same float.
const char* plain_real(const char* b, const char* e, float& v);

} // namespace tolmarin
