// The public face: the sweep's records against tolmarin's own rows, the scan
// against the sweep of each period, the reader and the time-axis check as
// results, the errors of bad settings, and the names the shared library
// shows.
#include "tolmarin/tolmarin.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/signal.h"
#include "analysis/sweep.h"
#include "io/sink.h"
#include "output/result.h"
#include "run/report.h"
#include "periods/grid.h"
#include "periods/significance.h"
#include "series/detrend.h"
#include "signif/engine.h"
#include "support/bits.h"
#include "support/casename.h"
#include "support/series.h"

using namespace tolmarin;

namespace {

// Dense, then sparse (spacing 7), then dense, with values of a cycle of 11:
// windows in the sparse part fail the local Nyquist test below period 14.
series gappy()
{
    series s;
    // t is summed in double and rounded to float only when stored, so the rounding of one time
    // does not carry into the next. The values are worked out from the unrounded t.
    double t = 0.0;
    for (int i = 0; i < 500; ++i) {
        // The 40 steps of 7 (i = 200 to 239) cover 280 time units. The other steps lie between
        // 0.25 and 0.75, so the times rise strictly. Half of a period must be at least 7 for the
        // sparse part to pass the Nyquist test, which is where the 14 comes from.
        t += (i >= 200 && i < 240) ? 7.0 : 0.5 + 0.25 * std::sin(i * 1.7);
        s.t.push_back(static_cast<float>(t));
        // The term 0.1 * (i % 7) adds a small sawtooth from 0 to 0.6 over the index, so the series
        // is not a pure sine. Nothing is random: two calls of gappy() give the same series.
        s.x.push_back(static_cast<float>(3.0 * std::sin(t / 11.0 * 6.283) + 0.1 * (i % 7)));
    }
    return s;
}

// One set of settings for the comparison of sweep() with sweep_rows(). Both paths start from the
// same float period and wfac, without which a comparison bit for bit would mean little.
struct sweepcase {
    const char* name;
    float period, wfac;
    taper shape;
    bool unwrap;
};

// Each row takes a different taper. The first four periods lie below 14 and so must lose windows
// in the sparse part; 20 lies above it and is held to its fitted rows only.
const sweepcase sweeps[] = {
    {"raised cosine, unwrapped", 13.0f, 3.0f, taper::hann, true},
    {"rectangular, wrapped", 6.5f, 2.0f, taper::rect, false},
    {"parabolic", 9.0f, 3.0f, taper::parabolic, true},
    {"triangle", 8.0f, 1.5f, taper::triangle, true},
    {"three-term", 20.0f, 4.0f, taper::three_term, false},
};

// The plain TEST(LibrarySweep, ...) further down shares no fixture with this class. The prefix
// given to INSTANTIATE_TEST_SUITE_P names this suite Shapes/LibrarySweep, so gtest sees two
// suites; with an empty prefix the two would clash.
class LibrarySweep : public ::testing::TestWithParam<sweepcase> {};

// Every fitted window is tolmarin's row for filtper = period, bit for bit,
// with the result file's signal; every skipped one is its Nyq_err.dat line.
TEST_P(LibrarySweep, IsTolmarinsSweep)
{
    const sweepcase& c = GetParam();
    const series s = gappy();
    // max_gap stays at its default, which is infinite for a sweep, so the gap test skips nothing
    // and the count of gaps is expected to be 0 below.
    settings st;
    st.period = c.period;
    st.wfac = c.wfac;
    st.shape = c.shape;
    st.unwrap = c.unwrap;
    const sweep_result r = sweep(s, st);

    // The reference side: sweep_rows() fills want with the rows and with its count of Nyquist
    // skips. Its two sinks are needed for the call, but what is written to them is not looked at
    // here.
    rows want;
    sink nyq = memory_sink("Nyq_err.dat"), out = memory_sink("console", false);
    // The frequency is formed once by filtfrq_of() and used again for the expected signal below,
    // so that no second rounding of 1 / period can creep into the comparison.
    const float filtfrq = filtfrq_of(c.period);
    sweep_rows(s, winwidth_of(c.period, c.wfac), filtfrq, want, c.unwrap, c.shape, nyq, out);

    EXPECT_EQ(r.period, c.period);
    // An ASSERT, as the loop below reads want's rows by index: with fewer rows than fitted windows
    // it would run past their end.
    ASSERT_EQ(r.fitted, nrows(want));
    EXPECT_EQ(r.nyquist, want.nnyq);
    EXPECT_EQ(r.gap, 0);
    // With the gap test off a window is either fitted or skipped by the Nyquist test, so the two
    // counts must add up to the whole list.
    EXPECT_EQ(static_cast<long long>(r.windows.size()), r.fitted + r.nyquist);
    EXPECT_GT(r.fitted, 0);
    // k counts fitted windows, not all windows: want has no row for a skipped one, so k stands
    // still while the loop passes it.
    std::size_t k = 0;
    bool turned = false;  // a phase beyond half a turn: the unwrapping shows
    for (const window_result& w : r.windows) {
        // Taken before the branch for skipped windows without harm, as their phase is NaN and a
        // comparison with NaN is false.
        turned |= std::fabs(w.phase) > 180.0f;
        if (w.skipped != skip_reason::none) {
            EXPECT_EQ(w.skipped, skip_reason::nyquist);
            // A skipped window keeps its place in the list, with NaN in each fitted value, so that
            // a caller can't take it for a window of amplitude 0.
            EXPECT_TRUE(std::isnan(w.amplitude) && std::isnan(w.phase) && std::isnan(w.signal) &&
                        std::isnan(w.harmonic));
            continue;
        }
        SCOPED_TRACE("row " + std::to_string(k + 1));
        EXPECT_TRUE(samebits(w.time, want.tout[k]));
        EXPECT_TRUE(samebits(w.amplitude, want.amp[k]));
        EXPECT_TRUE(samebits(w.phase, want.phase[k]));
        // The expected signal is formed from the reference row, not from w, so an error in w's
        // amplitude or phase can't cancel out.
        EXPECT_TRUE(
            samebits(w.signal, signal_of(filtfrq, want.tout[k], want.amp[k], want.phase[k])));
        EXPECT_FALSE(w.limit);
        ++k;
    }
    // Works both ways. An unwrapped case must really pass half a turn somewhere, or it would not
    // show the unwrapping at all, and a wrapped one must stay within 180 degrees.
    EXPECT_EQ(turned, c.unwrap);
    // 14 is twice the sparse spacing of 7. At period 20 the sparse part may be fitted, so nothing
    // is asked of it.
    if (c.period < 14.0f) {
        EXPECT_GT(r.nyquist, 0) << "the sparse part is skipped";
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, LibrarySweep, ::testing::ValuesIn(sweeps),
                         casename<sweepcase>);

// Windows beyond the 823,000-radian limit are marked, and counted.
TEST(LibrarySweep, MarksTheArgumentLimit)
{
    series s;
    for (int i = 0; i < 40; ++i) {
        // With period 10 the argument 2 pi t / 10 is about 822,990 at the first time and reaches
        // 823,000 near t = 1309845. The 40 times run to 1309869 and so lie on both sides of the
        // limit. Whole numbers of this size are exact in a float.
        s.t.push_back(1309830.0f + static_cast<float>(i));
        s.x.push_back(static_cast<float>(i % 3));
    }
    settings st;
    st.period = 10.0f;
    st.wfac = 0.5f;
    const sweep_result r = sweep(s, st);
    long long marked = 0;
    for (const window_result& w : r.windows)
        marked += w.limit;
    // Some windows must be marked and some not, so a mark that is always set or never set fails.
    // The record's own count must then agree with the marks.
    EXPECT_GT(marked, 0);
    EXPECT_LT(marked, r.fitted);
    EXPECT_EQ(marked, r.limit);
}

// A scan calls back once per period in grid order, never from two threads
// at once, each period's record the sweep's own; the progress rises to 1.
TEST(LibraryScan, EachPeriodIsItsSweepInGridOrder)
{
    const series s = gappy();
    // Out of order on purpose: grid order means the order of this vector, not rising periods, so a
    // scan that sorted its periods or called back as threads finish would show.
    const std::vector<float> periods{30.0f, 4.0f, 11.0f, 6.0f, 50.0f, 8.5f};
    for (int threads : {1, 4}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        scan_settings c;
        c.wfac = 2.5f;
        c.shape = taper::triangle;
        c.threads = threads;
        std::vector<sweep_result> got;
        std::vector<double> progress;
        // Counts the threads that are inside the callback. fetch_add returns the count before the
        // addition, so anything but 0 means that another call had not yet left.
        std::atomic<int> inside{0};
        bool overlapped = false;
        scan(
            s, periods, c,
            [&](const sweep_result& r) {
                overlapped |= inside.fetch_add(1) != 0;
                // Filled without a lock, which is sound only because the scan makes its calls one
                // at a time.
                got.push_back(r);
                inside.fetch_sub(1);
            },
            [&](double f) { progress.push_back(f); });
        EXPECT_FALSE(overlapped);
        ASSERT_EQ(got.size(), periods.size());
        // One progress call per period when no significance is asked for; with surrogates the
        // significance test below expects two.
        ASSERT_EQ(progress.size(), periods.size());
        for (std::size_t i = 0; i < periods.size(); ++i) {
            SCOPED_TRACE("period " + std::to_string(periods[i]));
            // The settings that make a sweep equal to the scan's period. max_gap must be copied,
            // as the defaults differ: 1 period for the scan, none for the sweep. At period 4 a
            // spacing of 7 is 1.75 periods, which the scan skips. min_conditioning is not copied,
            // so the equal counts also need every window here to pass the scan's default.
            settings st;
            st.period = periods[i];
            st.wfac = c.wfac;
            st.shape = c.shape;
            st.max_gap = c.max_gap;
            const sweep_result want = sweep(s, st);
            EXPECT_EQ(got[i].period, periods[i]);
            EXPECT_EQ(got[i].fitted, want.fitted);
            EXPECT_EQ(got[i].nyquist, want.nyquist);
            ASSERT_EQ(got[i].windows.size(), want.windows.size());
            for (std::size_t k = 0; k < want.windows.size(); ++k) {
                const window_result &a = got[i].windows[k], &b = want.windows[k];
                // samevalue and not ==, as skipped windows hold NaN, which is unequal to itself.
                // The ASSERT ends the test at the first window that differs instead of reporting
                // hundreds.
                ASSERT_TRUE(samevalue(a.time, b.time) && samevalue(a.amplitude, b.amplitude) &&
                            samevalue(a.phase, b.phase) && samevalue(a.signal, b.signal) &&
                            a.skipped == b.skipped)
                    << "window " << k;
            }
            if (i > 0) {
                EXPECT_GT(progress[i], progress[i - 1]);
            }
        }
        // Exactly 1, not nearly: a caller may wait for this value to know the scan is done.
        EXPECT_EQ(progress.back(), 1.0);
    }
}

// A type unrelated to error, so the expected throw can come only from the callback and not from a
// refusal by the library itself.
struct stop {};

// An exception from the callback ends the scan and comes out of it; no
// period follows it.
// The fit and the gap test reach the sweep and the scan: the weighted fit
// recovers a noiseless cycle on uneven times as its amplitude and harmonic
// amplitude, and a small max_gap skips exactly the windows that hold a wider
// spacing, in the sweep and the scan alike.
TEST(LibraryScan, TheFitAndTheGapTestReachEveryWindow)
{
    series cycle;
    for (int i = 0; i < 400; ++i) {
        const double t = 0.7 * i + 0.4 * std::sin(i * 2.3);
        cycle.t.push_back(static_cast<float>(t));
        // A pure sine of amplitude 3 with a phase of 0.7 radians, so neither the sine nor the
        // cosine part of the fit is zero.
        cycle.x.push_back(static_cast<float>(3.0 * std::sin(t / 10.0 * 6.283185307179586 + 0.7)));
    }
    settings w;
    w.period = 10.0f;
    w.fit = fit_method::weighted;
    const sweep_result r = sweep(cycle, w);
    // Guards the loop below against passing on a nearly empty list.
    ASSERT_GT(r.fitted, 300);
    for (const window_result& o : r.windows) {
        // Equal to the bit, since under the weighted fit the two are one and the same amplitude. A
        // skipped window would fail here too, as NaN is not equal to NaN, so the loop also shows
        // that none was skipped.
        EXPECT_EQ(o.amplitude, o.harmonic);
        // The tolerance is one part in 10,000 and leaves room for times and values stored as
        // floats.
        EXPECT_NEAR(o.amplitude, 3.0f, 3e-4f);
    }

    const series s = gappy();
    settings g;
    // At period 30 the dense spacings are at most 0.75 / 30 = 0.025 periods and the sparse ones 7
    // / 30 = 0.233, so a limit of 0.1 parts them clearly. The Nyquist test does not interfere, as
    // 30 is well above 14.
    g.period = 30.0f;
    g.max_gap = 0.1;  // spacings of 7 are 0.23 periods
    const sweep_result gapped = sweep(s, g);
    // Both kinds of window must occur, or one side of the equivalence below would go untested.
    ASSERT_GT(gapped.gap, 0);
    ASSERT_GT(gapped.fitted, 0);
    // Holds in both directions: a window over the limit must be skipped for its gap, and a window
    // skipped for its gap must be over the limit. Its max_gap is in periods and is filled in for
    // skipped windows too.
    for (const window_result& o : gapped.windows)
        EXPECT_EQ(o.skipped == skip_reason::gap, o.max_gap > 0.1f) << o.time;
    scan_settings c;
    c.max_gap = g.max_gap;
    c.threads = 2;
    std::vector<sweep_result> got;
    scan(s, {30.0f}, c, [&](const sweep_result& x) { got.push_back(x); });
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].gap, gapped.gap);
    EXPECT_EQ(got[0].fitted, gapped.fitted);
}

TEST(LibraryScan, ACallbackThatThrowsStopsTheScan)
{
    const series s = gappy();
    // Forty periods on three threads, so that plenty of work is left, some of it already under
    // way, when the second call throws.
    const std::vector<float> periods = log_grid(4.0f, 60.0f, 40);
    scan_settings c;
    c.threads = 3;
    int calls = 0;
    EXPECT_THROW(scan(s, periods, c,
                      [&](const sweep_result&) {
                          // The first call returns normally, so the throw comes in the middle of a
                          // scan and not at its start.
                          if (++calls == 2)
                              throw stop{};
                      }),
                 stop);
    // A later call, say for a period that another thread had already finished, would have made
    // this 3.
    EXPECT_EQ(calls, 2);
}

// Settings with one bad value, and a piece of the message that has to name that value.
struct badcase {
    const char* name;
    settings st;
    std::string what;  // a piece of the message
};

// Takes the shape as an int so that the table can hold numbers outside the enum, such as 5 and -1.
// The cast happens here and the library has to catch it.
settings with(float period, float wfac, int shape, double max_gap,
              fit_method fit = fit_method::tolmarin)
{
    settings s;
    s.period = period;
    s.wfac = wfac;
    s.shape = static_cast<taper>(shape);
    s.max_gap = max_gap;
    s.fit = fit;
    return s;
}

// Infinity is a good value for max_gap and turns the gap test off, while for wfac it is an error.
// The table below and the conditioning test both use it.
const double inf = std::numeric_limits<double>::infinity();

// Each row spoils one setting and leaves the others good, so the error can have one cause only.
// The space at the end of each piece closes the number: "period 0 " is not found in "period 0.5 ".
const badcase bad[] = {
    {"period zero", with(0.0f, 3.0f, 2, inf), "period 0 "},
    {"negative period", with(-5.0f, 3.0f, 2, inf), "period -5 "},
    {"period not a number", with(std::nanf(""), 3.0f, 2, inf), "period nan "},
    {"infinite wfac", with(11.0f, INFINITY, 2, inf), "wfac inf "},
    {"wfac zero", with(11.0f, 0.0f, 2, inf), "wfac 0 "},
    {"taper beyond the shapes", with(11.0f, 3.0f, 5, inf), "taper 5 "},
    {"negative taper", with(11.0f, 3.0f, -1, inf), "taper -1 "},
    {"max_gap not a number", with(11.0f, 3.0f, 2, std::nan("")), "max_gap nan "},
    {"negative max_gap", with(11.0f, 3.0f, 2, -1.0), "max_gap -1 "},
};

class LibraryErrors : public ::testing::TestWithParam<badcase> {};

// Bad settings are an error with a message, for the sweep and the scan.
TEST_P(LibraryErrors, BadSettingsThrow)
{
    const badcase& c = GetParam();
    const series s = gappy();
    // A try block instead of EXPECT_THROW, because the message has to be looked at as well.
    try {
        sweep(s, c.st);
        // FAIL returns from the test, so the scan below is checked only once the sweep has
        // refused.
        FAIL() << "no error";
    } catch (const error& e) {
        EXPECT_NE(std::string(e.what()).find(c.what), std::string::npos) << e.what();
    }
    // A scan takes its period from the list and the rest from its settings, so the bad value is
    // moved to wherever the scan reads it.
    scan_settings sc;
    sc.wfac = c.st.wfac;
    sc.shape = c.st.shape;
    sc.max_gap = c.st.max_gap;
    int calls = 0;
    EXPECT_THROW(scan(s, {c.st.period}, sc, [&](const sweep_result&) { ++calls; }), error);
    // The settings are checked before any work is handed back; a caller never gets part of a scan
    // that was bound to fail.
    EXPECT_EQ(calls, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, LibraryErrors, ::testing::ValuesIn(bad), casename<badcase>);

TEST(LibraryErrors, SeriesAndThreads)
{
    series s = gappy();
    // Leaves 500 times and 499 values. The sweep and the axis check must both refuse this before
    // they read x by an index of t.
    s.x.pop_back();
    settings st;
    st.period = 11.0f;
    EXPECT_THROW(sweep(s, st), error);
    EXPECT_THROW(check_axis(s), error);
    const series ok = gappy();
    scan_settings c;
    // 0 is a good value that means every core, so the first bad count is -1.
    c.threads = -1;
    // The callback is empty. Calling it would throw std::bad_function_call, which is not an error
    // of the library, so the refusal must come from the check of the settings.
    EXPECT_THROW(scan(ok, {11.0f}, c, {}), error);
    EXPECT_THROW(log_grid(5.0f, 1.0f, 10), error);
    EXPECT_THROW(linear_grid(1.0f, 5.0f, 0), error);
    // An error is a std::exception with its message.
    try {
        log_grid(5.0f, 1.0f, 10);
    } catch (const std::exception& e) {
        // The library's message is the program's own and names its option, so a change of wording
        // on either side shows up here.
        EXPECT_STREQ(e.what(), "MIN is greater than MAX in --periods");
    }
}

// The grids are tolmarin-scan's own.
TEST(LibraryGrids, AreTheScansGrids)
{
    for (bool linear : {false, true}) {
        // The program's route to a grid: options in, periods out through want, and a false return
        // with err set on bad input. The library's functions throw instead but must give the same
        // floats.
        gridopts g;
        g.min = 3.0f;
        g.max = 70.0f;
        g.count = 37;
        g.linear = linear;
        std::vector<float> want;
        std::string err;
        ASSERT_TRUE(make_grid(g, want, err));
        const std::vector<float> got =
            linear ? linear_grid(3.0f, 70.0f, 37) : log_grid(3.0f, 70.0f, 37);
        // An ASSERT, as the loop reads both grids by the same index.
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(samebits(got[i], want[i])) << i;
    }
}

// A text, whether its missing pairs are dropped, and all that the reader must report about it.
struct parsecase {
    const char* name;
    std::string text;
    bool drop;
    std::vector<float> t;           // the series read
    long long missing, line;        // pairs not finite, line of the first
    std::vector<std::string> warn;  // the warnings collected
};

// Expected when a pair that is not finite is kept. "core" is the name that the test passes to
// parse_series; it stands at the head of each warning.
const std::string kept1 =
    "warning: core: 1 pair has a time or value that is not a finite number, the first on line"
    " 3; the windows that hold it give no sensible result";

const parsecase parses[] = {
    {"finite pairs", "# t x\n1 2\n2 3\n", false, {1, 2}, 0, 0, {}},
    {"a NaN value kept", "# t x\n1 2\n2 nan\n3 4\n", false, {1, 2, 3}, 1, 3, {kept1}},
    {"missing pairs dropped",
     "1 2\nInf 3\n3 4\n4 -inf\n5 1e39\n6 1\n",
     true,
     {1, 3, 6},
     3,
     2,
     {"warning: core: 3 pairs have a time or value that is not a finite number, the first on"
      " line 2; they are left out as missing values"}},
    {"the reader's warnings first",
     "1 2\n2 nan\n3 4\nend of data\n",
     true,
     {1, 3},
     1,
     2,
     {"warning: core: the series ends before line 4 \"end of data\": 1 non-empty line not read",
      "warning: core: 1 pair has a time or value that is not a finite number, the first on line"
      " 2; it is left out as a missing value"}},
    {"comment lines only", "# t x\n", true, {}, 0, 0,
     {"warning: core: end of file before the first data line; the series is empty"}},
};

class LibraryParse : public ::testing::TestWithParam<parsecase> {};

// The reader takes text and collects what it finds: nothing is printed.
TEST_P(LibraryParse, CollectsWhatItFinds)
{
    const parsecase& c = GetParam();
    diagnostics d;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const series s = parse_series(c.text, d, c.drop, "core");
    // Fetching the captured text also ends the capture. Both are fetched before the first ASSERT,
    // which could otherwise return with the streams still held.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(s.t.size(), c.t.size());
    ASSERT_EQ(s.x.size(), c.t.size());
    // Times are compared and values are not, as a kept pair can hold a NaN value, which would fail
    // a plain comparison.
    for (std::size_t i = 0; i < c.t.size(); ++i)
        EXPECT_EQ(s.t[i], c.t[i]) << i;
    // The missing pairs are counted whether they were kept or dropped.
    EXPECT_EQ(d.missing, c.missing);
    EXPECT_EQ(d.first_missing_line, c.line);
    EXPECT_EQ(d.warnings, c.warn);
}

INSTANTIATE_TEST_SUITE_P(Table, LibraryParse, ::testing::ValuesIn(parses),
                         casename<parsecase>);

// The reader has no capacity of its own: tolmarin's 25,000 pairs are its
// program's rule.
TEST(LibraryParse, TakesAnyNumberOfPairs)
{
    std::string text;
    for (int i = 0; i < 30000; ++i)
        text += std::to_string(i) + " 1\n";
    diagnostics d;
    // Here dropping and the name are left to their defaults.
    const series s = parse_series(text, d);
    EXPECT_EQ(s.t.size(), 30000u);
    // The last time shows that the series was read to its end; 29999 is exact in a float.
    EXPECT_EQ(s.t.back(), 29999.0f);
    EXPECT_TRUE(d.warnings.empty());
}

// The time-axis check gives what it found; a descending series is left as
// it was.
TEST(LibraryAxis, DescentsAndMergedRuns)
{
    // Three pairs at time 2 and two at time 4. Each run becomes one pair with the mean value: (2 +
    // 3 + 7) / 3 = 4 and (5 + 6) / 2 = 5.5. The series is changed in place, and merged names each
    // such time once.
    series s{{1, 2, 2, 2, 3, 4, 4}, {1, 2, 3, 7, 4, 5, 6}};
    axis_result r = check_axis(s);
    EXPECT_TRUE(r.descents.empty());
    EXPECT_EQ(r.merged, (std::vector<float>{2, 4}));
    EXPECT_EQ(s.t, (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(s.x, (std::vector<float>{1, 4, 4, 5.5f}));

    // Two descents, 3 to 2 and 5 to 4. Each is reported by the time before the step down, which
    // gives 3 and 5. The series is not sorted: what to do about a descent is left to the caller.
    series d{{1, 3, 2, 5, 4}, {1, 2, 3, 4, 5}};
    r = check_axis(d);
    EXPECT_EQ(r.descents, (std::vector<float>{3, 5}));
    EXPECT_TRUE(r.merged.empty());
    EXPECT_EQ(d.t, (std::vector<float>{1, 3, 2, 5, 4}));
}

// libtolmarin.so shows the header's names and no other, each of the
// version of the header's major number.
TEST(LibraryShared, ShowsOnlyThePublicNames)
{
    const std::string node = "TOLMARIN_" + std::to_string(TOLMARIN_VERSION_MAJOR);
    bool has_node = false;
    // -D lists the dynamic symbols, --defined-only leaves out those the library imports, and -C
    // turns mangled names into the spelling used below. The single quotes keep a path with spaces
    // in one piece.
    const std::string cmd =
        std::string("nm -D --defined-only -C '") + TOLMARIN_SHARED_LIB + "' 2>/dev/null";
    // pclose as the deleter ends the pipe on every way out of the test, a failed ASSERT or a skip
    // included.
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
    ASSERT_TRUE(p);
    // A set, so the order in which nm lists the names does not matter.
    std::set<std::string> names;
    char line[4096];
    while (std::fgets(line, sizeof line, p.get())) {
        std::string l(line);
        if (!l.empty() && l.back() == '\n')
            l.pop_back();
        // "ADDRESS TYPE NAME"
        const std::size_t at = l.find(' ', l.find(' ') + 1);
        if (at == std::string::npos)
            continue;
        // Everything after the second space is the name, as demangled names hold spaces
        // themselves.
        std::string name = l.substr(at + 1);
        // The version node is listed as a symbol of its own. It is noted and left out of the
        // names, since it is no part of the public face.
        if (name == node) {
            has_node = true;
            continue;
        }
        // "NAME@@VERSION"; a name without its version is kept whole and fails.
        if (name.ends_with("@@" + node))
            name.resize(name.size() - node.size() - 2);
        names.insert(name);
    }
    // popen starts a shell and so succeeds even when nm is not there; the sign of that is an empty
    // list, not a null pipe.
    if (names.empty())
        GTEST_SKIP() << "nm is missing";
    EXPECT_TRUE(has_node) << "no version " << node;
    // The comparison is exact, so a function that joins or leaves the public face, or changes a
    // parameter type, must be changed here too. The spelling is the demangler's:
    // 18446744073709551615ul is std::dynamic_extent, and [abi:cxx11] marks functions whose return
    // type holds a std::string of the newer ABI. The vtable and typeinfo of error must be visible
    // so that programs can catch it across the library's boundary.
    const std::set<std::string> want{
        "tolmarin::check_axis(tolmarin::series&)",
        "tolmarin::cross(tolmarin::series const&, tolmarin::series const&, std::vector<float,"
        " std::allocator<float> > const&, tolmarin::cross_settings const&, std::function<void"
        " (tolmarin::cross_period const&)> const&, std::function<void (double)> const&)",
        "tolmarin::linear_grid(float, float, int)",
        "tolmarin::log_grid(float, float, int)",
        "tolmarin::parse_series(std::basic_string_view<char, std::char_traits<char> >,"
        " tolmarin::diagnostics&, bool, std::basic_string_view<char, std::char_traits<char> >)",
        "tolmarin::scan(tolmarin::series const&, std::vector<float, std::allocator<float> >"
        " const&, tolmarin::scan_settings const&, std::function<void (tolmarin::sweep_result"
        " const&)> const&, std::function<void (double)> const&)",
        "tolmarin::sweep(tolmarin::series const&, tolmarin::settings const&)",
        "tolmarin::single_times(std::vector<double, std::allocator<double> > const&,"
        " std::optional<double>, tolmarin::diagnostics&, std::basic_string_view<char,"
        " std::char_traits<char> >, tolmarin::option_names)",
        "tolmarin::scan_warnings[abi:cxx11](tolmarin::series const&, tolmarin::scan_settings"
        " const&, std::vector<tolmarin::period_counts, std::allocator<tolmarin::period_counts> >"
        " const&, std::basic_string_view<char, std::char_traits<char> >, tolmarin::option_names)",
        "tolmarin::sweep_warnings[abi:cxx11](tolmarin::series const&, tolmarin::settings const&,"
        " tolmarin::sweep_result const&, std::basic_string_view<char, std::char_traits<char> >,"
        " tolmarin::option_names)",
        "typeinfo for tolmarin::error",
        "tolmarin::version()",
        "tolmarin::sweep(std::span<float const, 18446744073709551615ul>, std::span<float const,"
        " 18446744073709551615ul>, tolmarin::settings const&)",
        "tolmarin::scan(std::span<float const, 18446744073709551615ul>, std::span<float const,"
        " 18446744073709551615ul>, std::span<float const, 18446744073709551615ul>,"
        " tolmarin::scan_settings const&, std::function<void (tolmarin::sweep_result const&)>"
        " const&, std::function<void (double)> const&)",
        "typeinfo name for tolmarin::error",
        "vtable for tolmarin::error",
    };
    EXPECT_EQ(names, want);
}

} // namespace

namespace {

// The same doubles bit for bit, NaNs included.
bool same_doubles(const std::vector<double>& a, const std::vector<double>& b)
{
    // The sizes come first, as this form of std::equal reads as many elements of b as a has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](double x, double y) {
               // Compares bit patterns, so a NaN equals the same NaN, while 0.0 and -0.0 differ.
               return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y);
           });
}

// The fields of a window that significance must leave as they are.
bool same_windows(const sweep_result& a, const sweep_result& b)
{
    // Unequal lengths end the comparison before b is read by an index of a.
    if (a.windows.size() != b.windows.size() || a.fitted != b.fitted)
        return false;
    for (std::size_t k = 0; k < a.windows.size(); ++k) {
        const window_result &x = a.windows[k], &y = b.windows[k];
        if (!samebits(x.time, y.time) || !samebits(x.amplitude, y.amplitude) ||
            !samebits(x.phase, y.phase) || !samebits(x.harmonic, y.harmonic) ||
            x.skipped != y.skipped)
            return false;
    }
    return true;
}

} // namespace

// Significance asked for in the settings leaves every window as it is, and
// hands back per window the engine's p-value and thresholds and per period
// its global thresholds and tau, the same on any thread count; without it
// the record is empty.
TEST(LibraryScan, SignificanceBesideTheSameWindows)
{
    const series s = gappy();
    const std::vector<float> periods{6.0f, 11.0f, 30.0f};
    scan_settings c;
    c.fit = fit_method::weighted;
    c.max_gap = 1.0;
    std::vector<sweep_result> plain, sig1, sig4;
    // The reference run has no surrogates set, so its significance record must stay empty.
    scan(s, periods, c, [&](const sweep_result& r) { plain.push_back(r); });
    c.significance.surrogates = 60;
    c.significance.seed = 3;
    c.significance.levels = {0.9, 0.99};
    std::vector<double> progress;
    c.threads = 1;
    scan(s, periods, c, [&](const sweep_result& r) { sig1.push_back(r); },
         [&](double f) { progress.push_back(f); });
    c.threads = 4;
    scan(s, periods, c, [&](const sweep_result& r) { sig4.push_back(r); });
    ASSERT_EQ(sig1.size(), periods.size());
    // Two progress calls per period once significance is asked for, and still one rising sequence
    // that ends at 1.
    ASSERT_EQ(progress.size(), 2 * periods.size());
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
    for (std::size_t i = 1; i < progress.size(); ++i)
        EXPECT_LT(progress[i - 1], progress[i]);

    bool estimated = false;
    // Default settings have tau 0, which asks for an estimate, as the scan above does; both must
    // reach the same tau.
    const double tau = tau_of(s, significance_settings{}, estimated);
    surrogates sur;
    // The same count of 60 and seed of 3 as the scan's settings. With the same tau this gives the
    // same surrogates, which the comparison of p-values bit for bit depends on.
    make_surrogates(s, 60, 3, tau, 2, sur);
    for (std::size_t i = 0; i < periods.size(); ++i) {
        SCOPED_TRACE(periods[i]);
        EXPECT_TRUE(plain[i].significance.p_value.empty());
        EXPECT_EQ(plain[i].significance.surrogates, 0);
        EXPECT_TRUE(same_windows(plain[i], sig1[i]));
        const significance_result& g = sig1[i].significance;
        EXPECT_EQ(g.surrogates, 60);
        EXPECT_EQ(g.seed, 3u);
        EXPECT_TRUE(g.tau_estimated);
        EXPECT_EQ(g.tau, tau);
        ASSERT_EQ(g.p_value.size(), sig1[i].windows.size());
        // Two levels, so the per-window arrays hold two entries for each window: window k at level
        // l is entry 2 * k + l. The global thresholds have one entry per level.
        ASSERT_EQ(g.threshold.size(), 2 * g.p_value.size());
        ASSERT_EQ(g.above_global.size(), 2 * g.p_value.size());
        ASSERT_EQ(g.global_threshold.size(), 2u);

        // The scan's settings said again in the engine's terms. A setting changed in c above must
        // be changed here too.
        signifconf sc;
        sc.win.shape = taper::hann;
        sc.win.fit = fitopts{.weighted = true, .maxgap = 1.0};
        sc.levels = {0.9, 0.99};
        periodsignif want;
        signif_period(s, sur, periods[i], sc, want);
        EXPECT_TRUE(same_doubles(g.p_value, want.p_value));
        EXPECT_TRUE(same_doubles(g.threshold, want.threshold));
        EXPECT_TRUE(same_doubles(g.global_threshold, want.global));
        EXPECT_TRUE(same_doubles(g.p_value, sig4[i].significance.p_value));
        EXPECT_TRUE(same_doubles(g.threshold, sig4[i].significance.threshold));
        int untested = 0;
        for (std::size_t k = 0; k < g.p_value.size(); ++k) {
            untested += std::isnan(g.p_value[k]);
            // A p-value is NaN for exactly the skipped windows, so no untested window can pass for
            // a significant one.
            EXPECT_EQ(sig1[i].windows[k].skipped != skip_reason::none, std::isnan(g.p_value[k]));
            // Entry 2 * k + 1 is the level 0.99. A skipped window's NaN amplitude compares false
            // and so must not be marked.
            EXPECT_EQ(g.above_global[2 * k + 1] != 0, want.amp[k] > want.global[1]);
        }
        // At period 6 the spacing of 7 is more than half a period, and at 7 / 6 = 1.17 periods it
        // is also over max_gap, so untested windows must occur.
        if (periods[i] == 6.0f) {
            EXPECT_GT(untested, 0);  // the sparse part
        }
        // 60 surrogates cannot serve 0.99: the program's warning, in every
        // period's result; the raw estimate beside the corrected one.
        EXPECT_EQ(g.warnings, std::vector<std::string>{
                                  "warning: 60 surrogates are too few for level 0.99: no"
                                  " surrogate bounds it, so the thresholds are infinite and no"
                                  " window is marked; it needs at least 99 surrogates"});
        EXPECT_EQ(g.tau_raw, estimate_tau(s));
        // The map-wide test: per period and level its thresholds, the same
        // on any thread count, never below the global ones; the mean's the
        // engine's.
        ASSERT_EQ(g.above_map.size(), 2 * g.p_value.size());
        ASSERT_EQ(g.map_threshold.size(), 2u);
        EXPECT_TRUE(same_doubles(g.map_threshold, sig4[i].significance.map_threshold));
        EXPECT_EQ(g.above_map, sig4[i].significance.above_map);
        // The map-wide test allows for all periods at once, so it can't be easier to pass than the
        // test of one period.
        EXPECT_GE(g.map_threshold[0], g.global_threshold[0]);
        // 0.99 of 60 asks for rank 61: no surrogate bounds it.
        EXPECT_TRUE(std::isinf(g.map_threshold[1]));
        EXPECT_TRUE(same_doubles(g.mean_threshold, want.mean_threshold));
        EXPECT_TRUE(same_doubles(g.mean_threshold, sig4[i].significance.mean_threshold));
        for (std::size_t k = 0; k < g.p_value.size(); ++k)
            for (std::size_t l = 0; l < 2; ++l)
                EXPECT_EQ(g.above_map[2 * k + l] != 0, want.amp[k] > g.map_threshold[l]) << k;
    }
    // The map's thresholds formed again the long way from the engine's
    // period maxima and means: every column's statistic standardised by the
    // mean and standard deviation of the 60 others, each surrogate's
    // largest over the map, the critical value their rank threshold_rank.
    {
        const std::size_t K = 60;
        // What one period adds to the map: most and means hold each surrogate's largest and mean
        // amplitude, top and mean the same two for the data, and global the period's own threshold
        // at level 0.9.
        struct per {
            std::vector<double> most, means;
            double top = -INFINITY, mean = NAN, global = NAN;
        };
        std::vector<per> ps;
        for (float p : periods) {
            signifconf sc;
            sc.win.fit = fitopts{.weighted = true, .maxgap = 1.0};
            // The level 0.9 alone: the threshold for 0.99 is infinite with 60 surrogates and was
            // checked above.
            sc.levels = {0.9};
            periodsignif want;
            signif_period(s, sur, p, sc, want);
            per q{want.surrogate_max, want.means, -INFINITY, want.mean_amp, want.global[0]};
            // Skipped windows have NaN amplitudes and are left out; top starts at minus infinity
            // so that the first real amplitude replaces it.
            for (double a : want.amp)
                if (!std::isnan(a))
                    q.top = std::max(q.top, a);
            ps.push_back(q);
        }
        // Column j's value among all K + 1 (the data's first), standardised
        // by the others'.
        auto z = [](const std::vector<double>& all, std::size_t j) {
            // Column j is left out of its own mean and deviation. all has K + 1 = 61 entries, so
            // the sum is divided by 60 and the squares by 59. For example {5, 1, 3} with j = 0 has
            // mean 2 and variance 2 / 1 = 2, so its statistic is 3 / 1.414 = 2.12. The mean and
            // deviation are returned too, for turning a critical value back into an amplitude.
            double m = 0.0, v = 0.0;
            for (std::size_t i = 0; i < all.size(); ++i)
                m += i == j ? 0.0 : all[i];
            m /= double(all.size() - 1);
            for (std::size_t i = 0; i < all.size(); ++i)
                v += i == j ? 0.0 : (all[i] - m) * (all[i] - m);
            return std::make_pair((all[j] - m) / std::sqrt(v / double(all.size() - 2)),
                                  std::make_pair(m, std::sqrt(v / double(all.size() - 2))));
        };
        std::vector<double> most(K, -INFINITY);
        for (const per& q : ps) {
            // The data's value goes in front, so surrogate j stands at index j here and at j - 1
            // in most.
            std::vector<double> mx{q.top}, mn{q.mean};
            mx.insert(mx.end(), q.most.begin(), q.most.end());
            mn.insert(mn.end(), q.means.begin(), q.means.end());
            // Starts at 1, as the data's own column has no place in the null distribution. It
            // still counts among the others by which each surrogate is standardised.
            for (std::size_t j = 1; j <= K; ++j)
                most[j - 1] = std::max({most[j - 1], z(mx, j).first, z(mn, j).first});
        }
        std::sort(most.begin(), most.end());
        // threshold_rank counts from 1 and the sorted vector from 0. For 0.9 of 60, 0.9 * 61 =
        // 54.9 gives rank 55, which is index 54.
        const double crit = most[std::size_t(threshold_rank(0.9, int(K)) - 1)];
        for (std::size_t i = 0; i < ps.size(); ++i) {
            std::vector<double> mx{ps[i].top}, mn{ps[i].mean};
            mx.insert(mx.end(), ps[i].most.begin(), ps[i].most.end());
            mn.insert(mn.end(), ps[i].means.begin(), ps[i].means.end());
            // Column 0 is the data, so this mean and deviation come from the 60 surrogates alone.
            const auto [m, sd] = z(mx, 0).second;
            // A period whose mean amplitude already passes the critical value keeps its global
            // threshold. Otherwise a window has to pass m + crit * sd, the critical value turned
            // back into an amplitude, and never less than the global threshold.
            const double want = z(mn, 0).first > crit ? ps[i].global
                                                      : std::max(ps[i].global, m + crit * sd);
            // A relative tolerance, as sums taken in another order can differ in their last bits.
            EXPECT_NEAR(sig1[i].significance.map_threshold[0], want, 1e-9 * want) << i;
        }
    }
    // A tau given is used as it is.
    c.significance.tau = 2.5;
    std::vector<sweep_result> given;
    scan(s, {11.0f}, c, [&](const sweep_result& r) { given.push_back(r); });
    EXPECT_EQ(given[0].significance.tau, 2.5);
    EXPECT_FALSE(given[0].significance.tau_estimated);
    // With tau given no estimate is made, so the raw one stays at 0.
    EXPECT_EQ(given[0].significance.tau_raw, 0.0);
    // The bootstrap null is the engine's.
    c.significance.null = null_kind::bootstrap;
    c.significance.levels = {0.9};
    std::vector<sweep_result> boot;
    scan(s, {11.0f}, c, [&](const sweep_result& r) { boot.push_back(r); });
    // The bootstrap goes through a null model built with the same tau of 2.5. sur is filled anew
    // here, so the earlier surrogates are gone from this point on.
    nullmodel nm;
    make_null(s, 2.5, null_kind::bootstrap, nm);
    make_surrogates(s, nm, 60, 3, 2, sur);
    signifconf sc;
    sc.win.shape = taper::hann;
    sc.win.fit = fitopts{.weighted = true, .maxgap = 1.0};
    sc.levels = {0.9};
    periodsignif want;
    signif_period(s, sur, 11.0f, sc, want);
    EXPECT_TRUE(same_doubles(boot[0].significance.p_value, want.p_value));
    // With the level 0.99 gone, 60 surrogates are enough and the warning seen above must not come
    // back.
    EXPECT_TRUE(boot[0].significance.warnings.empty());
}

// detrend linear scans the series with its least-squares line removed
// (remove_line), significance and all; the series given is not changed.
TEST(LibraryScan, DetrendScansTheDetrendedSeries)
{
    series s = gappy();
    // Adds a rise of 0.05 per time unit and an offset of -3, worked out in double and rounded
    // once.
    for (std::size_t i = 0; i < s.x.size(); ++i)
        s.x[i] = static_cast<float>(double(s.x[i]) + 0.05 * double(s.t[i]) - 3.0);
    const series kept = s;
    // The expected input is made by hand: the line is taken out here and the scan is then told to
    // remove nothing.
    series flat = s;
    remove_line(flat);
    scan_settings c;
    c.significance.surrogates = 20;
    std::vector<sweep_result> a, b, none;
    c.detrend = detrend_method::linear;
    scan(s, {6.0f, 11.0f}, c, [&](const sweep_result& r) { a.push_back(r); });
    // Compared with the copy taken before the scan, which shows that the line was removed from the
    // scan's own copy.
    EXPECT_EQ(s.x, kept.x);
    c.detrend = detrend_method::none;
    scan(flat, {6.0f, 11.0f}, c, [&](const sweep_result& r) { b.push_back(r); });
    scan(s, {6.0f, 11.0f}, c, [&](const sweep_result& r) { none.push_back(r); });
    ASSERT_EQ(a.size(), 2u);
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_TRUE(same_windows(a[i], b[i]));
        EXPECT_TRUE(same_doubles(a[i].significance.p_value, b[i].significance.p_value));
        EXPECT_EQ(a[i].significance.tau, b[i].significance.tau);
        // The counter-check: without detrending the trend changes tau, so equal results above
        // can't come from a trend too weak to matter.
        EXPECT_NE(a[i].significance.tau, none[i].significance.tau);
    }
    c.detrend = static_cast<detrend_method>(7);
    EXPECT_THROW(scan(s, {6.0f}, c, [](const sweep_result&) {}), error);
}

// Significance settings with one bad member and a piece of the message expected for it.
struct badsignif {
    const char* name;
    significance_settings g;
    const char* what;
};

// Members not named in a row keep their defaults. The rows on tau, levels and the null ask for 5
// surrogates, so significance is switched on and the bad member is in use. A tau of 0 is missing
// here because it is no error: it asks for an estimate.
const badsignif badsignifs[] = {
    {"too many surrogates", {.surrogates = 100001}, "surrogates 100001 "},
    {"negative surrogates", {.surrogates = -1}, "surrogates -1 "},
    {"negative tau", {.surrogates = 5, .tau = -1.0}, "tau must be positive"},
    {"tau not a number", {.surrogates = 5, .tau = std::nan("")}, "tau must be positive"},
    {"level one", {.surrogates = 5, .levels = {0.9, 1.0}}, "level 1.0"},
    {"no level", {.surrogates = 5, .levels = {}}, "levels must be 1 to 16"},
    {"unknown null", {.surrogates = 5, .null = static_cast<null_kind>(7)},
     "the null must be ar1 or bootstrap"},
};

class LibrarySignifErrors : public ::testing::TestWithParam<badsignif> {};

TEST_P(LibrarySignifErrors, BadSignificanceThrows)
{
    scan_settings c;
    c.significance = GetParam().g;
    int calls = 0;
    try {
        scan(gappy(), {11.0f}, c, [&](const sweep_result&) { ++calls; });
        FAIL() << "no error";
    } catch (const error& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().what), std::string::npos) << e.what();
    }
    // As with bad window settings, the refusal comes before the first period is handed back.
    EXPECT_EQ(calls, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, LibrarySignifErrors, ::testing::ValuesIn(badsignifs),
                         casename<badsignif>);

namespace {

// Yearly values, 60 of them: at period 2 every window's points fall on two
// phases of the cycle; at period 2.5 none does.
series yearly60()
{
    series s;
    for (int i = 0; i < 60; ++i) {
        s.t.push_back(static_cast<float>(1821 + i));
        // 37 and 61 have no common factor, so the 60 values are all different and lie between 100
        // and 160: they start 100, 137, 113. The order looks irregular but is the same on each
        // run.
        s.x.push_back(static_cast<float>(100 + (i * 37) % 61));
    }
    return s;
}

} // namespace

// The sweep keeps tolmarin's rows and warns as tolmarin does, through the
// diagnostics; the scan skips those windows by default, counts them, and
// tests none of them against red noise; with min_conditioning 0 it gives
// the sweep's windows again.
TEST(LibraryConditioning, SweepWarnsAndScanSkips)
{
    const series s = yearly60();
    // Yearly points step by 1 / 2 = 0.5 of a cycle at period 2, so they fall on the same two
    // phases again and again, and sine and cosine can't be told apart.
    settings st;
    st.period = 2.0f;
    diagnostics d;
    const sweep_result r = sweep(s, st, d);
    ASSERT_GT(r.fitted, 40);
    // ill counts windows that were fitted in spite of too few phases, conditioning those skipped
    // for it. A sweep by default fits them all, so the first is everything and the second 0.
    EXPECT_EQ(r.ill, r.fitted);
    EXPECT_EQ(r.conditioning, 0);
    ASSERT_EQ(d.warnings.size(), 1u);
    EXPECT_EQ(d.warnings[0], "warning: " + std::to_string(r.fitted) +
                                 " rows come from windows whose points fall on too few phases"
                                 " of the period to settle the fit (2 min(d1, d2) / m below"
                                 " 0.05, the first centred at t = 1824); their amplitude and"
                                 " phase can be far from the data's, and tolmarin-scan skips"
                                 " such windows");
    // Far below the 0.05 at which the warning starts, so rounding can't move a window across that
    // limit.
    for (const window_result& w : r.windows)
        EXPECT_LT(w.conditioning, 1e-6f);
    // Without the diagnostics the same windows, and nothing said.
    const sweep_result quiet = sweep(s, st);
    EXPECT_EQ(quiet.ill, r.ill);

    // At period 2.5 yearly points step by 0.4 of a cycle and so take five phases (0, 0.4, 0.8,
    // 0.2, 0.6), enough to settle the fit.
    st.period = 2.5f;
    diagnostics none;
    const sweep_result fine = sweep(s, st, none);
    EXPECT_EQ(fine.ill, 0);
    EXPECT_TRUE(none.warnings.empty());

    scan_settings c;
    // The sweep's gap rule, so that the counts of the two can be compared directly.
    c.max_gap = inf;
    c.significance.surrogates = 19;
    std::vector<sweep_result> got;
    scan(s, {2.0f, 2.5f}, c, [&](const sweep_result& x) { got.push_back(x); });
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].fitted, 0);
    // Each window that the sweep fitted is now counted as skipped; none is lost from the record.
    EXPECT_EQ(got[0].conditioning, r.fitted);
    for (std::size_t k = 0; k < got[0].windows.size(); ++k) {
        const window_result& w = got[0].windows[k];
        EXPECT_EQ(w.skipped, skip_reason::conditioning);
        EXPECT_TRUE(std::isnan(w.amplitude));
        // The scan reports the conditioning of the windows it skips, the same bits as the sweep's,
        // so a caller can see how far below the limit they were.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(w.conditioning),
                  std::bit_cast<std::uint32_t>(r.windows[k].conditioning));
        EXPECT_TRUE(std::isnan(got[0].significance.p_value[k]));
    }
    // With no window tested there is no largest amplitude to take a threshold from, so it is NaN
    // and not 0, which every amplitude would pass.
    EXPECT_TRUE(std::isnan(got[0].significance.global_threshold[0]));
    EXPECT_EQ(got[1].fitted, fine.fitted);
    EXPECT_EQ(got[1].conditioning, 0);

    // No conditioning is below 0, so this turns the skipping off. The ill windows are fitted again
    // and are still counted as ill.
    c.min_conditioning = 0.0;
    c.significance.surrogates = 0;
    got.clear();
    scan(s, {2.0f}, c, [&](const sweep_result& x) { got.push_back(x); });
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].fitted, r.fitted);
    EXPECT_EQ(got[0].ill, r.ill);
    for (std::size_t k = 0; k < r.windows.size(); ++k)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(got[0].windows[k].amplitude),
                  std::bit_cast<std::uint32_t>(r.windows[k].amplitude));
}

TEST(LibraryConditioning, BadLeastConditioningThrows)
{
    const series s = yearly60();
    // One value below the range, one above it and a NaN. NaN fails every comparison, so a check
    // written as q < 0 or q > 1 would let it through.
    for (double q : {-0.1, 1.5, std::nan("")}) {
        settings st;
        st.period = 5.0f;
        st.min_conditioning = q;
        EXPECT_THROW(sweep(s, st), error) << q;
        // The sweep and the scan each have their own min_conditioning with its own default, so
        // both are tried.
        scan_settings c;
        c.min_conditioning = q;
        EXPECT_THROW(scan(s, {5.0f}, c, [](const sweep_result&) {}), error) << q;
    }
}
