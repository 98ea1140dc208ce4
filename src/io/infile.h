// Whole-file input: a file read into memory in one piece.
#pragma once

#include <string>

#include "io/console.h"

namespace tolmarin {

// A file read whole into memory.
struct infile {
    std::string name;
    std::string data;
};

// Reads the whole file; false when it cannot be opened or read. A file
// beyond 64 MiB (a device that never ends, such as /dev/zero) is refused
// with a diagnostic through k, since the caller's own message would not say
// why.
bool open_in(infile& in, const std::string& name, con& k);

} // namespace tolmarin
