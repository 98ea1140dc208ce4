// The window rule, the local Nyquist test, the rows and the phase unwrapping,
// and the sweep's results against a plain per-window reference computation.
#include "analysis/sweep.h"
#include "run/report.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/fit.h"
#include "analysis/taper.h"
#include "support/bits.h"
#include "support/reference.h"
#include "support/casename.h"
#include "output/messages.h"
#include "output/result.h"
#include "support/tmpsink.h"
#include "support/series.h"

using namespace tolmarin;

namespace {

// The Nyq_err.dat file and the console of one sweep, kept in memory.
struct capture {
    sink nyq = tmp_sink("Nyq_err.dat");
    sink k = tmp_sink("console", false);
    static std::string text(sink& s) { return sink_text(s); }
};

std::unique_ptr<series> evenly(int n)
{
    auto s = std::make_unique<series>();
    resize_series(*s, n);
    for (int i = 0; i < n; ++i) {
        s->t[i] = static_cast<float>(i);
        s->x[i] = static_cast<float>(std::sin(0.3 * i) + 0.01 * i);
    }
    return s;
}

// The given times, with values 0, 1, ..., period - 1 over and over.
std::unique_ptr<series> with_times(const std::vector<float>& t, int period)
{
    auto s = std::make_unique<series>();
    resize_series(*s, static_cast<int>(t.size()));
    for (int i = 0; i < npoints(*s); ++i) {
        s->t[i] = t[i];
        s->x[i] = static_cast<float>(i % period);
    }
    return s;
}

int countlines(const std::string& s)
{
    int n = 0;
    for (char c : s)
        n += c == '\n';
    return n;
}

// The window rule on times 0..99 with width 10: the first window closes at
// t = 10 exactly, the last analysed one starts at 88, 89 windows in all.
TEST(Sweep, EvenTimesGiveEightyNineWindows)
{
    auto s = evenly(100);
    auto r = std::make_unique<rows>();
    capture c;
    sweep_rows(*s, 10.0f, 0.5f, *r, false, taper::rect, c.nyq, c.k);
    EXPECT_EQ(nrows(*r), 89);
    EXPECT_EQ(r->nnyq, 0);
    for (int i = 0; i < nrows(*r); ++i)
        EXPECT_EQ(r->tout[i], 5.0f + static_cast<float>(i));
    std::string con = capture::text(c.k);
    EXPECT_EQ(countlines(con), 89);
    EXPECT_EQ(con.substr(0, 21), "  Tout =  5.00000000\n");
    EXPECT_EQ(capture::text(c.nyq), "");
}

TEST(Sweep, SparseWindowsAreSkippedAndLogged)
{
    auto s = evenly(100);
    auto r = std::make_unique<rows>();
    capture c;
    sweep_rows(*s, 10.0f, 0.6f, *r, true, taper::hann, c.nyq, c.k);
    EXPECT_EQ(nrows(*r), 0);
    EXPECT_EQ(r->nnyq, 89);
    std::string nyq = capture::text(c.nyq);
    EXPECT_EQ(countlines(nyq), 89);
    EXPECT_EQ(nyq.substr(0, 24), " 5.00000000 1.00000000\r\n");
    EXPECT_EQ(capture::text(c.k), "");
}

// A skipped window gives its row back: the next accepted window takes it.
TEST(Sweep, SkippedWindowsLeaveNoGap)
{
    auto s = with_times({0, 1, 2, 3, 4, 20, 21, 22, 23, 24, 25, 26, 27}, 3);
    auto r = std::make_unique<rows>();
    capture c;
    sweep_rows(*s, 3.0f, 0.4f, *r, false, taper::rect, c.nyq, c.k);
    // Windows start at points 1..9; the three that reach across the gap
    // (starting at t = 2, 3 and 4, all closing at t = 20) are too sparse.
    EXPECT_EQ(r->nnyq, 3);
    EXPECT_EQ(nrows(*r), 6);
    const float tout[] = {1.5f, 2.5f, 21.5f, 22.5f, 23.5f, 24.5f};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(r->tout[i], tout[i]) << "row " << i + 1;
    EXPECT_EQ(capture::text(c.nyq), " 11.0000000 1.00000000\r\n 11.5000000 1.00000000\r\n"
                                    " 12.0000000 1.00000000\r\n");
}

// The mean spacing is the mean of the successive spacings: a time that is
// not a number inside the window makes it one, and such a window passes.
TEST(Sweep, NotANumberTimeInsideTheWindowPasses)
{
    auto s = with_times({0, std::nanf(""), 3, 4, 5, 6}, 2);
    auto r = std::make_unique<rows>();
    capture c;
    sweep_rows(*s, 2.5f, 0.5f, *r, false, taper::rect, c.nyq, c.k);
    // Without the NaN the first window (0, NaN, 3) would be too sparse. The
    // second starts at the NaN, so every point counts as inside it and the
    // sweep ends there.
    EXPECT_EQ(r->nnyq, 0);
    ASSERT_EQ(nrows(*r), 1);
    EXPECT_EQ(r->tout[0], 1.5f);
}

struct widthcase {
    const char* name;
    int n;
    float width;
    int nout;
};

const widthcase widthcases[] = {
    {"zero width gives two-point windows", 10, 0.0f, 8},
    {"negative width gives two-point windows", 10, -5.0f, 8},
    {"not-a-number width counts as inside", 10, std::nanf(""), 0},
    {"two points give no window", 2, 0.0f, 0},
    {"one point gives no window", 1, 0.0f, 0},
    {"no points give no window", 0, 0.0f, 0},
    {"first window runs into the last point", 10, 8.5f, 0},
    {"width reached by the second last point", 10, 8.0f, 1},
};

class SweepWidth : public ::testing::TestWithParam<widthcase> {};

TEST_P(SweepWidth, CountsWindows)
{
    const widthcase& w = GetParam();
    auto s = evenly(w.n);
    auto r = std::make_unique<rows>();
    capture c;
    sweep_rows(*s, w.width, 0.1f, *r, true, taper::parabolic, c.nyq, c.k);
    EXPECT_EQ(nrows(*r), w.nout);
    EXPECT_EQ(r->nnyq, 0);
    if (w.width <= 0.0f) {
        for (int i = 0; i < nrows(*r); ++i)
            EXPECT_EQ(r->tout[i], static_cast<float>(i) + 0.5f);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SweepWidth, ::testing::ValuesIn(widthcases),
                         casename<widthcase>);

// Unwrapping: each jump of more than half a turn adds or removes a turn from
// all later rows; exactly 180 degrees changes nothing.
TEST(UnwrapPhases, Table)
{
    struct {
        const char* name;
        std::vector<float> in, out;
    } cases[] = {
        {"the worked example", {170, -170, -175, 175}, {170, 190, 185, 175}},
        {"exactly half a turn stays", {0, 180, 0, -180}, {0, 180, 0, -180}},
        {"just over half a turn", {0, 180.5f, 0}, {0, -179.5f, 0}},
        {"offsets accumulate", {170, -170, 170, -170}, {170, 190, 170, 190}},
        {"the offset carries over a step of exactly 180",
         {-170, 170, -170, 170, -10}, {-170, -190, -170, -190, -370}},
        {"a single row", {123}, {123}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> p = c.in;
        unwrap_phases(p.data(), static_cast<int>(p.size()));
        EXPECT_EQ(p, c.out);
    }
}

// The straightforward form of the sweep: each accepted window copied, its
// mean removed, tapered and fitted with the fit that takes its own times.
void reference(const series& s, float winwidth, float filtfrq, rows& r, int iwin, sink& nyq,
               sink& console)
{
    r = rows{};
    int n = npoints(s);
    if (n < 3)
        return;
    for (int k = 0;; ++k) {
        int j = k + 1;
        while (!(double(s.t[j]) - double(s.t[k]) >= double(winwidth)) && j < n - 1)
            ++j;
        if (j == n - 1)
            break;
        int nw = j - k + 1;
        std::vector<float> tw(s.t.begin() + k, s.t.begin() + j + 1);
        std::vector<float> xw(s.x.begin() + k, s.x.begin() + j + 1);
        std::vector<float> wt(nw);
        double spacing = 0.0;
        for (int i = 0; i + 1 < nw; ++i)
            spacing += double(tw[i + 1]) - double(tw[i]);
        float dtmean = static_cast<float>(spacing / (nw - 1));
        float fnyq = static_cast<float>(0.5 / double(dtmean));
        float tc = static_cast<float>(0.5 * (double(tw[0]) + double(tw[nw - 1])));
        if (fnyq < filtfrq) {
            line_nyq(nyq, tc);
            ++r.nnyq;
            continue;
        }
        msg_progress(console, tc);
        double sum = 0;
        for (float v : xw)
            sum += v;
        float m = static_cast<float>(sum / nw);
        for (float& v : xw)
            v = static_cast<float>(double(v) - double(m));
        apply_taper(tw.data(), xw.data(), nw, static_cast<taper>(iwin), wt.data());
        float amp = 0.0f, phase = 0.0f;
        harmfit(filtfrq, xw.data(), tw.data(), nw, amp, phase);
        r.tout.push_back(tc);
        r.amp.push_back(amp);
        r.phase.push_back(phase);
        r.beyond_limit.push_back(0);
    }
}

// The sweep without unwrapping, its window loop run by kernel k.
void sweep_with(kernel k, const series& s, float winwidth, float filtfrq, rows& r, int iwin,
                sink& nyq, sink& out)
{
    plan p;
    make_plan(s, winwidth, filtfrq, static_cast<taper>(iwin), p);
    p.kern = k;
    std::vector<window> w(nwindows(p));
    fit_windows(s, p, 0, nwindows(p), w.data());
    collect(w.data(), nwindows(p), false, r, nyq, out);
}

// The sweep reuses each point's sine and cosine across windows; the results
// must not differ in a single bit from fitting every window afresh, in the
// scalar loop and in every vector kernel the processor has.
TEST(Sweep, MatchesPerWindowReference)
{
    for (kernel kern : {kernel::scalar, kernel::sse2, kernel::avx2}) {
        if (!kernel_ok(kern))
            continue;
        SCOPED_TRACE("kernel " + std::to_string(static_cast<int>(kern)));
        std::mt19937 gen(20261222);
        std::uniform_real_distribution<float> step(0.3f, 1.7f), val(-5.0f, 5.0f);
        for (int trial = 0; trial < 5; ++trial) {
            auto s = std::make_unique<series>();
            resize_series(*s, 400);
            float t = trial == 3 ? 12000.0f : 0.0f;
            for (int i = 0; i < npoints(*s); ++i) {
                t += step(gen) * (i % 97 == 50 ? 15.0f : 1.0f);
                s->t[i] = t;
                s->x[i] = val(gen);
            }
            if (trial == 4) {
                // Times that are not numbers and values that are not finite pass
                // the time-axis check; the window search must treat them alike.
                s->t[123] = std::nanf("");
                s->t[124] = std::nanf("");
                s->x[200] = INFINITY;
                s->x[300] = std::nanf("");
            }
            for (int iwin = 0; iwin <= 4; ++iwin) {
                SCOPED_TRACE("trial " + std::to_string(trial) + " iwin " + std::to_string(iwin));
                auto r = std::make_unique<rows>(), ref = std::make_unique<rows>();
                capture c, cref;
                sweep_with(kern, *s, 7.0f * (trial + 1), 0.25f, *r, iwin, c.nyq, c.k);
                reference(*s, 7.0f * (trial + 1), 0.25f, *ref, iwin, cref.nyq, cref.k);
                EXPECT_EQ(capture::text(c.nyq), capture::text(cref.nyq));
                EXPECT_EQ(capture::text(c.k), capture::text(cref.k));
                ASSERT_EQ(nrows(*r), nrows(*ref));
                ASSERT_EQ(r->nnyq, ref->nnyq);
                EXPECT_GT(nrows(*r), 0);
                for (int i = 0; i < nrows(*r); ++i) {
                    ASSERT_TRUE(samebits(r->tout[i], ref->tout[i])) << "row " << i;
                    ASSERT_TRUE(samebits(r->amp[i], ref->amp[i])) << "row " << i;
                    ASSERT_TRUE(samebits(r->phase[i], ref->phase[i])) << "row " << i;
                }
                // And so the result files are the same, byte for byte.
                sink f1 = c.nyq, f2 = cref.nyq;
                f1.buf.clear();
                f2.buf.clear();
                heading h{"s.txt", 4.0f, 0.25f, 7.0f, iwin, false};
                write_result(f1, h, *r);
                write_result(f2, h, *ref);
                EXPECT_EQ(f1.buf, f2.buf);
            }
        }
    }
}

// The sweep fits and gathers its windows a block at a time: over several
// blocks, with windows skipped on both sides of their borders and phases
// that need unwrapping across them, it gives what one call of fit_windows
// over every window and collect give.
TEST(Sweep, BlocksGiveTheWholeSweep)
{
    auto s = std::make_unique<series>();
    resize_series(*s, 3500);
    std::mt19937 gen(3500);
    std::uniform_real_distribution<float> step(0.3f, 1.7f), val(-5.0f, 5.0f);
    float t = 0.0f;
    for (int i = 0; i < npoints(*s); ++i) {
        // Gaps that the local Nyquist test rejects, near the multiples of
        // 1,024 windows among others.
        const bool gap = i % 1024 == 1020 || i % 1024 == 3 || i % 333 == 0;
        t += step(gen) * (gap ? 40.0f : 1.0f);
        s->t[i] = t;
        s->x[i] = val(gen) + static_cast<float>(std::sin(0.21 * t));
    }
    for (bool unwrap : {false, true}) {
        SCOPED_TRACE(unwrap ? "unwrap" : "no unwrap");
        auto r = std::make_unique<rows>(), ref = std::make_unique<rows>();
        capture c, cref;
        sweep_rows(*s, 14.0f, 0.25f, *r, unwrap, taper::hann, c.nyq, c.k);
        plan p;
        make_plan(*s, 14.0f, 0.25f, taper::hann, p);
        std::vector<window> w(nwindows(p));
        fit_windows(*s, p, 0, nwindows(p), w.data());
        collect(w.data(), nwindows(p), unwrap, *ref, cref.nyq, cref.k);
        ASSERT_GT(nwindows(p), 3 * 1024);
        EXPECT_GT(ref->nnyq, 10);
        EXPECT_EQ(capture::text(c.nyq), capture::text(cref.nyq));
        EXPECT_EQ(capture::text(c.k), capture::text(cref.k));
        ASSERT_EQ(nrows(*r), nrows(*ref));
        ASSERT_EQ(r->nnyq, ref->nnyq);
        for (int i = 0; i < nrows(*r); ++i) {
            ASSERT_TRUE(samebits(r->tout[i], ref->tout[i])) << "row " << i;
            ASSERT_TRUE(samebits(r->amp[i], ref->amp[i])) << "row " << i;
            ASSERT_TRUE(samebits(r->phase[i], ref->phase[i])) << "row " << i;
            ASSERT_EQ(r->beyond_limit[i], ref->beyond_limit[i]) << "row " << i;
        }
    }
}

// Arguments of 823,000 radians or more: the rows become not-a-numbers and are
// marked, so the run can say why.
TEST(Sweep, MarksRowsBeyondTheArgumentLimit)
{
    auto s = std::make_unique<series>();
    resize_series(*s, 40);
    for (int i = 0; i < npoints(*s); ++i) {
        // omega * t crosses 823,000 radians near t = 1,309,845.6.
        s->t[i] = 1309830.0f + static_cast<float>(i);
        s->x[i] = static_cast<float>(i % 4);
    }
    auto r = std::make_unique<rows>();
    capture c;
    sweep_rows(*s, 5.0f, 0.1f, *r, false, taper::rect, c.nyq, c.k);
    ASSERT_EQ(nrows(*r), 34);
    int marked = 0;
    for (int i = 0; i < nrows(*r); ++i) {
        marked += r->beyond_limit[i];
        EXPECT_EQ(r->beyond_limit[i] != 0, std::isnan(r->amp[i])) << "row " << i;
    }
    EXPECT_GT(marked, 0);
    EXPECT_LT(marked, nrows(*r));
}

} // namespace
