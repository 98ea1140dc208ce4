// The scan engine's pipeline: the rendered ranges reach the writer in grid
// and window order from a few records, each period after its ranges; the
// windows a caller hands in are the periods' windows, unwrapped as the
// engine's own; and the windows the significance keeps for the rows are the
// sweep's, every field, so that the table needs no second fit.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/sweep.h"
#include "periods/engine.h"
#include "periods/significance.h"
#include "support/series.h"

using namespace tolmarin;

namespace {

// Random spacing from lo to hi from t0 on, a sinusoid of period 11 with
// noise; every stride-th spacing (when given) widened by jump.
std::unique_ptr<series> uneven(int n, float lo, float hi, unsigned seed, double t0 = 0.0,
                               int stride = 0, double jump = 0.0)
{
    auto s = std::make_unique<series>();
    resize_series(*s, n);
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> step(lo, hi);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    double t = t0;
    for (int i = 0; i < n; ++i) {
        t += step(gen) + (stride > 0 && i % stride == stride - 1 ? jump : 0.0);
        s->t[i] = static_cast<float>(t);
        s->x[i] = static_cast<float>(3.0 * std::sin(2.0 * M_PI * t / 11.0) + noise(gen));
    }
    return s;
}

bool same(float a, float b)
{
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// Every field of two windows, bit for bit.
bool same(const window& a, const window& b)
{
    return same(a.tc, b.tc) && same(a.amp, b.amp) && same(a.phase, b.phase) &&
           same(a.harm, b.harm) && same(a.step, b.step) && same(a.gap, b.gap) &&
           same(a.cond, b.cond) && a.fitted == b.fitted && a.why == b.why &&
           a.beyond_limit == b.beyond_limit && a.ill == b.ill;
}

scanconf conf_of(int threads, bool unwrap = true)
{
    scanconf c;
    c.threads = threads;
    c.unwrap = unwrap;
    return c;
}

// A long series has many row ranges a period; on a few threads they come to
// the writer in order, from at most 2 (threads + 1) records reused, and each
// period's emit after its last range.
TEST(ScanPipeline, RangesReachTheWriterInOrderFromAFewRecords)
{
    auto s = uneven(12000, 0.5f, 1.5f, 3);
    const std::vector<float> periods{3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f};
    for (int threads : {1, 3}) {
        std::vector<std::string> events;
        std::set<const rowrange*> records;
        int ranges = 0;
        scanhooks h;
        h.rows = [](const scanperiod& p, int k0, int k1, rowrange& out) {
            out.text = std::to_string(p.index) + ":" + std::to_string(k0) + "-" +
                       std::to_string(k1);
            out.used = out.text.size();
        };
        h.write = [&](const scanperiod&, const rowrange& r) {
            events.push_back(r.text.substr(0, r.used));
            records.insert(&r);
            ++ranges;
        };
        h.emit = [&](const scanperiod& p) {
            events.push_back("emit " + std::to_string(p.index) + " " +
                             std::to_string(p.w.size()));
        };
        run_periods(*s, periods, conf_of(threads), h);
        std::vector<std::string> want;
        for (std::size_t i = 0; i < periods.size(); ++i) {
            std::vector<int> last;
            closing_points(*s, winwidth_of(periods[i], 3.0f), last);
            const int nw = static_cast<int>(last.size());
            for (int k = 0; k < nw; k += rowchunk)
                want.push_back(std::to_string(i) + ":" + std::to_string(k) + "-" +
                               std::to_string(std::min(nw, k + rowchunk)));
            want.push_back("emit " + std::to_string(i) + " " + std::to_string(nw));
        }
        EXPECT_EQ(events, want) << threads << " threads";
        ASSERT_GT(ranges, 2 * (threads + 1) + 4);
        EXPECT_LE(records.size(), std::size_t(2 * (threads + 1))) << threads << " threads";
    }
}

// Windows handed in before unwrapping come out as the engine's own fit
// gives them, unwrapped or not, whatever the thread count; the hook is asked
// once per period.
TEST(ScanPipeline, HandedInWindowsAreThoseOfTheEnginesOwnFit)
{
    auto s = uneven(3000, 0.3f, 1.7f, 4);
    const std::vector<float> periods{4.0f, 9.0f, 20.0f, 55.0f};
    for (bool unwrap : {true, false}) {
        std::vector<std::vector<window>> own(periods.size());
        scanhooks mine;
        mine.emit = [&](const scanperiod& p) { own[std::size_t(p.index)] = p.w; };
        run_periods(*s, periods, conf_of(2, unwrap), mine);
        for (int threads : {1, 5}) {
            std::mutex m;
            std::vector<int> asked(periods.size(), 0);
            scanhooks h;
            h.windows = [&](int i, std::vector<window>& w) {
                const float p = periods[std::size_t(i)];
                w = sweep_windows(*s, winwidth_of(p, 3.0f), filtfrq_of(p), taper::hann, false);
                std::lock_guard<std::mutex> g(m);
                ++asked[std::size_t(i)];
            };
            int checked = 0;
            h.emit = [&](const scanperiod& p) {
                const std::vector<window>& o = own[std::size_t(p.index)];
                ASSERT_EQ(p.w.size(), o.size());
                for (std::size_t k = 0; k < o.size(); ++k)
                    ASSERT_TRUE(same(p.w[k], o[k])) << "period " << p.index << " window " << k;
                ++checked;
            };
            run_periods(*s, periods, conf_of(threads, unwrap), h);
            EXPECT_EQ(checked, 4);
            EXPECT_EQ(asked, std::vector<int>(periods.size(), 1));
        }
    }
}

// The windows the significance keeps are the sweep's, before unwrapping,
// every field bit for bit: fitted ones, those skipped by each test, and
// the ill-determined and those whose arguments reach the 823,000-radian
// limit; taken, they leave
// the period's times for the plot.
TEST(ScanPipeline, KeptWindowsAreTheSweepsOwn)
{
    struct scase {
        std::unique_ptr<series> s;
        std::vector<float> periods;
        taper shape;
        bool weighted;
    };
    std::vector<scase> cases;
    // Spacings of 9 every 60 points: gap and Nyquist skips beside fits.
    cases.push_back({uneven(1500, 0.3f, 1.7f, 5, 0.0, 60, 9.0), {3.0f, 7.0f, 12.0f, 30.0f},
                     taper::hann, false});
    cases.push_back({uneven(1500, 0.3f, 1.7f, 6, 0.0, 60, 9.0), {5.0f, 16.0f}, taper::rect,
                     true});
    // Yearly values: at period 2 every window's points lie on two phases,
    // ill-determined and skipped by the sampling test.
    cases.push_back({uneven(200, 1.0f, 1.0f, 8), {2.0f, 5.0f}, taper::hann, false});
    // Times far from zero: period 2's arguments pass the limit.
    cases.push_back({uneven(600, 0.3f, 0.9f, 7, 3.0e5), {2.0f, 40.0f}, taper::triangle, false});
    int skipped[4] = {}, past_limit = 0, ill = 0;
    for (scase& c : cases) {
        significance_settings o;
        o.surrogates = 19;
        o.tau = 1.5;
        fitopts fit;
        fit.weighted = c.weighted;
        fit.maxgap = 1.0;
        fit.mincond = 0.05;
        sigmap m;
        resolve_tau(*c.s, o, 3, m);
        run_significance(*c.s, c.periods, windowing{3.0f, c.shape, fit}, 3, o, m.tau, m.estimated,
                         m);
        ASSERT_EQ(m.per.size(), c.periods.size());
        for (std::size_t i = 0; i < c.periods.size(); ++i) {
            const float p = c.periods[i];
            const std::vector<window> want =
                sweep_windows(*c.s, winwidth_of(p, 3.0f), filtfrq_of(p), c.shape, false, fit);
            std::vector<window> got;
            take_windows(m, i, got);
            ASSERT_EQ(got.size(), want.size()) << "period " << p;
            for (std::size_t k = 0; k < want.size(); ++k) {
                ASSERT_TRUE(same(got[k], want[k])) << "period " << p << " window " << k;
                ++skipped[static_cast<int>(want[k].why)];
                past_limit += want[k].beyond_limit;
                ill += want[k].ill;
            }
            EXPECT_TRUE(m.per[i].win.empty());
            ASSERT_EQ(m.per[i].time.size(), want.size());
            for (std::size_t k = 0; k < want.size(); ++k)
                EXPECT_TRUE(same(m.per[i].time[k], want[k].tc));
        }
    }
    // Every reason of a skip, fitted windows and the limit were met.
    for (int r = 0; r < 4; ++r)
        EXPECT_GT(skipped[r], 0) << "reason " << r;
    EXPECT_GT(past_limit, 0);
    EXPECT_GT(ill, 0);
}

} // namespace
