// The program tolmarin-scan: options, grid, series and time-axis check, the
// scan into temporary files beside the results, and the renames at the end.
#include "scan/scan.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "io/console.h"
#include "io/sink.h"
#include "output/result.h"
#include "scan/outfiles.h"
#include "scan/engine.h"
#include "scan/grid.h"
#include "scan/options.h"
#include "scan/plot.h"
#include "scan/progress.h"
#include "scan/tsv.h"
#include "series/axis.h"
#include "series/read.h"
#include "series/series.h"

namespace tolmarin {

namespace fs = std::filesystem;

namespace {

const char* const prog = "tolmarin-scan";

// Thrown to end the run with a status, its message already written.
struct scanend {
    int status;
};

// A usage error: one line naming the problem, with the hint to --help.
[[noreturn]] void usage_end(const std::string& why)
{
    std::fprintf(stderr, "%s: %s (see %s --help)\n", prog, why.c_str(), prog);
    throw scanend{1};
}

// Any other end without a result: one line.
[[noreturn]] void fail_end(const std::string& why)
{
    std::fprintf(stderr, "%s: %s\n", prog, why.c_str());
    throw scanend{1};
}

// Half the mean spacing of the series' times, the half-width of a window's
// box in the maps (windows start one point apart).
double halfstep(const series& s)
{
    if (s.n < 2)
        return 0.5;
    const double span = double(s.t[std::size_t(s.n - 1)]) - double(s.t[0]);
    const double h = 0.5 * span / double(s.n - 1);
    return std::isfinite(h) && h > 0.0 ? h : 0.5;
}

std::string plural(long long n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The table and the plot script into their temporary files, the closing
// line on stdout, and the renames.
scantally write_files(const scanopts& o, const std::vector<float>& periods, const series& s,
                      tmpout& tsv, tmpout& plt, tmpnames& tn)
{
    put_block(tsv.s, tsv_header);
    scanconf conf;
    conf.wfac = o.wfac;
    conf.iwin = o.iwin;
    conf.unwrap = o.unwrap;
    conf.threads = o.threads;
    progress bar = make_progress(periods, s, o.wfac, stderr, isatty(2) == 1);
    scantally t;
    try {
        t = run_scan(s, periods, conf, tsv.s, bar);
    } catch (...) {
        clear_progress(bar);
        throw;
    }
    clear_progress(bar);

    plotinfo pi;
    pi.tsv = fs::path(tsv.name).filename().string();
    pi.series = o.series;
    pi.periods = periods;
    pi.logaxis = !o.grid.linear;
    pi.wfac = o.wfac;
    pi.iwin = o.iwin;
    pi.unwrap = o.unwrap;
    pi.halfstep = halfstep(s);
    put_block(plt.s, plot_script(pi));
    finish_tmp(tsv);
    finish_tmp(plt);
    // The line on stdout comes before the renames: when stdout cannot take
    // it, the run ends without a result and leaves no file.
    std::printf("%s: %s in %s (%s skipped by the local Nyquist test), plot script %s\n", prog,
                plural(t.rows, "row", "rows").c_str(), tsv.name.c_str(),
                std::to_string(t.skipped).c_str(), plt.name.c_str());
    if (std::fflush(stdout) != 0)
        throw iofail{"standard output", "cannot write", errno};
    commit_pair(tsv, plt, tn);
    return t;
}

void stages(int argc, const char* const* argv, con& k, tmpnames& tn)
{
    const unsigned hw = std::thread::hardware_concurrency();
    scanopts o;
    std::string err;
    switch (parse_options(argc, argv, hw > 0 ? int(hw) : 1, o, err)) {
    case parsed::help:
        std::fputs(help_text().c_str(), stdout);
        throw scanend{std::fflush(stdout) == 0 ? 0 : 1};
    case parsed::version:
        std::printf("%s %s\n", prog, TOLMARIN_VERSION);
        throw scanend{std::fflush(stdout) == 0 ? 0 : 1};
    case parsed::error:
        usage_end(err);
    case parsed::run:
        break;
    }
    std::vector<float> periods;
    if (!make_grid(o.grid, periods, err))
        usage_end(err);

    // The series reader says only "Can't open" when the file cannot be
    // read; the reason comes first, on one line.
    std::error_code ec;
    if (fs::is_directory(o.series, ec))
        fail_end("cannot read the series file '" + o.series + "': it is a folder");
    if (std::FILE* f = std::fopen(o.series.c_str(), "rb"))
        std::fclose(f);
    else
        fail_end("cannot read the series file '" + o.series + "': " + std::strerror(errno));

    auto s = std::make_unique<series>();
    if (!read_series(o.series, *s, k))
        throw scanend{1};
    const axischeck ax = checkaxis(*s, k);
    if (ax.descending)
        throw scanend{1};
    if (ax.merged > 0)
        put_line(k.out, std::string(prog) + ": merged " +
                            plural(ax.merged, "run", "runs") +
                            " of equal times into one point each (their values averaged); " +
                            plural(s->n, "point remains", "points remain"));
    flush_out(k.out);

    const std::string tsvname = o.name + ".tsv", pltname = o.name + ".plt";
    for (const std::string& n : {tsvname, pltname})
        if (fs::is_directory(n, ec))
            fail_end(n + ": cannot create: it is a folder");
    const mode_t mask = umask(0);
    umask(mask);
    tmpout tsv, plt;
    scantally t;
    try {
        open_tmp(tsv, tn, tsvname, 0, 0666 & ~mask);
        open_tmp(plt, tn, pltname, 1, 0666 & ~mask);
        t = write_files(o, periods, *s, tsv, plt, tn);
    } catch (...) {
        drop_tmp(plt, tn);
        drop_tmp(tsv, tn);
        throw;
    }
    if (t.nowindow == t.periods)
        warn(k, "warning: no period of the grid has a window: the series (" +
                    plural(s->n, "point", "points") +
                    ") is too short for windows of wfac times the period");
    if (t.big > 0)
        warn(k, "warning: " + std::to_string(t.big) +
                    (t.big == 1 ? " row holds" : " rows hold") +
                    " not-a-numbers because a sine or cosine argument reached 823000 radians;"
                    " times closer to zero (a shifted time axis) avoid it");
}

} // namespace

int scan_main(int argc, const char* const* argv, tmpnames& names)
{
    // The reader's and the time-axis check's messages go to stderr.
    con k;
    k.out = stream_sink(stderr, "standard error");
    k.prog = prog;
    int status = 0;
    try {
        stages(argc, argv, k, names);
        flush_out(k.out);
        if (std::fflush(stdout) != 0)
            throw iofail{"standard output", "cannot write", errno};
        status = k.nwarn > 0 ? 2 : 0;
    } catch (const scanend& e) {
        status = e.status;
    } catch (const iofail& e) {
        put_err(k, std::string(prog) + ": " + iofail_text(e));
        status = 1;
    } catch (const std::bad_alloc&) {
        put_err(k, std::string(prog) + ": out of memory");
        status = 1;
    }
    try {
        flush_out(k.out);
    } catch (const iofail&) {
    }
    return status;
}

} // namespace tolmarin
