// The console and the counted diagnostics on stderr.
#include "io/console.h"

#include <cstdio>

namespace tolmarin {

con open_console(std::string prog)
{
    con k;
    k.out = stream_sink(stdout, "standard output");
    k.prog = std::move(prog);
    return k;
}

void put_err(con& k, std::string_view line)
{
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    ++k.nwarn;
}

void warn(con& k, std::string_view text)
{
    flush_out(k.out);
    put_err(k, k.prog + ": " + std::string(text));
}

} // namespace tolmarin
