// What tolmarin-scan reads before it scans: the command line and the grid,
// the series file (read once, checked and merged, its times shifted by
// --origin) and the refusal of an output that is the series file itself.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "io/console.h"
#include "scan/options.h"
#include "series/series.h"

namespace tolmarin {

// The command line into o and the grid into periods. False when the run is
// done already: --help or --version answered, with the status in answered.
bool read_command(int argc, const char* const* argv, scanopts& o, std::vector<float>& periods,
                  int& answered);

// The series file into s as tolmarin reads it, with its pairs that are not
// finite left out as missing values, then checked and merged, its times
// shifted by --origin.
void read_checked(const std::string& name, const scanopts& o, console& con, series& s);

// Refuses, before any work, an output that is the series file itself.
void refuse_series_as_output(const std::string& series_name,
                             std::initializer_list<std::string> outputs);

} // namespace tolmarin
