// How a map program's run ends (tolmarin-scan, tolmarin-cross): its stages
// on a console whose messages go to stderr, the status from what they
// answered or from the warnings written, and every end turned into a line
// on stderr and a status: the program's own end (End, with its status and
// line), an input/output failure, memory running out.
#pragma once

#include <cerrno>
#include <cstdio>
#include <new>
#include <optional>
#include <string>

#include "io/console.h"
#include "io/sink.h"

namespace tolmarin {

// stages(con) runs the program: an answer (--help, --version) as a status,
// or nothing when the run went through. Returns the exit status.
template <class End, class Stages>
int run_map_program(const char* prog, Stages&& stages)
{
    console con;
    con.out = stream_sink(stderr, "standard error");
    con.prog = prog;
    int status = 0;
    try {
        const std::optional<int> answered = stages(con);
        flush_out(con.out);
        if (answered) {
            status = *answered;
        } else {
            if (std::fflush(stdout) != 0)
                throw iofail{"standard output", "cannot write", errno};
            status = con.nwarn > 0 ? 2 : 0;
        }
    } catch (const End& e) {
        status = e.status;
        if (!e.line.empty()) {
            try {
                flush_out(con.out);
            } catch (const iofail&) {
            }
            put_err(con, e.line);
        }
    } catch (const iofail& e) {
        put_err(con, std::string(prog) + ": " + iofail_text(e));
        status = 1;
    } catch (const std::bad_alloc&) {
        put_err(con, std::string(prog) + ": out of memory");
        status = 1;
    }
    try {
        flush_out(con.out);
    } catch (const iofail&) {
    }
    return status;
}

} // namespace tolmarin
