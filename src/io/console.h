// The console of a run and the diagnostics on stderr. Every stderr line
// goes through warn, which counts it: a program that completes after a
// diagnostic says so in its exit status.
#pragma once

#include <string>
#include <string_view>

#include "io/sink.h"

namespace tolmarin {

// The console (standard output for tolmarin; a second program may point it
// elsewhere), the program's name that opens every diagnostic, and the
// number of diagnostics written to stderr so far.
struct console {
    sink out;
    std::string prog = "tolmarin";
    int nwarn = 0;
};

// The console on standard output, for the program named prog.
console open_console(std::string prog = "tolmarin");

// One diagnostic line on stderr, "PROG: " and the text, after what the
// console holds so far; counted in nwarn.
void warn(console& con, std::string_view text);

// One line on stderr as it stands, without handing the console's lines over
// first (the console itself may be what failed); counted in nwarn.
void put_err(console& con, std::string_view line);

} // namespace tolmarin
