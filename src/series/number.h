// Real numbers in the program's text forms, shared by the configuration
// reader and the series reader.
#pragma once

#include <string_view>

// Reads one real from the whole of s (no blanks or other characters around
// it): an optional sign, digits with an optional decimal point (at least one
// digit), an optional exponent (one of E, D, Q in either case followed by an
// optional sign and digits, or a sign and digits directly after the
// mantissa); or INF or NAN with an optional sign, in any case. Stores the
// nearest single-precision value in v (an overflow gives an infinity, an
// underflow a subnormal or zero) and returns true; returns false and leaves v
// unchanged when s is not such a number.
bool to_real(std::string_view s, float& v);
