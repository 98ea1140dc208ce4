// A sink on an anonymous temporary file, and everything written to it so far
// (flushed or still buffered): lets a test see the exact bytes a procedure
// wrote to a file or to the console.
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>

#include "output/io.h"

inline sink tmp_sink(const char* name, bool crlf = true)
{
    sink s;
    s.f = std::tmpfile();
    if (!s.f)
        throw std::runtime_error("tmpfile failed");
    s.name = name;
    s.crlf = crlf;
    return s;
}

inline std::string sink_text(sink& s)
{
    std::fflush(s.f);
    std::string r;
    std::rewind(s.f);
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, s.f)) > 0)
        r.append(buf, n);
    std::fseek(s.f, 0, SEEK_END);
    return r + s.buf;
}
