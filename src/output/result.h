// The result file: a plot script that carries its data inline, with the
// settings of the run as comment lines.
#pragma once

#include <string_view>

#include "output/io.h"

// Writes the 15 header lines and one row per result (time, amplitude, phase,
// signal) to the open file f. fnin is written without its trailing blanks.
// Where big is given, big[k] is set to 1 for each row whose signal argument
// of 823,000 radians or more turned the signal into a not-a-number.
void write_result(sink& f, std::string_view fnin, float filtper, float filtfrq, float wfac,
                  int iwin, bool unwrap, int nnyq, const float* tout, const float* amp,
                  const float* phase, int nout, unsigned char* big);
