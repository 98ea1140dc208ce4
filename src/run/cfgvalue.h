// Reading the value of a setting of group cfg, one procedure for each kind
// (text, real, integer, logical), for the reader in cfg.cpp. Each takes the
// value as it stood in the file, stores what it reads in dst and writes a
// diagnostic naming the setting, the file and the line for what it cannot.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "io/console.h"
#include "io/infile.h"

namespace tolmarin {

// A text, kept cut to 60 characters and without its trailing blanks.
void read_text(std::string& dst, std::string_view v, std::string_view name, int line,
               const infile& f, console& con);

// A real: every character that cannot belong to a number is read as the
// digit 0 (so "3x" gives 30), except in a word such as INF or NAN.
void read_real(float& dst, std::string_view v, std::string_view name, int line,
               const infile& f, console& con);

// An integer: an optional sign and digits; every other character is read as
// the digit 0.
void read_integer(std::int32_t& dst, std::string_view v, std::string_view name, int line,
                  const infile& f, console& con);

// A logical: optional periods, then T or F; the rest up to the separator is
// not looked at.
void read_logical(bool& dst, std::string_view v, std::string_view name, int line,
                  const infile& f, console& con);

} // namespace tolmarin
