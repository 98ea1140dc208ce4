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
#include "seriesfile/load.h"
#include "io/infile.h"
#include "io/replace.h"
#include "io/console.h"
#include "io/sink.h"
#include "output/messages.h"
#include "shared/runmain.h"
#include "shared/digest.h"
#include "shared/outfiles.h"
#include "periods/grid.h"
#include "periods/limits.h"
#include "scan/options.h"
#include "shared/perstats.h"
#include "scan/input.h"
#include "scan/plot.h"
#include "scan/results.h"
#include "scan/ends.h"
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

// A period as the tables write it.
std::string fnum_text(float v)
{
    std::string s;
    add_tsvnum(s, v);
    return s;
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
        run_significance(s, periods, o.win, o.threads, o.sig, tau, estimated, sig,
                         [&](std::size_t i) { tick(bar, static_cast<int>(i) + 1, total); });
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
                    (o.sig.null == null_kind::bootstrap ? ", the data's innovations drawn again"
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
    for (const std::string& w : period_warnings(t.per, npoints(s), t.limit_rows))
        warn(con, w);
    if (o.surrogate_out > 0)
        write_surrogate(o, s, sig);
    return std::nullopt;
}

} // namespace

int scan_main(int argc, const char* const* argv, tmpnames& names)
{
    return run_map_program<scanend>(prog, [&](console& con) {
        return stages(argc, argv, con, names);
    });
}

} // namespace tolmarin
