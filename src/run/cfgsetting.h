// The settings of group cfg: the table of their names, kinds and members of
// the run's settings, the lookup of a name, the reason a name cannot be read,
// and the reading of an item's value into the member its setting names (the
// kinds' own readers are cfgvalue.h's). The group's walk is cfg.cpp's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "io/console.h"
#include "io/infile.h"
#include "run/cfg.h"
#include "run/cfgtext.h"

namespace tolmarin {

enum class cfgkind { text, real, integer, logical };

// A setting of group cfg: its name, the kind of its value and the member of
// the record that holds it (the one for its kind; the others stay null).
struct cfgsetting {
    std::string_view name;
    cfgkind k;
    std::string cfg::*text = nullptr;
    float cfg::*real = nullptr;
    std::int32_t cfg::*integer = nullptr;
    bool cfg::*logical = nullptr;
};

// The setting whose name is n (blanks dropped, any case), or null.
const cfgsetting* find_setting(std::string_view n);

// Why the name n, followed by '=', is not one that can be read.
std::string bad_name(std::string_view n);

// Reads the value of setting st at the cursor and stores it in the member of
// c that the settings table names. False when the file ends inside a quoted
// text (with its diagnostic).
bool read_value(cfgcursor& s, const cfgsetting& st, cfg& c, const infile& f, console& con);

} // namespace tolmarin
