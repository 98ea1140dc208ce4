// The table's numbers: every kind of float reads back (std::from_chars) as
// the same bits, the non-finite values in their fixed spellings, and the
// rows' layout.
#include "shared/tsv.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

using namespace tolmarin;

namespace {

float back(const std::string& s)
{
    float v = 0.0f;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    EXPECT_EQ(r.ec, std::errc()) << s;
    EXPECT_EQ(r.ptr, s.data() + s.size()) << s;
    return v;
}

std::string text(float v)
{
    std::string s;
    add_tsvnum(s, v);
    return s;
}

::testing::AssertionResult roundtrips(float v)
{
    const std::string s = text(v);
    const float w = back(s);
    if (std::bit_cast<std::uint32_t>(w) == std::bit_cast<std::uint32_t>(v))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::bit_cast<std::uint32_t>(v) << " -> '" << s
                                         << "' -> " << std::bit_cast<std::uint32_t>(w);
}

TEST(Tsv, EveryKindOfFiniteFloatReadsBackBitForBit)
{
    using lim = std::numeric_limits<float>;
    for (float v : {0.0f, -0.0f, 1.0f, -1.0f, 0.1f, 11.0f, 1e-7f, 3e38f, lim::min(), -lim::min(),
                    lim::max(), -lim::max(), lim::denorm_min(), -lim::denorm_min(),
                    std::nextafter(lim::min(), 0.0f), lim::epsilon(), 16777216.0f,
                    16777218.0f, 823000.0f, 6.2831855f, 0.017453292f, 57.295776f})
        EXPECT_TRUE(roundtrips(v));
    // Every power of two, with its neighbours.
    for (int e = -149; e <= 127; ++e) {
        const float p = std::ldexp(1.0f, e);
        EXPECT_TRUE(roundtrips(p));
        EXPECT_TRUE(roundtrips(std::nextafter(p, 0.0f)));
        EXPECT_TRUE(roundtrips(-std::nextafter(p, INFINITY)));
    }
    // A million random bit patterns, which are mostly of large or small
    // magnitude, and every subnormal exponent range.
    std::mt19937 gen(16);
    for (int i = 0; i < 1000000; ++i) {
        const float v = std::bit_cast<float>(static_cast<std::uint32_t>(gen()));
        if (std::isfinite(v)) {
            ASSERT_TRUE(roundtrips(v));
        }
    }
}

TEST(Tsv, ShortestText)
{
    EXPECT_EQ(text(11.0f), "11");
    EXPECT_EQ(text(0.1f), "0.1");
    EXPECT_EQ(text(-0.0f), "-0");
    EXPECT_EQ(text(1e-45f), "1e-45");
    EXPECT_EQ(text(std::numeric_limits<float>::max()), "3.4028235e+38");
    EXPECT_EQ(text(1707.5f), "1707.5");
}

TEST(Tsv, NonFiniteSpellings)
{
    EXPECT_EQ(text(std::numeric_limits<float>::quiet_NaN()), "NaN");
    EXPECT_EQ(text(-std::numeric_limits<float>::quiet_NaN()), "NaN");
    EXPECT_EQ(text(std::numeric_limits<float>::infinity()), "Inf");
    EXPECT_EQ(text(-std::numeric_limits<float>::infinity()), "-Inf");
    EXPECT_TRUE(std::isnan(back("NaN")));
    EXPECT_EQ(back("Inf"), std::numeric_limits<float>::infinity());
    EXPECT_EQ(back("-Inf"), -std::numeric_limits<float>::infinity());
}

// A fitted row carries every value; a skipped one NaN in amplitude, phase,
// signal and harmonic whatever its record holds, but its time, largest gap
// and test as they are.
TEST(Tsv, Rows)
{
    struct rowcase {
        tsvrow r;
        const char* line;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const rowcase cases[] = {
        {{1707.5f, 8.5f, -30.25f, 1.0f, 7.75f, 0.125f, true, skip::none},
         "11\t1707.5\t8.5\t-30.25\t1\t1\t7.75\t0.125\tnone\n"},
        {{1708.5f, 1.0f, 2.0f, 3.0f, 4.0f, 0.5f, false, skip::nyquist},
         "11\t1708.5\tNaN\tNaN\tNaN\t0\tNaN\t0.5\tnyquist\n"},
        {{-3.0f, 1.0f, 2.0f, 3.0f, 4.0f, 2.75f, false, skip::gap},
         "11\t-3\tNaN\tNaN\tNaN\t0\tNaN\t2.75\tgap\n"},
        {{0.0f, inf, -inf, std::nanf(""), -0.0f, 1e-7f, true, skip::none},
         "11\t0\tInf\t-Inf\tNaN\t1\t-0\t1e-07\tnone\n"},
    };
    std::string all;
    for (const rowcase& c : cases) {
        std::string s;
        add_tsvrow(s, "11", c.r);
        EXPECT_EQ(s, c.line);
        all += s;
    }
    // put_tsvrow writes the same within its stated room, the longest number
    // in every column.
    const float longest = -1.17549435e-38f;
    char buf[tsvrow_room];
    const tsvrow wide{longest, longest, longest, longest, longest, longest, true, skip::nyquist};
    char* end = put_tsvrow(buf, "-1.17549435e-38", wide);
    EXPECT_LE(static_cast<std::size_t>(end - buf), tsvrow_room);
    std::string s;
    add_tsvrow(s, "-1.17549435e-38", wide);
    EXPECT_EQ(std::string(buf, end), s);
    EXPECT_EQ(tsv_header, "period\ttime\tamplitude\tphase\tsignal\tfitted\tharmonic\tmax_gap"
                          "\tskipped_by\n");
    EXPECT_EQ(skip_word(skip::none), "none");
}

} // namespace
