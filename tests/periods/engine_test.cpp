// The scan engine against tolmarin's own sweep: for every period of a grid
// the rows are bit for bit the rows of sweep_rows() with filtper = P, the skipped
// windows are the ones sweep_rows() logs, and the table does not depend on the
// number of threads or on how many periods are in flight.
#include "scan/table.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/signal.h"
#include "analysis/sweep.h"
#include "run/report.h"
#include "io/console.h"
#include "io/sink.h"
#include "output/messages.h"
#include "output/result.h"
#include "periods/grid.h"
#include "shared/tsv.h"
#include "seriesfile/load.h"
#include "support/series.h"

using namespace tolmarin;

namespace {

// Times with random spacing from lo to hi; values a sinusoid of period 11
// with noise.
std::unique_ptr<series> uneven(int n, float lo, float hi, unsigned seed, double t0 = 0.0)
{
    auto s = std::make_unique<series>();
    resize_series(*s, n);
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> step(lo, hi);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    double t = t0;
    for (int i = 0; i < n; ++i) {
        t += step(gen);
        s->t[i] = static_cast<float>(t);
        s->x[i] = static_cast<float>(3.0 * std::sin(2.0 * M_PI * t / 11.0) + noise(gen));
    }
    return s;
}

// Dense, then sparse (spacing 7), then dense: windows in the sparse part
// fail the local Nyquist test for periods below about 14.
std::unique_ptr<series> with_sparse_part()
{
    auto s = std::make_unique<series>();
    resize_series(*s, 600);
    double t = 0.0;
    int i = 0;
    for (; i < 600; ++i) {
        t += (i >= 200 && i < 260) ? 7.0 : 0.5 + 0.25 * std::sin(i * 1.7);
        s->t[i] = static_cast<float>(t);
        s->x[i] = static_cast<float>(std::sin(t / 3.0) + 0.1 * std::cos(i * 0.37));
    }
    return s;
}

// Runs of equal times, merged by the time-axis check as tolmarin merges them.
std::unique_ptr<series> with_duplicates()
{
    auto s = uneven(500, 0.2f, 1.8f, 7);
    for (int i = 40; i < 500; i += 37) {
        s->t[i] = s->t[i - 1];
        if (i + 1 < 500 && i % 2 == 0)
            s->t[i + 1] = s->t[i - 1];
    }
    console k;
    k.out = memory_sink("console", false);
    const axischeck ax = checkaxis(*s, k);
    EXPECT_FALSE(ax.descending);
    EXPECT_GT(ax.merged, 10);
    return s;
}

// The table split into rows.
struct row {
    float period, time, amp, phase, signal;
    bool fitted;
    float harm, gap;
    std::string why;
    float cond;
};

float num(std::string_view f)
{
    float v = 0.0f;
    auto r = std::from_chars(f.data(), f.data() + f.size(), v);
    EXPECT_TRUE(r.ec == std::errc() && r.ptr == f.data() + f.size()) << f;
    return v;
}

std::vector<row> parse(const std::string& tsv)
{
    std::vector<row> out;
    std::size_t b = 0;
    while (b < tsv.size()) {
        const std::size_t e = tsv.find('\n', b);
        std::string_view line(tsv.data() + b, e - b);
        b = e + 1;
        std::vector<std::string_view> f;
        std::size_t c = 0;
        for (;;) {
            const std::size_t t = line.find('\t', c);
            f.push_back(line.substr(c, t == line.npos ? line.npos : t - c));
            if (t == line.npos)
                break;
            c = t + 1;
        }
        EXPECT_EQ(f.size(), 10u) << line;
        if (f.size() != 10)
            break;
        EXPECT_TRUE(f[5] == "1" || f[5] == "0");
        out.push_back({num(f[0]), num(f[1]), num(f[2]), num(f[3]), num(f[4]), f[5] == "1",
                       num(f[6]), num(f[7]), std::string(f[8]), num(f[9])});
    }
    return out;
}

bool same(float a, float b)
{
    return (std::isnan(a) && std::isnan(b)) ||
           std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

std::string scan_text(const series& s, const std::vector<float>& periods, const scanconf& conf,
                      scantally* tally = nullptr)
{
    sink out = memory_sink("map.tsv", false);
    progress bar;
    scantally t = run_scan(s, periods, conf, out, bar);
    if (tally)
        *tally = t;
    return out.buf;
}

// The bit-identity property: the scan's rows of every period against a
// sweep_rows() of its own.
void expect_rows_of_sweep(const series& s, const std::vector<float>& periods,
                          const scanconf& conf)
{
    scantally tally;
    const std::vector<row> table = parse(scan_text(s, periods, conf, &tally));
    std::size_t at = 0;
    long long nbig = 0, nrows = 0;
    for (float p : periods) {
        auto r = std::make_unique<rows>();
        sink nyq = memory_sink("Nyq_err.dat");
        sink out = discard_sink("console");
        sweep_rows(s, winwidth_of(p, conf.win.wfac), filtfrq_of(p), *r, conf.unwrap, conf.win.shape,
                   nyq, out);
        sink res = discard_sink("result");
        heading h;
        h.filtper = p;
        h.filtfrq = filtfrq_of(p);
        nbig += write_result(res, h, *r);
        nrows += tolmarin::nrows(*r) + r->nnyq;

        sink skipped = memory_sink("Nyq_err.dat");
        int fitted = 0;
        const std::size_t first = at;
        for (; at < table.size() && table[at].period == p; ++at) {
            const row& w = table[at];
            if (!w.fitted) {
                EXPECT_TRUE(std::isnan(w.amp) && std::isnan(w.phase) && std::isnan(w.signal));
                EXPECT_TRUE(std::isnan(w.harm));
                EXPECT_EQ(w.why, "nyquist");
                EXPECT_TRUE(std::isnan(w.cond));
                line_nyq(skipped, w.time);
                continue;
            }
            EXPECT_EQ(w.why, "none");
            ASSERT_LT(fitted, tolmarin::nrows(*r)) << "period " << p;
            const int k = fitted++;
            EXPECT_TRUE(same(w.time, r->tout[k])) << "period " << p << " row " << k;
            EXPECT_TRUE(same(w.amp, r->amp[k])) << "period " << p << " row " << k;
            EXPECT_TRUE(same(w.phase, r->phase[k])) << "period " << p << " row " << k;
            EXPECT_TRUE(same(w.signal, signal_of(filtfrq_of(p), r->tout[k], r->amp[k], r->phase[k])))
                << "period " << p << " row " << k;
        }
        EXPECT_EQ(fitted, tolmarin::nrows(*r)) << "period " << p;
        EXPECT_EQ(static_cast<int>(at - first) - fitted, r->nnyq) << "period " << p;
        EXPECT_EQ(skipped.buf, nyq.buf) << "period " << p;
    }
    EXPECT_EQ(at, table.size());
    EXPECT_EQ(tally.rows, nrows);
    EXPECT_EQ(tally.limit_rows, nbig);
    EXPECT_EQ(tally.periods, static_cast<int>(periods.size()));
}

std::vector<float> loggrid(float lo, float hi, int n)
{
    gridopts g;
    g.min = lo;
    g.max = hi;
    g.count = n;
    std::vector<float> p;
    std::string err;
    EXPECT_TRUE(make_grid(g, p, err));
    return p;
}

scanconf conf_of(float wfac, int iwin, bool unwrap, int threads)
{
    scanconf s;
    s.win.wfac = wfac;
    s.win.shape = static_cast<taper>(iwin);
    s.unwrap = unwrap;
    s.threads = threads;
    return s;
}

TEST(ScanEngine, RowsAreThoseOfTheSweepOnAnUnevenSeries)
{
    auto s = uneven(700, 0.3f, 1.7f, 1);
    expect_rows_of_sweep(*s, loggrid(5.0f, 60.0f, 24), conf_of(3.0f, 2, true, 4));
}

// One thread takes the records of written periods again for later ones:
// periods with many more and many fewer windows and rows than the one
// before them in the record, in turn, and with skipped windows.
TEST(ScanEngine, LongAndShortWindowsInTurnOnOneThread)
{
    auto s = uneven(5000, 0.3f, 1.7f, 4);
    expect_rows_of_sweep(*s, {400.0f, 2.0f, 300.0f, 3.0f, 150.0f, 5.0f},
                         conf_of(3.0f, 2, true, 1));
    auto sp = with_sparse_part();
    expect_rows_of_sweep(*sp, {2.0f, 30.0f, 2.5f, 20.0f, 3.0f}, conf_of(3.0f, 2, true, 1));
}

TEST(ScanEngine, EveryTaperWithAndWithoutUnwrapping)
{
    auto s = uneven(400, 0.1f, 2.5f, 2);
    for (int iwin = 0; iwin <= 4; ++iwin)
        for (bool unwrap : {true, false}) {
            SCOPED_TRACE("iwin " + std::to_string(iwin) + (unwrap ? " unwrap" : ""));
            expect_rows_of_sweep(*s, {4.0f, 11.0f, 22.0f, 41.0f}, conf_of(2.5f, iwin, unwrap, 3));
        }
}

TEST(ScanEngine, MergedDuplicates)
{
    auto s = with_duplicates();
    expect_rows_of_sweep(*s, loggrid(3.0f, 50.0f, 17), conf_of(3.0f, 2, true, 5));
}

TEST(ScanEngine, SkippedWindowsAreAmongTheRows)
{
    auto s = with_sparse_part();
    std::vector<float> periods = loggrid(2.0f, 30.0f, 20);
    scantally t;
    scan_text(*s, periods, conf_of(3.0f, 2, true, 2), &t);
    EXPECT_GT(t.skipped, 100);
    EXPECT_GT(t.fitted, 1000);
    expect_rows_of_sweep(*s, periods, conf_of(3.0f, 2, true, 2));
    expect_rows_of_sweep(*s, periods, conf_of(1.5f, 1, false, 2));
}

TEST(ScanEngine, LinearGridAndALongWindowFactor)
{
    auto s = uneven(300, 0.5f, 1.5f, 3);
    gridopts g;
    g.min = 2.0f;
    g.max = 40.0f;
    g.count = 15;
    g.linear = true;
    std::vector<float> p;
    std::string err;
    ASSERT_TRUE(make_grid(g, p, err));
    expect_rows_of_sweep(*s, p, conf_of(7.0f, 3, true, 6));
}

TEST(ScanEngine, TimesBeyondTheArgumentLimitAndANotANumberTime)
{
    // Times near 10^6: omega t passes 823,000 radians for the short periods.
    auto s = uneven(300, 0.5f, 1.5f, 4, 1.0e6);
    s->t[150] = std::numeric_limits<float>::quiet_NaN();
    scantally t;
    scan_text(*s, {5.0f, 9.0f, 100.0f}, conf_of(3.0f, 2, true, 3), &t);
    EXPECT_GT(t.limit_rows, 0);
    expect_rows_of_sweep(*s, {5.0f, 9.0f, 100.0f}, conf_of(3.0f, 2, true, 3));
}

TEST(ScanEngine, ShortSeriesHaveNoWindows)
{
    auto s = uneven(2, 0.5f, 1.5f, 5);
    scantally t;
    EXPECT_EQ(scan_text(*s, {1.0f, 2.0f}, conf_of(3.0f, 2, true, 2), &t), "");
    EXPECT_EQ(t.nowindow, 2);
    EXPECT_EQ(t.rows, 0);
    EXPECT_EQ(scan_text(*s, {}, conf_of(3.0f, 2, true, 2), &t), "");
}

// Each period's statistics against those recomputed from its rows: counts
// by the test named in the row, mean in window order, median of a sorted
// copy, largest; and the histogram holds every fitted amplitude.
void expect_stats_of_rows(const std::vector<row>& table, const std::vector<float>& periods,
                          const scantally& t)
{
    ASSERT_EQ(t.per.size(), periods.size());
    std::size_t at = 0;
    std::uint64_t amps = 0;
    for (std::size_t i = 0; i < periods.size(); ++i) {
        const periodstats& p = t.per[i];
        SCOPED_TRACE("period " + std::to_string(periods[i]));
        EXPECT_EQ(p.period, periods[i]);
        long long n = 0, fitted = 0, nyq = 0, gap = 0;
        std::vector<float> a, h;
        for (; at < table.size() && table[at].period == periods[i]; ++at, ++n) {
            const row& w = table[at];
            fitted += w.fitted;
            nyq += w.why == "nyquist";
            gap += w.why == "gap";
            if (w.fitted && std::isfinite(w.amp))
                a.push_back(w.amp);
            if (w.fitted && std::isfinite(w.harm))
                h.push_back(w.harm);
        }
        amps += a.size();
        EXPECT_EQ(p.windows, n);
        EXPECT_EQ(p.fitted, fitted);
        EXPECT_EQ(p.nyquist, nyq);
        EXPECT_EQ(p.gap, gap);
        EXPECT_EQ(fitted + nyq + gap, n);
        for (auto [v, mean, median, max] :
             {std::tuple{&a, p.amp_mean, p.amp_median, p.amp_max},
              std::tuple{&h, p.harm_mean, p.harm_median, p.harm_max}}) {
            if (v->empty()) {
                EXPECT_TRUE(std::isnan(mean) && std::isnan(median) && std::isnan(max));
                continue;
            }
            double sum = 0.0;
            for (float x : *v)
                sum += x;
            EXPECT_EQ(mean, static_cast<float>(sum / double(v->size())));
            std::sort(v->begin(), v->end());
            const std::size_t m = v->size() / 2;
            EXPECT_EQ(median, v->size() % 2 ? (*v)[m]
                                            : static_cast<float>(0.5 * (double((*v)[m - 1]) +
                                                                        double((*v)[m]))));
            EXPECT_EQ(max, v->back());
        }
    }
    EXPECT_EQ(at, table.size());
    EXPECT_EQ(t.hist.n, amps);
}

TEST(ScanEngine, PerPeriodStatisticsAreThoseOfTheRows)
{
    auto s = with_sparse_part();
    const std::vector<float> periods = loggrid(2.0f, 30.0f, 20);
    for (double maxgap : {std::numeric_limits<double>::infinity(), 1.0, 0.2}) {
        SCOPED_TRACE("max gap " + std::to_string(maxgap));
        scanconf c = conf_of(3.0f, 2, true, 3);
        c.win.fit.maxgap = maxgap;
        scantally t;
        const std::vector<row> table = parse(scan_text(*s, periods, c, &t));
        expect_stats_of_rows(table, periods, t);
        scantally one;
        c.threads = 1;
        scan_text(*s, periods, c, &one);
        EXPECT_TRUE(one.hist.bins == t.hist.bins);
    }
    // Periods without a window and a series too short for any.
    auto u = uneven(60, 0.5f, 1.5f, 9);
    scantally t;
    const std::vector<float> longer{5.0f, 40.0f, 400.0f};
    expect_stats_of_rows(parse(scan_text(*u, longer, conf_of(3.0f, 0, true, 2), &t)), longer, t);
    EXPECT_EQ(t.per[2].windows, 0);
}

// The gap test only takes windows away: every window fitted under it is
// fitted alike without it, and every window it skips has a largest spacing
// above the limit, which both scans report alike for every window.
TEST(ScanEngine, TheGapTestSkipsOnlyWindowsWithAWideSpacing)
{
    auto s = with_sparse_part();
    const std::vector<float> periods = loggrid(2.0f, 30.0f, 12);
    scanconf all = conf_of(3.0f, 2, false, 4);
    scanconf cut = all;
    cut.win.fit.maxgap = 1.5;
    const std::vector<row> a = parse(scan_text(*s, periods, all));
    const std::vector<row> b = parse(scan_text(*s, periods, cut));
    ASSERT_EQ(a.size(), b.size());
    int gapped = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_TRUE(same(a[i].time, b[i].time) && same(a[i].gap, b[i].gap)) << i;
        EXPECT_NE(a[i].why, "gap");
        if (b[i].fitted) {
            EXPECT_LE(b[i].gap, 1.5f);
            EXPECT_TRUE(a[i].fitted && same(a[i].amp, b[i].amp) && same(a[i].phase, b[i].phase) &&
                        same(a[i].harm, b[i].harm))
                << i;
        } else if (b[i].why == "gap") {
            ++gapped;
            EXPECT_GT(b[i].gap, 1.5f);
            EXPECT_TRUE(a[i].fitted) << i;
            EXPECT_TRUE(std::isnan(b[i].harm));
        } else {
            EXPECT_EQ(b[i].why, "nyquist");
            EXPECT_EQ(a[i].why, "nyquist");
        }
    }
    EXPECT_GT(gapped, 20);
}

// The fit option reaches every window: on a noiseless sinusoid the weighted
// fit gives its amplitude, 3, as both amplitude and harmonic, where
// tolmarin's fit, on uneven times, does not.
TEST(ScanEngine, TheWeightedFitReachesEveryWindow)
{
    auto s = std::make_unique<series>();
    resize_series(*s, 800);
    std::mt19937 gen(24);
    std::uniform_real_distribution<double> step(0.3, 1.7);
    double t = 0.0;
    for (int i = 0; i < 800; ++i) {
        t += step(gen);
        s->t[i] = static_cast<float>(t);
        s->x[i] = static_cast<float>(3.0 * std::sin(2.0 * M_PI * t / 10.0 + 40.0 * M_PI / 180.0));
    }
    scanconf w = conf_of(3.0f, 2, true, 3);
    w.win.fit.weighted = true;
    const std::vector<row> weighted = parse(scan_text(*s, {10.0f}, w));
    const std::vector<row> plain = parse(scan_text(*s, {10.0f}, conf_of(3.0f, 2, true, 3)));
    ASSERT_EQ(weighted.size(), plain.size());
    ASSERT_GT(weighted.size(), 700u);
    float worst = 0.0f;
    for (std::size_t i = 0; i < weighted.size(); ++i) {
        ASSERT_TRUE(weighted[i].fitted && plain[i].fitted) << i;
        EXPECT_EQ(weighted[i].amp, weighted[i].harm) << i;
        EXPECT_NEAR(weighted[i].amp, 3.0f, 3e-4f) << i;
        worst = std::max(worst, std::fabs(plain[i].amp - 3.0f));
    }
    EXPECT_GT(worst, 0.1f);
}

// Results do not depend on the thread count or the periods in flight: a
// series long enough for many fit ranges and several render ranges a period.
TEST(ScanEngine, TableDoesNotDependOnThreadsOrPeriodsInFlight)
{
    auto s = uneven(5000, 0.3f, 1.7f, 6);
    const std::vector<float> periods = loggrid(20.0f, 400.0f, 6);
    const std::string one = scan_text(*s, periods, conf_of(3.0f, 2, true, 1));
    ASSERT_GT(one.size(), 100000u);
    for (int threads : {2, 3, 5, 8, 16}) {
        EXPECT_TRUE(one == scan_text(*s, periods, conf_of(3.0f, 2, true, threads)))
            << threads << " threads";
    }
    scanconf tight = conf_of(3.0f, 2, true, 7);
    tight.budget = 1;  // one period in flight at a time
    EXPECT_TRUE(one == scan_text(*s, periods, tight));
}

TEST(ScanEngine, ManySmallPeriodsOnManyThreads)
{
    auto s = uneven(200, 0.5f, 1.5f, 8);
    const std::vector<float> periods = loggrid(2.0f, 30.0f, 400);
    const std::string one = scan_text(*s, periods, conf_of(3.0f, 2, true, 1));
    EXPECT_TRUE(one == scan_text(*s, periods, conf_of(3.0f, 2, true, 12)));
}

TEST(ScanEngine, ProgressIsReportedOncePerPeriodInOrder)
{
    auto s = uneven(300, 0.5f, 1.5f, 9);
    const std::vector<float> periods = loggrid(2.0f, 30.0f, 30);
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* f = open_memstream(&text, &size);
    ASSERT_NE(f, nullptr);
    progress bar = make_progress(periods, *s, 3.0f, f, true);
    bar.every = std::chrono::milliseconds(0);  // every tick drawn
    sink out = discard_sink("map.tsv");
    run_scan(*s, periods, conf_of(3.0f, 2, true, 6), out, bar);
    ASSERT_EQ(std::fclose(f), 0);
    const std::string drawn(text, size);
    std::free(text);
    EXPECT_EQ(bar.done, 30);
    EXPECT_EQ(bar.total, 30);
    // One drawing per period, in order, and no other.
    std::size_t at = 0, count = 0;
    for (std::size_t p = 0; (p = drawn.find("/30 periods", p)) != drawn.npos; ++p)
        ++count;
    EXPECT_EQ(count, 30u) << drawn;
    for (int i = 1; i <= 30; ++i) {
        at = drawn.find("] " + std::to_string(i) + "/30 periods", at);
        ASSERT_NE(at, drawn.npos) << "period " << i << " in " << drawn;
    }
    // The last drawing: the whole bar, and no time left.
    const std::string full = "\r[" + std::string(30, '#') + "] 30/30 periods" +
                             std::string(12, ' ');
    EXPECT_TRUE(drawn.ends_with(full)) << drawn;
    EXPECT_TRUE(bar.drawn);
}

// /dev/full refuses the table's first piece: the scan stops at the period
// whose rows complete it, and the failure comes out of run_scan.
TEST(ScanEngine, AWriteFailureStopsTheScanAndIsThrown)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "this machine has no /dev/full";
    auto s = uneven(300, 0.5f, 1.5f, 10);
    const std::vector<float> periods = loggrid(5.0f, 100.0f, 40);
    // The periods written before the first piece is handed over.
    int before = 0;
    std::size_t bytes = 0;
    for (float p : periods) {
        bytes += scan_text(*s, {p}, conf_of(3.0f, 2, true, 1)).size();
        if (bytes >= outchunk)
            break;
        ++before;
    }
    ASSERT_LT(before, 30);
    for (int threads : {1, 4}) {
        std::FILE* f = std::fopen("/dev/full", "wb");
        ASSERT_NE(f, nullptr);
        sink out = stream_sink(f, "map.tsv");
        progress bar;
        try {
            run_scan(*s, periods, conf_of(3.0f, 2, true, threads), out, bar);
            ADD_FAILURE() << "no failure on " << threads << " threads";
        } catch (const iofail& e) {
            EXPECT_EQ(e.name, "map.tsv");
            EXPECT_EQ(e.what, "cannot write");
            EXPECT_EQ(e.err, ENOSPC);
        }
        EXPECT_EQ(bar.done, before) << threads << " threads";
        std::fclose(f);  // may refuse too: what it holds was refused already
    }
}

} // namespace
