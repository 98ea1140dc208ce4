// The program tolmarin-scan: options, grid, series and time-axis check, the
// scan into temporary files beside the results, and the renames at the end.
#include "scan/scan.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "analysis/sweep.h"
#include "front/load.h"
#include "io/infile.h"
#include "io/replace.h"
#include "io/console.h"
#include "io/sink.h"
#include "output/messages.h"
#include "shared/digest.h"
#include "shared/outfiles.h"
#include "periods/grid.h"
#include "periods/limits.h"
#include "scan/options.h"
#include "shared/perstats.h"
#include "scan/plot.h"
#include "shared/progress.h"
#include "periods/significance.h"
#include "series/detrend.h"
#include "scan/table.h"
#include "shared/tsv.h"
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

// A period as the tables write it.
std::string fnum_text(float v)
{
    std::string s;
    add_tsvnum(s, v);
    return s;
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

// The plot script's identity of a table: its digest and what gnuplot
// checks of it, from the column sums.
void identity(const colsums& c, std::vector<plotinfo::tablecheck>& out)
{
    for (std::size_t i = 0; i < c.cols.size(); ++i)
        out.push_back({c.rows, c.cols[i], c.n[i], c.sum[i]});
}

std::string plot_of(const scanopts& o, const std::vector<float>& periods, const series& s,
                    const outfiles& f, const scantally& t, const sigmap* sig,
                    plotinfo&& pi)
{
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
    pi.detrended = o.detrend;
    pi.origin = o.origin.value_or(0.0);
    pi.timeunit = o.timeunit;
    return plot_script(pi);
}

// The period's map-wide thresholds and the thresholds of its mean
// amplitude, each after its tab.
void add_period_thresholds(std::string& per, const sigmap& sig, std::size_t i)
{
    for (double g : sig.per[i].map_threshold) {
        per += '\t';
        add_tsvnum(per, static_cast<float>(g));
    }
    for (double g : sig.per[i].mean_threshold) {
        per += '\t';
        add_tsvnum(per, static_cast<float>(g));
    }
}

// NAME.periods.tsv, each line ending in the period's global thresholds when
// the scan tests against surrogates.
std::string periods_table(const scantally& t, const sigmap* sig, bool detrend)
{
    std::string per(periods_header);
    per.pop_back();
    per += "\tdetrend";
    if (sig)
        per += global_header(sig->levels) + period_thresholds_header(sig->levels);
    per += std::string(periods_cond_header) + "\n";
    for (std::size_t i = 0; i < t.per.size(); ++i) {
        add_periodsrow(per, t.per[i]);
        per.pop_back();
        per += detrend ? "\tlinear" : "\tnone";
        if (sig) {
            for (double g : sig->per[i].global) {
                per += '\t';
                add_tsvnum(per, static_cast<float>(g));
            }
            add_period_thresholds(per, *sig, i);
        }
        // The windows skipped by the sampling test end the line.
        add_periodscond(per, t.per[i]);
        per += '\n';
    }
    return per;
}

// The tables and the plot script into their temporary files, the closing
// line on stdout, and the renames.
scantally write_files(const scanopts& o, const std::vector<float>& periods, const series& s,
                      outfiles& f, tmpnames& tn, const sigmap* sig, double sigpace)
{
    // The significance columns, then the conditioning, before the header's
    // line end.
    put_block(f.tsv.s, tsv_header.substr(0, tsv_header.size() - 1));
    if (sig)
        put_block(f.tsv.s, sig_header(sig->levels) + map_header(sig->levels));
    put_block(f.tsv.s, std::string(cond_header) + "\n");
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

    const std::string per = periods_table(t, sig, o.detrend);
    put_block(f.periods.s, per);
    finish_tmp(f.tsv);
    finish_tmp(f.periods);
    // The script names the tables' digests and checks their rows, the sum
    // of the amplitudes (and with significance of the p-values) and the
    // sum of the periods' mean amplitudes: the table, read back from the
    // disk, and the periods' table, from memory.
    plotinfo pi;
    colsums tc;
    tc.cols = sig ? std::vector<int>{3, 10} : std::vector<int>{3};
    pi.tsvdigest = sha256_file(f.tsv.tmp, f.tsv.name, &tc);
    identity(tc, pi.tsvcheck);
    sha256 pd;
    sha256_add(pd, per);
    pi.perdigest = sha256_hex(pd);
    colsums pc;
    pc.cols = {6};
    add_colsums(pc, per);
    end_colsums(pc);
    identity(pc, pi.percheck);
    put_block(f.plt.s, plot_of(o, periods, s, f, t, sig, std::move(pi)));
    finish_tmp(f.plt);
    long long gap = 0, cond = 0;
    for (const periodstats& p : t.per) {
        gap += p.gap;
        cond += p.conditioning;
    }
    // The line on stdout comes before the renames: when stdout cannot take
    // it, the run ends without a result and leaves no file.
    std::printf("%s: %s in %s (%s skipped by the local Nyquist test, %s by the gap test,"
                " %s by the conditioning test), periods in %s, plot script %s\n",
                prog, plural(t.rows, "row", "rows").c_str(), f.tsv.name.c_str(),
                std::to_string(t.skipped - gap - cond).c_str(), std::to_string(gap).c_str(),
                std::to_string(cond).c_str(), f.periods.name.c_str(), f.plt.name.c_str());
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
// finite left out as missing values, then checked and merged. The file is
// opened once and what was opened is read: a named pipe gives its data to
// one open only.
void read_checked(const std::string& name, const scanopts& o, console& con, series& s)
{
    infile in;
    if (!open_in(in, name, con, maxseriesbytes)) {
        // open_in has said why a file too long was refused; otherwise the
        // reason, on one line.
        if (in.err == EFBIG) {
            msg_noopen(con.out, name);
            throw scanend{1, {}};
        }
        fail_end("cannot read the series file '" + name + "': " +
                 (in.err == EISDIR ? std::string("it is a folder")
                                   : std::string(std::strerror(in.err))));
    }
    readopts ro;
    ro.drop_missing = true;
    ro.warn_comma = true;
    std::vector<double> times;
    ro.times = &times;
    diagnostics d;
    if (!parse_loaded(in, ro, s, d, con))
        throw scanend{1, {}};
    in.data.clear();
    in.data.shrink_to_fit();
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

// Where a name is: its file's device and inode when it exists, and its
// folder's device and inode and its last component, so that two names can
// be told to be one file even when it does not exist yet.
struct place {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    bool folder = false;
    dev_t fdev = 0;
    ino_t fino = 0;
    std::string last;
};

place place_of(const std::string& name)
{
    place p;
    struct stat st {};
    if (stat(name.c_str(), &st) == 0) {
        p.exists = true;
        p.dev = st.st_dev;
        p.ino = st.st_ino;
    }
    const fs::path path(name);
    p.last = path.filename().string();
    const std::string dir = path.has_parent_path() ? path.parent_path().string() : ".";
    if (stat(dir.c_str(), &st) == 0) {
        p.folder = true;
        p.fdev = st.st_dev;
        p.fino = st.st_ino;
    }
    return p;
}

bool same_file(const place& a, const place& b)
{
    if (a.exists || b.exists)
        return a.exists && b.exists && a.dev == b.dev && a.ino == b.ino;
    return a.folder && b.folder && a.fdev == b.fdev && a.fino == b.fino && a.last == b.last &&
           !a.last.empty();
}

// Refuses, before any work, an output that is the series file itself (as
// the default name of a series called NAME.tsv would make it), by device
// and inode as cp tells "are the same file", or by folder and name for a
// name that does not exist yet.
void refuse_series_as_output(const std::string& series_name,
                             std::initializer_list<std::string> outputs)
{
    const place in = place_of(series_name);
    for (const std::string& n : outputs)
        if (!n.empty() && same_file(in, place_of(n)))
            fail_end("the output " + n + " is the series file " + series_name +
                     ": name the results with -o NAME");
}

// The surrogates' persistence time, said on stderr, and with --surrogates
// the significance of the whole grid into sig, with a progress bar of its
// own.
double significance(const scanopts& o, const std::vector<float>& periods, const series& s,
                    console& con, sigmap& sig)
{
    resolve_tau(s, o.sig, o.threads, sig);
    const double tau = sig.tau;
    const bool estimated = sig.estimated;
    put_line(con.out, std::string(prog) + ": " + tau_line(s, sig));
    flush_out(con.out);
    for (const std::string& w : sig_warnings(sig))
        warn(con, w);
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
    nullmodel nm;
    make_null(s, sig.tau, o.sig.null, nm);
    std::vector<float> x(static_cast<std::size_t>(n));
    if (n > 0)
        make_surrogate(nm, sig.seed, static_cast<std::uint32_t>(o.surrogate_out), x.data());
    const std::string name = surrogate_file(o.name, o.surrogate_out);
    sink f;
    open_side(f, name);
    f.crlf = false;
    char tau[40];
    const auto r = std::to_chars(tau, tau + sizeof tau, sig.tau);
    put_line(f, "# surrogate " + std::to_string(o.surrogate_out) + " of " + o.series +
                    " by tolmarin-scan " + TOLMARIN_VERSION + ": red noise (AR(1)" +
                    (o.sig.null == null_model::bootstrap ? ", the data's innovations drawn again"
                                                         : "") +
                    ") on its times, rescaled to the series' standard deviation,"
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

// --detrend linear: the least-squares line out of the values before
// anything else sees them, and said on stderr.
void detrend_series(series& s, console& con)
{
    const trendline L = remove_line(s);
    if (!L.fitted) {
        put_line(con.out, std::string(prog) +
                              ": detrend: no line to remove (fewer than two distinct times)");
        return;
    }
    char a[40], b[40], c[40];
    const auto ra = std::to_chars(a, a + sizeof a, L.intercept, std::chars_format::general, 6);
    const auto rb = std::to_chars(b, b + sizeof b, L.slope, std::chars_format::general, 6);
    const auto rc = std::to_chars(c, c + sizeof c, L.tmean, std::chars_format::general, 9);
    put_line(con.out, std::string(prog) + ": detrend: removed the least-squares line " +
                          std::string(a, ra.ptr) + " + " + std::string(b, rb.ptr) + " (t - " +
                          std::string(c, rc.ptr) + ")");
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
    // A TOLMARIN_KERNEL that cannot be obeyed ends the run before anything is
    // read or written.
    if (const std::string why = kernel_refusal(); !why.empty())
        fail_end(why);
    // Neighbours that round to one float are kept once: a range too narrow
    // for single precision gives fewer periods than were asked for.
    if (!o.grid.list && !o.grid.bystep && o.grid.min != o.grid.max &&
        periods.size() < std::size_t(o.grid.count))
        warn(con, "warning: the grid holds " + plural(long(periods.size()), "distinct period",
                                                      "distinct periods") +
                      ", not the " + std::to_string(o.grid.count) +
                      " asked for (--count): single precision holds no more from " +
                      fnum_text(o.grid.min) + " to " + fnum_text(o.grid.max));
    const std::string tsvname = o.name + ".tsv", pername = o.name + ".periods.tsv",
                      pltname = o.name + ".plt";
    const std::string surname = o.surrogate_out > 0 ? surrogate_file(o.name, o.surrogate_out)
                                                    : std::string();
    refuse_series_as_output(o.series, {tsvname, pername, pltname, surname});
    series s;
    read_checked(o.series, o, con, s);
    if (o.sig.surrogates > 0) {
        const std::string why = memory_refusal(
            signif_bytes(std::size_t(npoints(s)), o.sig.surrogates, periods.size(), o.threads,
                         o.sig.levels.size()),
            memory_limit(), o.sig.surrogates, std::size_t(npoints(s)));
        if (!why.empty())
            fail_end(why);
    }
    if (o.detrend)
        detrend_series(s, con);
    sigmap sig;
    double sigpace = 0.0;  // the significance pass's seconds per unit of work
    if (o.sig.surrogates > 0 || o.surrogate_out > 0)
        sigpace = significance(o, periods, s, con, sig);

    std::error_code ec;
    for (const std::string& n : {tsvname, pername, pltname, surname})
        if (!n.empty() && fs::is_directory(n, ec))
            fail_end(n + ": cannot create: it is a folder");
    // What killed writers of these names left behind.
    for (const std::string& n : {tsvname, pername, pltname})
        remove_stale(n);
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
