// The program tolmarin-scan: options, grid, series and time-axis check, the
// scan into temporary files beside the results, and the renames at the end.
#include "scan/scan.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "front/load.h"
#include "io/console.h"
#include "io/sink.h"
#include "output/messages.h"
#include "scan/grid.h"
#include "scan/limits.h"
#include "scan/options.h"
#include "scan/plot.h"
#include "scan/progress.h"
#include "scan/table.h"
#include "scan/tsv.h"
#include "series/series.h"

namespace tolmarin {

namespace fs = std::filesystem;

namespace {

const char* const prog = "tolmarin-scan";

// Thrown to end the run with a status; the line for stderr, when there is
// one, is written by scan_main through the console.
struct scanend {
    int status;
    std::string line;
};

// A usage error: one line naming the problem, with the hint to --help.
[[noreturn]] void usage_end(const std::string& why)
{
    throw scanend{1, std::string(prog) + ": " + why + " (see " + prog + " --help)"};
}

// Any other end without a result: one line.
[[noreturn]] void fail_end(const std::string& why)
{
    throw scanend{1, std::string(prog) + ": " + why};
}

// A result file written under a temporary name in its own folder: renamed
// to its name by commit_tmp, removed by drop_tmp otherwise. Its sink is on
// the temporary file but bears the result's name, which diagnostics show.
struct tmpout {
    std::string name;
    std::string tmp;  // the temporary name until renamed or removed
    int slot = 0;     // its place among the signal handler's names
    sink s;
};

void open_tmp(tmpout& o, tmpnames& tn, const std::string& name, int slot, mode_t mode)
{
    o.name = name;
    o.slot = slot;
    std::string tmpl = name + ".part-XXXXXX";
    if (tmpl.size() >= sizeof tn.name[0])
        fail_end(name + ": cannot create: the name is too long");
    errno = 0;
    const int fd = mkstemp(tmpl.data());
    if (fd < 0)
        fail_end(name + ": cannot create: " + std::strerror(errno));
    o.tmp = tmpl;
    std::strcpy(tn.name[slot], o.tmp.c_str());
    tn.set[slot] = 1;
    fchmod(fd, mode);
    std::FILE* f = fdopen(fd, "wb");
    if (!f) {
        close(fd);
        fail_end(name + ": cannot create: " + std::strerror(errno));
    }
    o.s = stream_sink(f, name);
}

// Hands the rest to the file and closes it (its last writes are checked
// here).
void finish_tmp(tmpout& o)
{
    flush_out(o.s);
    std::FILE* f = o.s.f;
    o.s.f = nullptr;
    errno = 0;
    const bool bad = std::ferror(f) != 0;
    if (std::fclose(f) != 0 || bad)
        throw iofail{o.name, "cannot write", errno};
}

// Gives the file its name.
void commit_tmp(tmpout& o, tmpnames& tn)
{
    errno = 0;
    if (std::rename(o.tmp.c_str(), o.name.c_str()) != 0)
        throw iofail{o.name, "cannot create", errno};
    tn.set[o.slot] = 0;
    o.tmp.clear();
}

// After a failure: closes the file if it is open and removes it unless it
// has its name. The run fails already, so nothing here is reported.
void drop_tmp(tmpout& o, tmpnames& tn)
{
    if (o.s.f)
        std::fclose(o.s.f);
    o.s.f = nullptr;
    if (!o.tmp.empty()) {
        tn.set[o.slot] = 0;
        std::remove(o.tmp.c_str());
        o.tmp.clear();
    }
}

// Half the mean spacing of the series' times, the half-width of a window's
// box in the maps (windows start one point apart).
double halfstep(const series& s)
{
    const int n = npoints(s);
    if (n < 2)
        return 0.5;
    const double span = double(s.t[std::size_t(n - 1)]) - double(s.t[0]);
    const double h = 0.5 * span / double(n - 1);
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
    progress bar = make_progress(periods, stderr, isatty(2) == 1);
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
    commit_tmp(tsv, tn);
    commit_tmp(plt, tn);
    return t;
}

// The command line into o and the grid into periods. False when the run is
// done already: --help or --version answered, with the status in answered.
bool read_command(int argc, const char* const* argv, scanopts& o, std::vector<float>& periods,
                  int& answered)
{
    const unsigned hw = std::thread::hardware_concurrency();
    std::string err;
    switch (parse_options(argc, argv, hw > 0 ? int(hw) : 1, o, err)) {
    case parsed::help:
        std::fputs(help_text().c_str(), stdout);
        answered = std::fflush(stdout) == 0 ? 0 : 1;
        return false;
    case parsed::version:
        std::printf("%s %s\n", prog, TOLMARIN_VERSION);
        answered = std::fflush(stdout) == 0 ? 0 : 1;
        return false;
    case parsed::error:
        usage_end(err);
    case parsed::run:
        break;
    }
    if (!make_grid(o.grid, periods, err))
        usage_end(err);
    return true;
}

// The series file into s as tolmarin reads it, with its pairs that are not
// finite left out as missing values, then checked and merged.
void read_checked(const std::string& name, con& k, series& s)
{
    // The series reader says only "Can't open" when the file cannot be
    // read; the reason comes first, on one line.
    std::error_code ec;
    if (fs::is_directory(name, ec))
        fail_end("cannot read the series file '" + name + "': it is a folder");
    if (std::FILE* f = std::fopen(name.c_str(), "rb"))
        std::fclose(f);
    else
        fail_end("cannot read the series file '" + name + "': " + std::strerror(errno));

    readopts ro;
    ro.drop_missing = true;
    diagnostics d;
    if (!load_series(name, ro, maxseriesbytes, s, d, k))
        throw scanend{1, {}};
    if (d.missing > 0)
        warn(k, missing_warning(name, d, true));
    const axischeck ax = checkaxis(s, k);
    if (ax.descending)
        throw scanend{1, {}};
    if (ax.merged > 0)
        put_line(k.out, std::string(prog) + ": merged " +
                            plural(ax.merged, "run", "runs") +
                            " of equal times into one point each (their values averaged); " +
                            plural(npoints(s), "point remains", "points remain"));
    flush_out(k.out);
}

// The run; the status of an answer to --help or --version, else none (the
// run's warnings decide).
std::optional<int> stages(int argc, const char* const* argv, con& k, tmpnames& tn)
{
    scanopts o;
    std::vector<float> periods;
    int answered = 0;
    if (!read_command(argc, argv, o, periods, answered))
        return answered;
    series s;
    read_checked(o.series, k, s);

    const std::string tsvname = o.name + ".tsv", pltname = o.name + ".plt";
    std::error_code ec;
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
        t = write_files(o, periods, s, tsv, plt, tn);
    } catch (...) {
        drop_tmp(plt, tn);
        drop_tmp(tsv, tn);
        throw;
    }
    if (t.nowindow == t.periods)
        warn(k, "warning: no period of the grid has a window: the series (" +
                    plural(npoints(s), "point", "points") +
                    ") is too short for windows of wfac times the period");
    if (t.big > 0)
        warn(k, limit_warning(t.big));
    return std::nullopt;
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
        const std::optional<int> answered = stages(argc, argv, k, names);
        flush_out(k.out);
        if (answered) {
            status = *answered;
        } else {
            if (std::fflush(stdout) != 0)
                throw iofail{"standard output", "cannot write", errno};
            status = k.nwarn > 0 ? 2 : 0;
        }
    } catch (const scanend& e) {
        status = e.status;
        if (!e.line.empty()) {
            try {
                flush_out(k.out);
            } catch (const iofail&) {
            }
            put_err(k, e.line);
        }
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
