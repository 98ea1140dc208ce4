// The program tolmarin-scan: options, grid, series and time-axis check, the
// scan into temporary files beside the results, and the renames at the end.
#include "scan/scan.h"

#include <cerrno>
#include <cmath>
#include <csignal>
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
#include "scan/engine.h"
#include "scan/grid.h"
#include "scan/options.h"
#include "scan/plot.h"
#include "scan/progress.h"
#include "scan/tsv.h"
#include "series/axis.h"
#include "series/read.h"
#include "series/series.h"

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

// The temporary files, for the signal handler: removed when the run is
// stopped by a signal before they are renamed. The program's only state
// outside main's frame; a name counts only while its flag is set, so the
// handler never sees one half-copied, and it uses nothing but unlink.
char tmpnames[2][4096];
volatile std::sig_atomic_t tmpset[2] = {0, 0};

extern "C" void on_signal(int sig)
{
    for (int i = 0; i < 2; ++i)
        if (tmpset[i])
            unlink(tmpnames[i]);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void catch_signals()
{
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        std::signal(sig, on_signal);
}

// A result file written under a temporary name in its own folder, renamed
// to its name by commit, removed by the destructor otherwise.
class tmpout {
public:
    tmpout(const std::string& name, int slot, mode_t mode) : name_(name), slot_(slot)
    {
        std::string tmpl = name + ".part-XXXXXX";
        if (tmpl.size() >= sizeof tmpnames[0])
            fail_end(name + ": cannot create: the name is too long");
        errno = 0;
        const int fd = mkstemp(tmpl.data());
        if (fd < 0)
            fail_end(name + ": cannot create: " + std::strerror(errno));
        tmp_ = tmpl;
        std::strcpy(tmpnames[slot_], tmp_.c_str());
        tmpset[slot_] = 1;
        fchmod(fd, mode);
        f_ = fdopen(fd, "wb");
        if (!f_) {
            close(fd);
            fail_end(name + ": cannot create: " + std::strerror(errno));
        }
        std::setvbuf(f_, nullptr, _IOFBF, 1 << 20);
    }
    ~tmpout()
    {
        if (f_)
            std::fclose(f_);
        if (!tmp_.empty()) {
            tmpset[slot_] = 0;
            std::remove(tmp_.c_str());
        }
    }
    tmpout(const tmpout&) = delete;
    tmpout& operator=(const tmpout&) = delete;

    void write(std::string_view text)
    {
        errno = 0;
        if (std::fwrite(text.data(), 1, text.size(), f_) != text.size())
            throw iofail{name_, "cannot write", errno};
    }

    // Closes the file (its last writes are checked here).
    void finish()
    {
        std::FILE* f = f_;
        f_ = nullptr;
        errno = 0;
        const bool bad = std::ferror(f) != 0;
        if (std::fclose(f) != 0 || bad)
            throw iofail{name_, "cannot write", errno};
    }

    // Gives the file its name.
    void commit()
    {
        errno = 0;
        if (std::rename(tmp_.c_str(), name_.c_str()) != 0)
            throw iofail{name_, "cannot create", errno};
        tmpset[slot_] = 0;
        tmp_.clear();
    }

private:
    std::string name_;
    std::string tmp_;
    int slot_;
    std::FILE* f_ = nullptr;
};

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

void stages(int argc, const char* const* argv, con& k)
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
    catch_signals();
    tmpout tsv(tsvname, 0, 0666 & ~mask);
    tmpout plt(pltname, 1, 0666 & ~mask);

    tsv.write(tsv_header);
    scanspec spec;
    spec.wfac = o.wfac;
    spec.iwin = o.iwin;
    spec.unwrap = o.unwrap;
    spec.threads = o.threads;
    progress bar = make_progress(periods, stderr, isatty(2) == 1);
    scantally t;
    try {
        t = run_scan(*s, periods, spec, [&](std::string_view text) { tsv.write(text); }, bar);
    } catch (...) {
        clear_progress(bar);
        throw;
    }
    clear_progress(bar);

    plotinfo pi;
    pi.tsv = fs::path(tsvname).filename().string();
    pi.series = o.series;
    pi.periods = periods;
    pi.logaxis = !o.grid.linear;
    pi.wfac = o.wfac;
    pi.iwin = o.iwin;
    pi.unwrap = o.unwrap;
    pi.halfstep = halfstep(*s);
    plt.write(plot_script(pi));
    tsv.finish();
    plt.finish();
    // The line on stdout comes before the renames: when stdout cannot take
    // it, the run ends without a result and leaves no file.
    std::printf("%s: %s in %s (%s skipped by the local Nyquist test), plot script %s\n", prog,
                plural(t.rows, "row", "rows").c_str(), tsvname.c_str(),
                std::to_string(t.skipped).c_str(), pltname.c_str());
    if (std::fflush(stdout) != 0)
        throw iofail{"standard output", "cannot write", errno};
    tsv.commit();
    plt.commit();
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

int scan_main(int argc, const char* const* argv)
{
    // The reader's and the time-axis check's messages go to stderr.
    con k;
    k.out = stream_sink(stderr, "standard error");
    k.prog = prog;
    int status = 0;
    try {
        stages(argc, argv, k);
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
