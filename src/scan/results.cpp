// The result files of a scan, written under temporary names and committed
// together: the window table as the engine renders it, the periods' table,
// the plot script with the tables' digests and sums.
#include "scan/results.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include <unistd.h>

#include "io/sink.h"
#include "scan/ends.h"
#include "scan/plot.h"
#include "scan/table.h"
#include "shared/digest.h"
#include "shared/progress.h"
#include "shared/tsv.h"

namespace tolmarin {

namespace fs = std::filesystem;

namespace {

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
                    const outfiles& f, const scantally& t, const sigmap* sig, plotinfo&& pi)
{
    pi.tsv = fs::path(f.tsv.name).filename().string();
    pi.periodstsv = fs::path(f.periods.name).filename().string();
    pi.series = o.series;
    pi.periods = periods;
    pi.logaxis = !o.grid.linear;
    pi.wfac = o.win.wfac;
    pi.shape = o.win.shape;
    pi.unwrap = o.unwrap;
    pi.weighted = o.win.fit.weighted;
    pi.maxgap = o.win.fit.maxgap;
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

} // namespace

scanwork work_of(const scanopts& o, const std::vector<float>& periods, const series& s, bool shown)
{
    if (!shown)
        return {std::vector<double>(periods.size(), 0.0), std::vector<double>(periods.size(), 0.0)};
    return scan_work(periods, s, o.win.wfac, o.sig.surrogates, o.win.shape, o.win.fit.weighted);
}

scantally write_files(const scanopts& o, const std::vector<float>& periods, const series& s,
                      outfiles& f, tmpnames& tn, sigmap* sig, double sigpace)
{
    // The significance columns, then the conditioning, before the header's
    // line end.
    put_block(f.tsv.s, tsv_header.substr(0, tsv_header.size() - 1));
    if (sig)
        put_block(f.tsv.s, sig_header(sig->levels) + map_header(sig->levels));
    put_block(f.tsv.s, std::string(cond_header) + "\n");
    scanconf conf;
    conf.win = o.win;
    conf.unwrap = o.unwrap;
    conf.threads = o.threads;
    const bool shown = isatty(2) == 1;
    progress bar = sig ? data_progress(work_of(o, periods, s, shown), stderr, shown)
                       : make_progress(periods, s, o.win.wfac, stderr, shown);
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

} // namespace tolmarin
