// The console and the counted diagnostics on stderr.
#include "io/console.h"

#include <cstdio>

namespace tolmarin {

console open_console(std::string prog)
{
    console con;
    con.out = stream_sink(stdout, "standard output");
    con.prog = std::move(prog);
    return con;
}

void put_err(console& con, std::string_view line)
{
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    ++con.nwarn;
}

void warn(console& con, std::string_view text)
{
    // Flushing first keeps console and stderr lines in the order they arose; if the flush throws
    // an iofail, the diagnostic is neither written nor counted.
    flush_out(con.out);
    put_err(con, con.prog + ": " + std::string(text));
}

} // namespace tolmarin
