// The vector kernels against the scalar window loop, which is the reference:
// a table of series through every kernel the processor has, compared bit for
// bit window by window and in the lines and result file made from them.
#include "analysis/sweep.h"
#include "run/report.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/lanes.h"
#include "elem/elem.h"
#include "elem/trigk.h"
#include "io/console.h"
#include "output/result.h"
#include "seriesfile/load.h"
#include "series/axis.h"
#include "support/bits.h"
#include "support/casename.h"
#include "support/tmpsink.h"
#include "support/series.h"

using namespace tolmarin;

namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
const float nan = std::nanf("");

std::unique_ptr<series> empty(int n)
{
    auto s = std::make_unique<series>();
    resize_series(*s, n);
    return s;
}

// n points from t0 with spacings drawn from [lo, hi] and a gap of the given
// length after every period points; values a slow sinusoid plus noise.
std::unique_ptr<series> uneven(int n, float t0, float lo, float hi, int period = 0,
                               float gap = 0.0f)
{
    auto s = empty(n);
    std::mt19937 gen(static_cast<unsigned>(n) * 7919u + static_cast<unsigned>(hi * 100));
    std::uniform_real_distribution<float> step(lo, hi);
    std::normal_distribution<float> noise(0.0f, 0.5f);
    double t = t0;
    for (int i = 0; i < n; ++i) {
        t += step(gen) + (period > 0 && i % period == period - 1 ? gap : 0.0f);
        s->t[i] = static_cast<float>(t);
        s->x[i] = static_cast<float>(3.0 * std::sin(t / 9.0) + noise(gen));
    }
    return s;
}

std::unique_ptr<series> even(int n)
{
    auto s = empty(n);
    for (int i = 0; i < n; ++i) {
        s->t[i] = static_cast<float>(i);
        s->x[i] = static_cast<float>(std::sin(0.3 * i) + 0.01 * i);
    }
    return s;
}

// Times with runs of equal ones, merged by the time-axis check as a run does.
std::unique_ptr<series> merged()
{
    auto s = uneven(300, 0.0f, 0.2f, 1.4f);
    for (int i = 1; i < npoints(*s); ++i) {
        if (i % 7 == 0 || i % 11 == 0)
            s->t[i] = s->t[i - 1];
    }
    console k;
    k.out = discard_sink("console");
    checkaxis(*s, k);
    return s;
}

std::unique_ptr<series> values(float v0, float v1)
{
    auto s = uneven(150, 0.0f, 0.5f, 1.5f);
    for (int i = 0; i < npoints(*s); ++i)
        s->x[i] = i % 2 ? v1 : v0;
    return s;
}

// Not-a-numbers of both signs and infinities among the values, or among the
// times (the last two times infinite).
std::unique_ptr<series> notfinite(bool times)
{
    auto s = uneven(260, 0.0f, 0.5f, 1.5f);
    float* v = times ? s->t.data() : s->x.data();
    v[times ? 90 : 50] = nan;
    v[times ? 91 : 51] = -nan;
    v[times ? 258 : 120] = inf;
    v[times ? 259 : 180] = times ? inf : -inf;
    return s;
}

// omega * t crosses 823,000 radians near t = 1,309,845.6 for f = 0.1.
std::unique_ptr<series> past_trig_limit()
{
    auto s = empty(80);
    for (int i = 0; i < npoints(*s); ++i) {
        s->t[i] = 1309820.0f + 0.75f * static_cast<float>(i);
        s->x[i] = static_cast<float>(i % 5);
    }
    return s;
}

// The window from t = 0 has 9 points and the span 3 * 2^24, and its point at
// 5592407 has the position 9 * 5592407 / (3 * 2^24) = 16777221 / 2^24,
// exactly halfway between two floats: the lanes divide there as the scalar
// code does.
std::unique_ptr<series> halfway()
{
    const float t[] = {0.0f, 5592407.0f, 1e7f, 2e7f, 3e7f, 4e7f, 4.5e7f, 5e7f, 50331648.0f};
    auto s = empty(40);
    for (int i = 0; i < npoints(*s); ++i) {
        s->t[i] = i < 9 ? t[i] : 5e7f + 1e7f * static_cast<float>(i - 8);
        s->x[i] = static_cast<float>(i % 3);
    }
    return s;
}

// The window from t = 0 has 5 points and the span 5, so its second point's
// position is its time, 0x1.68b6a2p-3, and the cosine argument of both the
// raised cosine (2 pi x / 4) and the three-term shape (p x) is 0x3e8da6de,
// whose cosine crcos's fast path rounds the wrong way: the lanes must leave
// it to the scalar code.
std::unique_ptr<series> hardcosine()
{
    auto s = empty(40);
    for (int i = 0; i < npoints(*s); ++i) {
        s->t[i] = i == 1 ? 0x1.68b6a2p-3f : i < 4 ? static_cast<float>(i - 1) : i + 1.0f;
        s->x[i] = static_cast<float>(i % 4);
    }
    s->t[0] = 0.0f;
    return s;
}

struct seriescase {
    const char* name;
    std::unique_ptr<series> (*make)();
    float width;
    float filtfrq;
    bool nonfinite;  // some fitted window's amplitude or phase is not finite
};

const seriescase seriescases[] = {
    {"uneven", [] { return uneven(397, 0.0f, 0.3f, 1.7f); }, 20.0f, 0.05f, false},
    {"uneven at large times", [] { return uneven(301, 12000.0f, 0.3f, 1.7f); }, 15.0f, 0.1f,
     false},
    {"uneven at negative times", [] { return uneven(203, -500.0f, 0.1f, 3.0f); }, 30.0f, 0.02f,
     false},
    {"even", [] { return even(203); }, 10.0f, 0.1f, false},
    {"merged duplicates", merged, 12.0f, 0.08f, false},
    {"gaps: neighbouring windows of very different lengths",
     [] { return uneven(350, 0.0f, 0.4f, 1.2f, 37, 30.0f); }, 25.0f, 0.04f, false},
    {"two-point windows", [] { return uneven(61, 0.0f, 0.3f, 1.7f); }, 0.0f, 0.01f, true},
    {"windows of up to a few points", [] { return uneven(77, 0.0f, 0.3f, 1.7f); }, 2.5f, 0.05f,
     false},
    {"several thousand points per window", [] { return uneven(3100, 0.0f, 0.3f, 1.7f); },
     2600.0f, 0.002f, false},
    {"cosine constant over the window", [] { return uneven(120, 0.0f, 0.5f, 1.5f); }, 10.0f,
     1e-7f, true},
    {"constant values", [] { return values(2.5f, 2.5f); }, 9.0f, 0.05f, false},
    {"zero values", [] { return values(0.0f, -0.0f); }, 9.0f, 0.05f, false},
    {"values that overflow", [] { return values(3e38f, -3e38f); }, 9.0f, 0.05f, true},
    {"subnormal values", [] { return values(1e-40f, -3e-41f); }, 9.0f, 0.05f, false},
    {"values not finite", [] { return notfinite(false); }, 11.0f, 0.05f, true},
    {"times not finite", [] { return notfinite(true); }, 11.0f, 0.05f, true},
    {"beyond the argument limit", past_trig_limit, 6.0f, 0.1f, true},
    {"a position halfway between two floats", halfway, 50331648.0f, 1e-9f, false},
    {"a cosine the lanes leave to the scalar code", hardcosine, 5.0f, 0.05f, false},
};

bool samewindow(const window& a, const window& b)
{
    return samebits(a.tc, b.tc) && samebits(a.amp, b.amp) && samebits(a.phase, b.phase) &&
           samebits(a.harm, b.harm) && samebits(a.gap, b.gap) && a.fitted == b.fitted &&
           a.why == b.why && a.beyond_limit == b.beyond_limit && samebits(a.cond, b.cond) &&
           a.ill == b.ill;
}

std::vector<window> fit_all(const series& s, float width, float filtfrq, int iwin, kernel k,
                            const fitopts& f = {})
{
    plan p;
    make_plan(s, width, filtfrq, static_cast<taper>(iwin), p, f);
    p.kern = k;
    std::vector<window> w(nwindows(p));
    fit_windows(s, p, 0, nwindows(p), w.data());
    return w;
}

// The console, Nyq_err.dat and result file made from the windows.
struct texts {
    std::string console, nyq, result;
};

texts render(const std::vector<window>& w, float filtfrq, int iwin)
{
    auto r = std::make_unique<rows>();
    sink nyq = tmp_sink("Nyq_err.dat"), out = tmp_sink("console", false);
    collect(w.data(), static_cast<int>(w.size()), true, *r, nyq, out);
    sink f = tmp_sink("result");
    heading h{"s.txt", 1.0f / filtfrq, filtfrq, 3.0f, iwin, true};
    write_result(f, h, *r);
    return {sink_text(out), sink_text(nyq), sink_text(f)};
}

const kernel vector_kernels[] = {kernel::sse2, kernel::avx2};

std::string kernel_name(const ::testing::TestParamInfo<kernel>& info)
{
    return info.param == kernel::avx2 ? "avx2" : "sse2";
}

class Lanes : public ::testing::TestWithParam<kernel> {
protected:
    void SetUp() override
    {
        if (!kernel_ok(GetParam()))
            GTEST_SKIP() << "this processor lacks the kernel's instructions";
    }
};

// Every case of the table with every taper: the same windows, bit for bit,
// and so the same bytes in every output.
TEST_P(Lanes, MatchTheScalarLoopOnTheTable)
{
    for (const seriescase& c : seriescases) {
        auto s = c.make();
        for (int iwin = 0; iwin <= 4; ++iwin) {
            SCOPED_TRACE(std::string(c.name) + ", iwin " + std::to_string(iwin));
            const auto ref = fit_all(*s, c.width, c.filtfrq, iwin, kernel::scalar);
            const auto got = fit_all(*s, c.width, c.filtfrq, iwin, GetParam());
            ASSERT_EQ(got.size(), ref.size());
            ASSERT_GT(ref.size(), 0u);
            int fitted = 0, nonfinite = 0;
            for (std::size_t k = 0; k < ref.size(); ++k) {
                ASSERT_TRUE(samewindow(got[k], ref[k]))
                    << "window " << k << ": amp " << got[k].amp << " against " << ref[k].amp
                    << ", phase " << got[k].phase << " against " << ref[k].phase;
                fitted += ref[k].fitted;
                nonfinite += ref[k].fitted &&
                             !(std::isfinite(ref[k].amp) && std::isfinite(ref[k].phase));
            }
            EXPECT_GT(fitted, 0);
            // A case that is there for its infinities and not-a-numbers makes
            // them at least with the raised cosine.
            if (iwin == 2 || !c.nonfinite) {
                EXPECT_EQ(nonfinite > 0, c.nonfinite);
            }
            const texts a = render(got, c.filtfrq, iwin), b = render(ref, c.filtfrq, iwin);
            EXPECT_EQ(a.console, b.console);
            EXPECT_EQ(a.nyq, b.nyq);
            EXPECT_EQ(a.result, b.result);
        }
    }
}

// The weighted fit, the gap test and the sampling test on the fits, on
// every case of the table with every taper: the scalar code's bits in every
// window. A least conditioning of 0.9 skips some windows of most cases and
// keeps others.
TEST_P(Lanes, WeightedFitAndGapTestMatchTheScalarLoop)
{
    fitopts weighted, gap, both, cond, wcond;
    weighted.weighted = both.weighted = wcond.weighted = true;
    gap.maxgap = both.maxgap = 0.3;
    cond.mincond = wcond.mincond = 0.9;
    long long bycond[2] = {0, 0};
    for (const seriescase& c : seriescases) {
        auto s = c.make();
        for (int iwin = 0; iwin <= 4; ++iwin) {
            for (const fitopts* f : {&weighted, &gap, &both, &cond, &wcond}) {
                SCOPED_TRACE(std::string(c.name) + ", iwin " + std::to_string(iwin) +
                             (f->weighted ? ", weighted" : "") +
                             (f->maxgap < 1.0 ? ", max gap" : "") +
                             (f->mincond > 0.0 ? ", least conditioning" : ""));
                const auto ref = fit_all(*s, c.width, c.filtfrq, iwin, kernel::scalar, *f);
                const auto got = fit_all(*s, c.width, c.filtfrq, iwin, GetParam(), *f);
                ASSERT_EQ(got.size(), ref.size());
                int fitted = 0;
                for (std::size_t k = 0; k < ref.size(); ++k) {
                    ASSERT_TRUE(samewindow(got[k], ref[k]))
                        << "window " << k << ": amp " << got[k].amp << " against "
                        << ref[k].amp << ", phase " << got[k].phase << " against "
                        << ref[k].phase << ", harm " << got[k].harm << " against "
                        << ref[k].harm;
                    fitted += ref[k].fitted;
                    if (f->mincond > 0.0)
                        bycond[f->weighted] += ref[k].why == skip::conditioning;
                }
                if (f == &weighted) {
                    EXPECT_GT(fitted, 0);
                }
            }
        }
    }
    EXPECT_GT(bycond[0], 100);
    EXPECT_GT(bycond[1], 100);
}

// Series of every length from 3 to a few lanes past the widest kernel's
// lanes, so that groups and the windows after the last group meet the end
// of the series in every way.
TEST_P(Lanes, MatchTheScalarLoopOnShortSeries)
{
    for (int n = 3; n <= 3 * 8 + 3; ++n) {
        auto s = uneven(n, 0.0f, 0.3f, 1.7f);
        for (float width : {0.0f, 1.5f, 4.0f}) {
            for (int iwin = 0; iwin <= 4; ++iwin) {
                SCOPED_TRACE("n " + std::to_string(n) + ", width " + std::to_string(width) +
                             ", iwin " + std::to_string(iwin));
                for (bool weighted : {false, true}) {
                    fitopts f;
                    f.weighted = weighted;
                    const auto ref = fit_all(*s, width, 0.05f, iwin, kernel::scalar, f);
                    const auto got = fit_all(*s, width, 0.05f, iwin, GetParam(), f);
                    ASSERT_EQ(got.size(), ref.size());
                    for (std::size_t k = 0; k < ref.size(); ++k)
                        ASSERT_TRUE(samewindow(got[k], ref[k]))
                            << "window " << k << (weighted ? ", weighted" : "");
                }
            }
        }
    }
}

// Threads fit ranges of windows: any split of the windows into ranges,
// aligned with the lanes or not, gives the windows of one whole call.
TEST_P(Lanes, RangesGiveTheWholeSweep)
{
    auto s = uneven(240, 0.0f, 0.3f, 1.7f, 50, 12.0f);
    plan p;
    make_plan(*s, 9.0f, 0.06f, taper::hann, p);
    p.kern = GetParam();
    const int n = nwindows(p);
    std::vector<window> whole(n), parts(n);
    fit_windows(*s, p, 0, n, whole.data());
    const int cuts[] = {0, 1, 2, 9, 10, 17, 25, 26, 60, 61, 100, 133, n};
    for (std::size_t c = 0; c + 1 < std::size(cuts); ++c)
        fit_windows(*s, p, cuts[c], cuts[c + 1], parts.data() + cuts[c]);
    const auto ref = fit_all(*s, 9.0f, 0.06f, 2, kernel::scalar);
    for (int k = 0; k < n; ++k) {
        ASSERT_TRUE(samewindow(whole[k], ref[k])) << "window " << k;
        ASSERT_TRUE(samewindow(parts[k], ref[k])) << "window " << k;
    }
}

// The lanes' cosine is crcos, and the lanes decide it exactly where crcos's
// fast path does (below trigk::nearlimit), on a sample of the taper's
// arguments (make exhaustive checks every float of them): every 4099th float
// of [0, 26], then, in every lane, cosines nearest a float midpoint (two
// that the fast path's double rounds the wrong way), the floats next to
// multiples of pi/2, and arguments beyond the range.
TEST_P(Lanes, CosineIsCrcosDecidedWhereItsFastPathDecides)
{
    std::vector<float> a;
    for (std::uint32_t b = 0; b <= bits(26.0f); b += 4099)
        a.push_back(flt(b));
    while (a.size() % 8 != 0)
        a.push_back(0.25f);
    const std::uint32_t hard[] = {0x3c107fe6u, 0x3a544395u, 0x39800000u, 0x3dd00f5du,
                                  0x3e8da6deu, 0x3fc90fdbu, 0x40490fdbu, 0x4096cbe4u,
                                  0x41490fdbu, 0x41c90fdbu};
    std::vector<float> odd = {32.0f, 100.0f, 1e6f, -1.5f, -0.0f, inf, nan};
    for (std::uint32_t h : hard) {
        for (std::uint32_t d = 0; d < 5; ++d)
            odd.push_back(flt(h - 2 + d));
    }
    for (float v : odd) {
        for (int j = 0; j < 8; ++j) {
            for (int l = 0; l < 8; ++l)
                a.push_back(l == j ? v : 0.75f);
        }
    }
    std::vector<float> c(a.size());
    std::vector<unsigned char> fast(a.size());
    const int n = static_cast<int>(a.size());
    if (GetParam() == kernel::avx2)
        lanecos_avx2(a.data(), c.data(), fast.data(), n);
    else
        lanecos_sse2(a.data(), c.data(), fast.data(), n);
    int bad = 0, slow = 0;
    for (int i = 0; i < n; ++i) {
        float r;
        const bool want = std::fabs(a[i]) < trigk::nearlimit && cos_fast(a[i], r);
        slow += !want;
        if ((bits(c[i]) != bits(crcos(a[i])) || (fast[i] != 0) != want) && ++bad <= 10)
            ADD_FAILURE() << "cos(" << a[i] << ") [0x" << std::hex << bits(a[i]) << "] = 0x"
                          << bits(c[i]) << ", crcos 0x" << bits(crcos(a[i])) << std::dec
                          << (fast[i] ? ", decided" : ", left to crcos");
    }
    EXPECT_EQ(bad, 0);
    // Some arguments took the way through crcos.
    EXPECT_GT(slow, 8 * 8);
}

INSTANTIATE_TEST_SUITE_P(Kernels, Lanes, ::testing::ValuesIn(vector_kernels), kernel_name);

TEST(Kernels, TheBestIsOneTheProcessorRuns)
{
    EXPECT_TRUE(kernel_ok(kernel::scalar));
    EXPECT_TRUE(kernel_ok(best_kernel()));
    auto s = even(10);
    plan p;
    make_plan(*s, 3.0f, 0.1f, taper::rect, p);
    EXPECT_EQ(p.kern, best_kernel());
}

} // namespace
