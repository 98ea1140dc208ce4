// Whole-file input: a file read into memory in one piece.
#pragma once

#include <cstddef>
#include <string>

#include "io/console.h"

namespace tolmarin {

// A file read whole into memory.
struct infile {
    std::string name;
    std::string data;
};

// The longest file open_in reads unless told otherwise: far beyond a series
// of 25,000 pairs even with long notes on its lines, and small enough that a
// device that never ends is refused before it fills the memory.
constexpr std::size_t maxread = std::size_t(64) << 20;

// Reads the whole file; false when it cannot be opened or read. A file
// beyond limit bytes (a device that never ends, such as /dev/zero) is
// refused with a diagnostic through k, since the caller's own message would
// not say why.
bool open_in(infile& in, const std::string& name, con& k, std::size_t limit = maxread);

} // namespace tolmarin
