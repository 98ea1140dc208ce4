// The text of a configuration file for the whole-program tests: a title
// line, then group cfg holding the given items.
#pragma once

#include <string>

namespace tolmarin {

// "test run" (a title, which the reader passes over), "&cfg", the items as
// given (one line or several, without the last line end) and the end marker
// "/", each line ended by LF: the items' first line is the file's line 3.
inline std::string config(const std::string& items)
{
    return "test run\n&cfg\n" + items + "\n/\n";
}

} // namespace tolmarin
