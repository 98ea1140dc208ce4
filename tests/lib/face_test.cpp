// The public header's own promises: its version is the library's and the
// build's, its limits are the ones the calls enforce, the scan's defaults
// are tolmarin-scan's, and the calls over the caller's arrays are the calls
// over a series.
#include "tolmarin/tolmarin.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scan/options.h"
#include "support/bits.h"

using namespace tolmarin;

namespace {

const std::string header_version = std::to_string(TOLMARIN_VERSION_MAJOR) + "." +
                                   std::to_string(TOLMARIN_VERSION_MINOR) + "." +
                                   std::to_string(TOLMARIN_VERSION_PATCH);

// The version the library reports is the header's; the programs' (--version,
// the result file's first line) is its major and minor number, and the
// shared library's names carry a version node of its major number.
TEST(PublicHeader, OneVersion)
{
    EXPECT_EQ(std::string(version()), header_version);
    // The programs' version is their own (tolmarin's result files name it),
    // not the library's binary interface.
    EXPECT_EQ(std::string(TOLMARIN_VERSION), "5.3");
    EXPECT_EQ(header_version, "6.0.0");
    std::ifstream in(std::string(TOLMARIN_SOURCE_DIR) + "/cmake/tolmarin.map");
    const std::string map{std::istreambuf_iterator<char>(in), {}};
    ASSERT_FALSE(map.empty());
    EXPECT_NE(map.find("\nTOLMARIN_" + std::to_string(TOLMARIN_VERSION_MAJOR) + " {\n"),
              std::string::npos);
}

// A small series of a cycle of 11 on uneven times, with one wide gap.
series cycle()
{
    series s;
    double t = 0.0;
    for (int i = 0; i < 300; ++i) {
        t += i == 150 ? 30.0 : 0.6 + 0.3 * std::sin(i * 2.1);
        s.t.push_back(static_cast<float>(t));
        s.x.push_back(static_cast<float>(2.0 * std::sin(t / 11.0 * 6.283185307179586)));
    }
    return s;
}

bool throws_naming(const std::function<void()>& f, const std::string& what)
{
    try {
        f();
    } catch (const error& e) {
        return std::string(e.what()).find(what) != std::string::npos;
    }
    return false;
}

// Each limit of the header is where the calls begin to refuse, and their
// messages name it.
TEST(PublicHeader, LimitsAreWhereTheCallsRefuse)
{
    const series s = cycle();
    auto run = [&](const scan_settings& c) { scan(s, {11.0f}, c, {}); };
    scan_settings c;
    c.threads = max_threads + 1;
    EXPECT_TRUE(throws_naming([&] { run(c); }, std::to_string(max_threads)));
    c = scan_settings{};
    c.significance.surrogates = max_surrogates + 1;
    EXPECT_TRUE(throws_naming([&] { run(c); }, std::to_string(max_surrogates)));
    c = scan_settings{};
    c.threads = 2;
    c.significance.surrogates = 9;
    for (int i = 0; i < max_levels; ++i)
        c.significance.levels.push_back(0.5 + 0.01 * i);
    c.significance.levels.erase(c.significance.levels.begin()); // max_levels of them
    EXPECT_NO_THROW(run(c));
    c.significance.levels.push_back(0.99);
    EXPECT_TRUE(throws_naming([&] { run(c); }, std::to_string(max_levels)));
    EXPECT_EQ(log_grid(1.0f, 1000.0f, max_periods).size(), std::size_t(max_periods));
    EXPECT_THROW(log_grid(1.0f, 1000.0f, max_periods + 1), error);
}

// The scan's defaults are the program's, option by option; the sweep's keep
// every window, as tolmarin does.
TEST(PublicHeader, TheScansDefaultsAreTolmarinScans)
{
    scanopts o;
    std::string err;
    const char* argv[] = {"tolmarin-scan", "s.txt", "--periods", "5:60"};
    ASSERT_EQ(parse_options(4, argv, 0, o, err), parsed::run) << err;
    const scan_settings c;
    EXPECT_EQ(c.wfac, o.win.wfac);
    EXPECT_EQ(c.shape, o.win.shape);
    EXPECT_EQ(c.unwrap, o.unwrap);
    EXPECT_EQ(c.fit == fit_method::weighted, o.win.fit.weighted);
    EXPECT_EQ(c.max_gap, o.win.fit.maxgap);
    EXPECT_EQ(c.max_gap, 1.0);
    EXPECT_EQ(c.threads, 0) << "every core";
    EXPECT_EQ(c.significance.surrogates, o.sig.surrogates);
    EXPECT_EQ(c.significance.seed, o.sig.seed);
    EXPECT_EQ(c.significance.tau, 0.0) << "estimated";
    EXPECT_EQ(c.significance.tau, o.sig.tau);
    EXPECT_EQ(c.significance.levels, o.sig.levels);

    const settings w;
    EXPECT_EQ(w.wfac, c.wfac);
    EXPECT_EQ(w.shape, c.shape);
    EXPECT_EQ(w.unwrap, c.unwrap);
    EXPECT_EQ(w.fit, c.fit);
    EXPECT_EQ(w.max_gap, INFINITY);
}

bool same_sweeps(const sweep_result& a, const sweep_result& b)
{
    if (a.windows.size() != b.windows.size() || a.fitted != b.fitted || a.gap != b.gap ||
        a.nyquist != b.nyquist)
        return false;
    for (std::size_t k = 0; k < a.windows.size(); ++k) {
        const window_result &x = a.windows[k], &y = b.windows[k];
        if (!samevalue(x.time, y.time) || !samevalue(x.amplitude, y.amplitude) ||
            !samevalue(x.phase, y.phase) || x.skipped != y.skipped)
            return false;
    }
    return true;
}

// The sweep and the scan of the caller's arrays are those of the series the
// arrays hold; arrays of unequal length are refused as a series' are.
TEST(PublicHeader, ArraysAreTheirSeries)
{
    const series s = cycle();
    const std::span<const float> t(s.t), x(s.x);
    settings w;
    w.period = 11.0f;
    w.max_gap = 1.0;
    const sweep_result want = sweep(s, w);
    ASSERT_GT(want.gap, 0);
    EXPECT_TRUE(same_sweeps(sweep(t, x, w), want));
    EXPECT_THROW(sweep(t, x.first(x.size() - 1), w), error);

    const float periods[] = {6.0f, 11.0f};
    std::vector<sweep_result> a, b;
    scan_settings c;
    c.threads = 2;
    scan(s, {6.0f, 11.0f}, c, [&](const sweep_result& r) { a.push_back(r); });
    scan(t, x, periods, c, [&](const sweep_result& r) { b.push_back(r); });
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 2u);
    EXPECT_TRUE(same_sweeps(a[1], want));
    for (std::size_t i = 0; i < a.size(); ++i)
        EXPECT_TRUE(same_sweeps(a[i], b[i])) << periods[i];
}

} // namespace
