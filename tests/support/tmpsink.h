// A sink that keeps its lines in memory, and everything written to it so
// far: lets a test see the exact bytes a procedure wrote to a file or to the
// console.
#pragma once

#include <string>

#include "io/sink.h"

namespace tolmarin {

inline sink tmp_sink(const char* name, bool crlf = true)
{
    return memory_sink(name, crlf);
}

inline std::string sink_text(sink& s)
{
    return s.buf;
}

} // namespace tolmarin
