// The run's settings and the reader of group cfg in the configuration file.
// The reader takes the file from memory, changes only the settings the group
// names, and reports every problem in the text as one line on stderr.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "io/infile.h"

namespace tolmarin {

// The longest file name a setting holds; a longer one is cut.
constexpr std::size_t namewidth = 60;

// The run's settings, holding the values they have before the file is read.
// File names are held as they are opened and shown: cut to namewidth
// characters where they are read, without their trailing blanks (leading
// blanks stay).
struct cfg {
    std::string fnin;
    std::string fnout;
    float filtper = 0.0f;
    float wfac = 0.0f;
    std::int32_t iwin = 0;
    bool unwrap = true;
};

// Reads group cfg from the configuration file f (f.data the whole file,
// f.name its name for the diagnostics): the group starts at a line beginning
// with "&cfg" and ends at "/" or "&end"; nothing before or after it is read.
// Each setting the group names gets the value read (the last one when it is
// named twice, which a diagnostic naming each line points out once the group
// is read); the others keep what they hold. Problems never stop the run:
// each writes one diagnostic through warn(con, ...) naming the file and line,
// and the reading goes on or stops at that point, keeping what was read.
// No value is checked for range here.
void read_cfg(const infile& f, cfg& c, console& con);

} // namespace tolmarin
