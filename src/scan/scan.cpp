// The program tolmarin-scan: options, grid, series and time-axis check, the
// scan into temporary files beside the results, and the renames at the end.
#include "scan/scan.h"

#include <cerrno>
#include <charconv>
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
#include "scan/outfiles.h"
#include "scan/grid.h"
#include "scan/limits.h"
#include "scan/options.h"
#include "scan/perstats.h"
#include "scan/plot.h"
#include "scan/progress.h"
#include "scan/significance.h"
#include "scan/table.h"
#include "scan/tsv.h"
#include "series/series.h"
#include "series/times.h"
#include "signif/surrogate.h"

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

// The model of both passes' work for the progress bars; nothing when they
// are not shown.
scanwork work_of(const scanopts& o, const std::vector<float>& periods, const series& s,
                 bool shown)
{
    if (!shown)
        return {std::vector<double>(periods.size(), 0.0), std::vector<double>(periods.size(), 0.0)};
    return scan_work(periods, s, o.wfac, o.sig.surrogates, o.iwin, o.fit.weighted);
}

// The three files a scan writes, under temporary names until they are
// renamed.
struct outfiles {
    tmpout tsv, periods, plt;
};

// The high quantile of the fitted amplitudes that tops the amplitude map's
// colour scale, so that a handful of extreme windows cannot wash out the
// rest.
constexpr double colourquantile = 0.99;

// Where the phase map shows a phase: at windows whose amplitude is at least
// this fraction of their period's largest.
constexpr double phasefraction = 0.5;

std::string plot_of(const scanopts& o, const std::vector<float>& periods, const series& s,
                    const outfiles& f, const scantally& t, const sigmap* sig)
{
    plotinfo pi;
    pi.tsv = fs::path(f.tsv.name).filename().string();
    pi.periodstsv = fs::path(f.periods.name).filename().string();
    pi.series = o.series;
    pi.periods = periods;
    pi.logaxis = !o.grid.linear;
    pi.wfac = o.wfac;
    pi.iwin = o.iwin;
    pi.unwrap = o.unwrap;
    pi.weighted = o.fit.weighted;
    pi.maxgap = o.fit.maxgap;
    pi.halfstep = halfstep(s);
    pi.quantile = colourquantile;
    pi.colourtop = amp_quantile(t.hist, colourquantile);
    pi.phasefraction = phasefraction;
    for (const periodstats& p : t.per)
        pi.ampmax.push_back(p.amp_max);
    pi.sig = sig;
    pi.origin = o.origin.value_or(0.0);
    pi.timeunit = o.timeunit;
    return plot_script(pi);
}

// NAME.periods.tsv, each line ending in the period's global thresholds when
// the scan tests against surrogates.
std::string periods_table(const scantally& t, const sigmap* sig)
{
    std::string per(periods_header);
    if (sig) {
        per.pop_back();
        per += global_header(sig->levels) + "\n";
    }
    for (std::size_t i = 0; i < t.per.size(); ++i) {
        add_periodsrow(per, t.per[i]);
        if (!sig)
            continue;
        per.pop_back();
        for (double g : sig->per[i].global) {
            per += '\t';
            add_tsvnum(per, static_cast<float>(g));
        }
        per += '\n';
    }
    return per;
}

// The tables and the plot script into their temporary files, the closing
// line on stdout, and the renames.
scantally write_files(const scanopts& o, const std::vector<float>& periods, const series& s,
                      outfiles& f, tmpnames& tn, const sigmap* sig, double sigpace)
{
    if (sig) {
        // The significance columns before the header's line end.
        put_block(f.tsv.s, tsv_header.substr(0, tsv_header.size() - 1));
        put_block(f.tsv.s, sig_header(sig->levels) + "\n");
    } else {
        put_block(f.tsv.s, tsv_header);
    }
    scanconf conf;
    conf.wfac = o.wfac;
    conf.iwin = o.iwin;
    conf.unwrap = o.unwrap;
    conf.threads = o.threads;
    conf.fit = o.fit;
    const bool shown = isatty(2) == 1;
    progress bar = sig ? data_progress(work_of(o, periods, s, shown), stderr, shown)
                       : make_progress(periods, s, o.wfac, stderr, shown);
    bar.prior = sigpace;
    scantally t;
    try {
        t = run_scan(s, periods, conf, f.tsv.s, bar, sig, o.origin ? &*o.origin : nullptr);
    } catch (...) {
        clear_progress(bar);
        throw;
    }
    clear_progress(bar);

    put_block(f.periods.s, periods_table(t, sig));
    put_block(f.plt.s, plot_of(o, periods, s, f, t, sig));
    finish_tmp(f.tsv);
    finish_tmp(f.periods);
    finish_tmp(f.plt);
    long long gap = 0;
    for (const periodstats& p : t.per)
        gap += p.gap;
    // The line on stdout comes before the renames: when stdout cannot take
    // it, the run ends without a result and leaves no file.
    std::printf("%s: %s in %s (%s skipped by the local Nyquist test, %s by the gap test),"
                " periods in %s, plot script %s\n",
                prog, plural(t.rows, "row", "rows").c_str(), f.tsv.name.c_str(),
                std::to_string(t.skipped - gap).c_str(), std::to_string(gap).c_str(),
                f.periods.name.c_str(), f.plt.name.c_str());
    if (std::fflush(stdout) != 0)
        throw iofail{"standard output", "cannot write", errno};
    commit_files(f.tsv, {&f.periods, &f.plt}, tn);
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

// With --origin, the series' times from their double values less the
// origin; with or without, the warning when single precision does not keep
// the times' spacings.
void shift_times(const std::string& name, const scanopts& o, const std::vector<double>& times,
                 console& con, series& s)
{
    if (o.origin)
        s.t = shifted_times(times, *o.origin);
    const timeshift ts = check_times(times, s.t, o.origin.value_or(0.0));
    if (ts.changed == 0)
        return;
    precisionfind p;
    p.spacings = ts.spacings;
    p.changed = ts.changed;
    p.equal = ts.equal;
    p.first = ts.first;
    p.origin = o.origintext;
    p.suggest = level_text(suggested_origin(times));
    warn(con, precision_warning(name, p, optstyle::command));
}

// The series file into s as tolmarin reads it, with its pairs that are not
// finite left out as missing values, then checked and merged.
void read_checked(const std::string& name, const scanopts& o, console& con, series& s)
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
    std::vector<double> times;
    ro.times = &times;
    diagnostics d;
    if (!load_series(name, ro, maxseriesbytes, s, d, con))
        throw scanend{1, {}};
    if (d.missing > 0)
        warn(con, missing_warning(name, d, true));
    shift_times(name, o, times, con, s);
    const axischeck ax = checkaxis(s, con);
    if (ax.descending)
        throw scanend{1, {}};
    if (ax.merged > 0)
        put_line(con.out, std::string(prog) + ": merged " +
                            plural(ax.merged, "run", "runs") +
                            " of equal times into one point each (their values averaged); " +
                            plural(npoints(s), "point remains", "points remain"));
    flush_out(con.out);
}

// The surrogates' persistence time, said on stderr, and with --surrogates
// the significance of the whole grid into sig, with a progress bar of its
// own.
double significance(const scanopts& o, const std::vector<float>& periods, const series& s,
                    console& con, sigmap& sig)
{
    bool estimated = false;
    const double tau = tau_of(s, o.sig, estimated);
    sig.surrogates = o.sig.surrogates;
    sig.seed = o.sig.seed;
    sig.tau = tau;
    sig.estimated = estimated;
    sig.levels = o.sig.levels;
    put_line(con.out, std::string(prog) + ": " + tau_line(s, sig));
    flush_out(con.out);
    if (o.sig.surrogates == 0)
        return 0.0;
    const bool shown = isatty(2) == 1;
    progress bar = sig_progress(work_of(o, periods, s, shown), stderr, shown);
    const int total = static_cast<int>(periods.size());
    try {
        run_significance(s, periods, o.wfac, o.iwin, o.fit, o.threads, o.sig, tau, estimated,
                         sig, [&](std::size_t i) { tick(bar, static_cast<int>(i) + 1, total); });
    } catch (...) {
        clear_progress(bar);
        throw;
    }
    clear_progress(bar);
    return pace_of(bar, std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                                      bar.start).count());
}

// Surrogate o.surrogate_out as a series file: the times of the series as the
// scan read them, the surrogate's values, each the shortest text that reads
// back as the same float, so the file is the very series the engine tested.
void write_surrogate(const scanopts& o, const series& s, const sigmap& sig)
{
    const int n = npoints(s);
    double mean = 0.0, sd = 0.0;
    moments(s, mean, sd);
    std::vector<float> x(static_cast<std::size_t>(n));
    if (n > 0)
        make_surrogate(s, sd, sig.tau, sig.seed, static_cast<std::uint32_t>(o.surrogate_out),
                       x.data());
    const std::string name = surrogate_file(o.name, o.surrogate_out);
    sink f;
    open_side(f, name);
    f.crlf = false;
    char tau[40];
    const auto r = std::to_chars(tau, tau + sizeof tau, sig.tau);
    put_line(f, "# surrogate " + std::to_string(o.surrogate_out) + " of " + o.series +
                    " by tolmarin-scan " + TOLMARIN_VERSION + ": red noise (AR(1)) on its times,"
                    " tau = " + std::string(tau, r.ptr) + ", seed " + std::to_string(sig.seed));
    std::string line;
    for (int i = 0; i < n; ++i) {
        line.clear();
        add_tsvtime(line, s.t[static_cast<std::size_t>(i)], o.origin ? &*o.origin : nullptr);
        line += ' ';
        add_tsvnum(line, x[static_cast<std::size_t>(i)]);
        put_line(f, line);
    }
    close_out(f);
    std::printf("%s: surrogate %d in %s\n", prog, o.surrogate_out, name.c_str());
    if (std::fflush(stdout) != 0)
        throw iofail{"standard output", "cannot write", errno};
}

// The run; the status of an answer to --help or --version, else none (the
// run's warnings decide).
std::optional<int> stages(int argc, const char* const* argv, console& con, tmpnames& tn)
{
    scanopts o;
    std::vector<float> periods;
    int answered = 0;
    if (!read_command(argc, argv, o, periods, answered))
        return answered;
    series s;
    read_checked(o.series, o, con, s);
    sigmap sig;
    double sigpace = 0.0;  // the significance pass's seconds per unit of work
    if (o.sig.surrogates > 0 || o.surrogate_out > 0)
        sigpace = significance(o, periods, s, con, sig);

    const std::string tsvname = o.name + ".tsv", pername = o.name + ".periods.tsv",
                      pltname = o.name + ".plt";
    std::error_code ec;
    const std::string surname = o.surrogate_out > 0 ? surrogate_file(o.name, o.surrogate_out)
                                                    : std::string();
    for (const std::string& n : {tsvname, pername, pltname, surname})
        if (!n.empty() && fs::is_directory(n, ec))
            fail_end(n + ": cannot create: it is a folder");
    const mode_t mask = umask(0);
    umask(mask);
    outfiles f;
    scantally t;
    try {
        open_tmp(f.tsv, tn, tsvname, 0, 0666 & ~mask);
        open_tmp(f.periods, tn, pername, 1, 0666 & ~mask);
        open_tmp(f.plt, tn, pltname, 2, 0666 & ~mask);
        t = write_files(o, periods, s, f, tn, o.sig.surrogates > 0 ? &sig : nullptr, sigpace);
    } catch (...) {
        drop_tmp(f.plt, tn);
        drop_tmp(f.periods, tn);
        drop_tmp(f.tsv, tn);
        throw;
    }
    for (const std::string& w : period_warnings(t.per, npoints(s), t.big))
        warn(con, w);
    if (o.surrogate_out > 0)
        write_surrogate(o, s, sig);
    return std::nullopt;
}

} // namespace

int scan_main(int argc, const char* const* argv, tmpnames& names)
{
    // The reader's and the time-axis check's messages go to stderr.
    console con;
    con.out = stream_sink(stderr, "standard error");
    con.prog = prog;
    int status = 0;
    try {
        const std::optional<int> answered = stages(argc, argv, con, names);
        flush_out(con.out);
        if (answered) {
            status = *answered;
        } else {
            if (std::fflush(stdout) != 0)
                throw iofail{"standard output", "cannot write", errno};
            status = con.nwarn > 0 ? 2 : 0;
        }
    } catch (const scanend& e) {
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
