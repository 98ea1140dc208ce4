// The real-number text forms: every written form of a value, rounding to the
// nearest float (never through double), overflow and underflow, INF and NAN,
// and the texts that are not exactly one number.
#include "series/number.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "support/casename.h"

using namespace tolmarin;

namespace {

struct realcase {
    const char* name;
    const char* text;
    std::uint32_t bits;  // the float's bit pattern
};

// Accepted forms, each with the exact float it must give.
const realcase accepted[] = {
    // The same value in every form.
    {"whole number", "41", 0x42240000},
    {"trailing point", "41.", 0x42240000},
    {"E exponent", "4.1E1", 0x42240000},
    {"lower-case e", "4.1e1", 0x42240000},
    {"D with sign", "4.1d+01", 0x42240000},
    {"upper-case D", "4.1D+01", 0x42240000},
    {"Q exponent", "4.1q1", 0x42240000},
    {"upper-case Q", "4.1Q+01", 0x42240000},
    {"sign right after the mantissa", "4.1+1", 0x42240000},
    {"minus right after the mantissa", "410-1", 0x42240000},
    {"leading plus", "+41", 0x42240000},
    {"leading point", ".41e2", 0x42240000},
    {"leading and trailing zeros", "0041.000", 0x42240000},
    {"exponent with leading zeros", "41e-000", 0x42240000},
    {"negative", "-41", 0xc2240000},
    {"negative with bare exponent sign", "-4.1+1", 0xc2240000},
    {"zero", "0", 0x00000000},
    {"negative zero", "-0.0", 0x80000000},
    {"zero with a huge exponent", "0e999999999999", 0x00000000},
    // Rounding to nearest, ties to even.
    {"one tenth", "0.1", 0x3dcccccd},
    {"tie rounds down to even", "16777217", 0x4b800000},
    {"tie rounds up to even", "16777219", 0x4b800002},
    // Just above the midpoint between 1 and the next float, but within half
    // a double step of it: through double it would tie and round down.
    {"no double rounding", "1.0000000596046447754", 0x3f800001},
    {"largest float", "3.4028235e38", 0x7f7fffff},
    {"smallest normal", "1.17549435e-38", 0x00800000},
    // Subnormals.
    {"rounds to a subnormal", "1e-40", 0x000116c2},
    {"smallest subnormal", "1.4e-45", 0x00000001},
    {"just above half the smallest rounds up", "7.1e-46", 0x00000001},
    {"negative subnormal", "-1e-45", 0x80000001},
    // Beyond the range: signed infinity or signed zero.
    {"overflow", "1e39", 0x7f800000},
    {"negative overflow", "-1e39", 0xff800000},
    {"above the rounding edge of the largest", "3.4028236e38", 0x7f800000},
    {"overflow written with many digits", "100000000000000000000000000000000000000000e-2",
     0x7f800000},
    {"overflow with a huge exponent", "1D99999999999999999999", 0x7f800000},
    {"underflow", "1e-50", 0x00000000},
    {"negative underflow", "-1e-50", 0x80000000},
    {"underflow written with many zeros", "0.00000000000000000000000000000000001e-20",
     0x00000000},
    {"underflow with a huge exponent", "1-99999999999999999999", 0x00000000},
    // Exactly half the smallest subnormal ties to the even zero.
    {"half the smallest subnormal",
     "7.00649232162408535461864791644958065640130970938257885878534141944895541342930300743319"
     "094181060791015625e-46",
     0x00000000},
    {"infinity", "INF", 0x7f800000},
    {"infinity in lower case", "inf", 0x7f800000},
    {"infinity with plus", "+Inf", 0x7f800000},
    {"negative infinity", "-inf", 0xff800000},
};

class ToReal : public ::testing::TestWithParam<realcase> {};

TEST_P(ToReal, GivesTheNearestFloat)
{
    const realcase& c = GetParam();
    float v = 12.5f;
    ASSERT_TRUE(to_real(c.text, v));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(v), c.bits) << "value " << v;
}

INSTANTIATE_TEST_SUITE_P(Forms, ToReal, ::testing::ValuesIn(accepted), casename<realcase>);

// NAN in any case; the sign written is the sign bit kept, which the output
// shows ("NaN" or "-NaN").
TEST(ToReal, ReadsNanWithItsSign)
{
    const struct {
        const char* text;
        bool neg;
    } rows[] = {{"NAN", false}, {"nan", false}, {"NaN", false}, {"+nan", false},
                {"-NAN", true}, {"-nan", true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        float v = 0.0f;
        ASSERT_TRUE(to_real(r.text, v));
        EXPECT_TRUE(std::isnan(v));
        EXPECT_EQ(std::signbit(v), r.neg);
    }
}

// Anything that is not exactly one number is refused and leaves v alone:
// the series reader ends the series at such a field.
TEST(ToReal, RefusesAnythingElse)
{
    const char* rows[] = {
        "",        "+",      "-",        ".",      "+.",     "e5",     "E",      "1e",
        "1e+",     "1d-",    "1+",       "1-",     "1.2.3",  "2.0#",   " 1",     "1 ",
        "1,5",     "1;2",    "++1",      "--1",    "+-1",    "1e5.0",  "1e+-5",  "1+1+1",
        "1x",      "x1",     "0x10",     "1_000",  "1e 5",   "infinity", "in",   "nanx",
        "-inf0",   "i nf",   "1inf",     "INF.",   "'1'",    "1/",     "\t1",    "1\r",
        "1f",      "1.5f",   "1E5E5",    "d5",     "1dd5",   ".e1",
    };
    for (const char* r : rows) {
        SCOPED_TRACE(std::string("'") + r + "'");
        float v = 12.5f;
        EXPECT_FALSE(to_real(r, v));
        EXPECT_EQ(v, 12.5f);
    }
}

// Texts in the plain form, which plain_real reads whole and to_real reads
// without rewriting, each beside the same number in a form that only the
// rewriting reads: both must give the same float.
const struct {
    const char* plain;
    const char* twin;
} plainrows[] = {
    {"41", "+41"},
    {"-41", "-41d0"},
    {".5", "+.5"},
    {"-.5", "-.5d0"},
    {"5.", "5.D0"},
    {"4.1E1", "4.1D1"},
    {"4.1e+01", "4.1+01"},
    {"410e-1", "410-1"},
    {"-0.0", "-0.0d0"},
    {"1.0000000596046447754", "1.0000000596046447754q0"},
    {"16777217", "+16777217"},
    {"3.4028235e38", "3.4028235d38"},
    {"1e-40", "1-40"},
    {"7.1e-46", "7.1d-46"},
    {"0e999999999999", "0d999999999999"},
};

TEST(PlainReal, GivesTheFloatOfTheRewritingPath)
{
    for (const auto& r : plainrows) {
        SCOPED_TRACE(r.plain);
        std::string_view s = r.plain;
        float fast = 12.5f;
        ASSERT_EQ(plain_real(s.data(), s.data() + s.size(), fast), s.data() + s.size());
        float v = 12.5f;
        float w = 12.5f;
        ASSERT_TRUE(to_real(s, v));
        ASSERT_TRUE(to_real(r.twin, w));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(fast), std::bit_cast<std::uint32_t>(w));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(v), std::bit_cast<std::uint32_t>(w));
    }
}

// Texts plain_real leaves to to_real, with how much of each it reads (0:
// none, v untouched): every other form of ours, the values beyond the range,
// and the words from_chars takes that are not numbers of ours at all. The
// series reader takes the field whole when what plain_real read is not
// followed by a separator.
TEST(PlainReal, LeavesEveryOtherTextToTheRewritingPath)
{
    const struct {
        const char* text;
        std::size_t read;
    } rows[] = {
        {"+41", 0},      {"4.1d1", 3},   {"4.1+1", 3},    {"4.1q1", 3},   {"2*1.5", 1},
        {"1e", 1},       {"1e+", 1},     {"0x10", 1},     {"1e39", 0},    {"-1e-50", 0},
        {"3.4028236e38", 0}, {"inf", 0}, {"-INF", 0},     {"nan", 0},     {"-nan", 0},
        {"infinity", 0}, {"-infinity", 0}, {"nan(1)", 0}, {"", 0},        {"-", 0},
        {".", 0},        {"-.", 0},      {"--1", 0},      {" 1", 0},      {"e5", 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string("'") + r.text + "'");
        std::string_view s = r.text;
        float v = 12.5f;
        const char* e = plain_real(s.data(), s.data() + s.size(), v);
        EXPECT_EQ(static_cast<std::size_t>(e - s.data()), r.read);
        if (r.read == 0) {
            EXPECT_EQ(v, 12.5f);
        }
    }
    // Of the words, to_real takes INF and NAN only.
    float v = 12.5f;
    for (const char* w : {"infinity", "-infinity", "nan(1)", "-nan()"})
        EXPECT_FALSE(to_real(w, v)) << w;
    EXPECT_EQ(v, 12.5f);
}

// Every float written in its shortest form reads back to itself, also with
// the exponent letter D and a bare exponent sign (fixed seed).
TEST(ToReal, RoundTripsEveryFloatItIsGiven)
{
    std::mt19937 gen(20240611u);
    for (int n = 0; n < 200000; ++n) {
        std::uint32_t bits = gen();
        float x = std::bit_cast<float>(bits);
        if (!std::isfinite(x))
            continue;
        char buf[64];
        auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
        std::string s(buf, r.ptr);
        float v = 0.0f;
        ASSERT_TRUE(to_real(s, v)) << s;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(v), bits) << s;
        std::size_t e = s.find('e');
        std::string d = s;
        d[e] = 'D';
        ASSERT_TRUE(to_real(d, v)) << d;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(v), bits) << d;
        std::string bare = s.substr(0, e) + s.substr(e + 1);
        ASSERT_TRUE(to_real(bare, v)) << bare;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(v), bits) << bare;
    }
}

} // namespace
