// The run sequence. It owns every piece of data that outlives a stage and
// hands it to the stages by reference; it opens and closes the files that
// span stages and decides how the run ends.
#include "run/run.h"

#include <string>

#include "output/io.h"
#include "output/messages.h"
#include "output/text.h"
#include "run/mutil/mutil.h"

namespace {

constexpr int namewidth = 60;

void stages(int argc, const char* const* argv, con& k)
{
    if (count_args(argc, argv) != 1) {
        msg_noarg(k.out);
        error_end(k);
    }
    std::string word;
    get_arg(argc, argv, 1, word);
    std::string cfgname = pad(word, namewidth);
    if (arg_width(argc, argv, 1) > static_cast<int>(word.size()))
        warn(k, "tolmarin: warning: the configuration file name is longer than 40 characters;"
                " trying '" + std::string(trim(cfgname)) + "'");

    infile cf;
    if (!open_in(cf, std::string(trim(cfgname)))) {
        msg_nocfg(k.out);
        error_end(k);
    }
}

} // namespace

int run(int argc, const char* const* argv)
{
    con k;
    open_console(k);
    try {
        stages(argc, argv, k);
        flush_out(k.out);
    } catch (const runend& e) {
        // Keep what the console was given before the end; a console that
        // fails now has nothing left to report to.
        try {
            flush_out(k.out);
        } catch (const runend&) {
        }
        return e.status;
    }
    return done_status(k);
}
