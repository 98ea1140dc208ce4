// Renderings of single values in each field kind and in free lines, from
// tables of exact texts, and a seeded comparison of the real renderings with
// an independent path through the C library's printf.
#include "output/render.h"

#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/casename.h"

using namespace tolmarin;

namespace {

// Both NaNs are built from their bits because the tables tell them apart by the sign bit:
// 0xFFC00000 has the top bit set and must render as -NaN, 0x7FC00000 has it clear and must render
// as NaN.
const float negnan = std::bit_cast<float>(0xFFC00000u);  // what 0/0 gives on x86
const float posnan = std::bit_cast<float>(0x7FC00000u);
const float inf = INFINITY;

// --- int(w): right-aligned digits, asterisks when too wide

struct intcase {
    const char* name;
    int v;
    int w;
    const char* want;
};

// The sign takes a column of its own, so -5 fits a width of 2 while -10 needs three and turns into
// two asterisks. INT_MIN takes 11 columns and has no positive counterpart in int, so a rendering
// that simply negated v would overflow on it.
const intcase intcases[] = {
    {"2 in 2", 2, 2, " 2"},
    {"-5 in 2", -5, 2, "-5"},
    {"-10 in 2 is too wide", -10, 2, "**"},
    {"100 in 2 is too wide", 100, 2, "**"},
    {"0 in 3", 0, 3, "  0"},
    {"999 in 3", 999, 3, "999"},
    {"-99 in 3", -99, 3, "-99"},
    {"1000 in 3 is too wide", 1000, 3, "***"},
    {"7 in 3", 7, 3, "  7"},
    {"smallest int in 11", INT_MIN, 11, "-2147483648"},
    {"smallest int in 10 is too wide", INT_MIN, 10, "**********"},
    {"largest int in 12", INT_MAX, 12, "  2147483647"},
    {"width 0 writes nothing", 5, 0, ""},
};

class RenderInt : public ::testing::TestWithParam<intcase> {};

TEST_P(RenderInt, RightAlignsOrFillsWithAsterisks)
{
    const intcase& c = GetParam();
    EXPECT_EQ(render_int(c.v, c.w), c.want);
}

INSTANTIATE_TEST_SUITE_P(Table, RenderInt, ::testing::ValuesIn(intcases), casename<intcase>);

// --- flag and text(w)

TEST(RenderFlag, AnyNonzeroIsTrue)
{
    EXPECT_EQ(render_flag(1), " T");
    EXPECT_EQ(render_flag(0), " F");
    EXPECT_EQ(render_flag(5), " T");
    EXPECT_EQ(render_flag(-1), " T");
    // The low 31 bits of INT_MIN are zero, so a test of the low bits or a narrowing conversion
    // would give F here.
    EXPECT_EQ(render_flag(INT_MIN), " T");
}

TEST(RenderText, PadsInFrontOrCuts)
{
    EXPECT_EQ(render_text("# File = ", 9), "# File = ");
    EXPECT_EQ(render_text("abc", 5), "  abc");
    // Text that is too long keeps its front and loses its end, unlike a number, which becomes
    // asterisks.
    EXPECT_EQ(render_text("abc", 2), "ab");
    EXPECT_EQ(render_text(" a ", 3), " a ");
    EXPECT_EQ(render_text("", 2), "  ");
    EXPECT_EQ(render_text("abc", 0), "");
}

// --- expo(w,d)

struct realcase {
    const char* name;
    float v;
    int w;
    int d;
    // A std::string rather than a const char*, so that rows can put together long runs of zeros,
    // as in "0.1" followed by 119 zeros and the exponent.
    std::string want;
};

// The mantissa lies below 1, so 123.4567 is 0.1234567 x 10^3 and six digits give .123457E+03. That
// is d + 5 = 11 columns; the one left in a width of 12 goes to the leading 0 of a positive value
// or to the minus sign. The rows called ties are exact in binary: 1234565 lies halfway between
// 123456 and 123457 x 10 and goes to the even digit, while 1234565.125 is already past halfway.
const realcase expocases[] = {
    // the two fields of the program
    {"positive fills 12", 123.4567f, 12, 6, "0.123457E+03"},
    {"negative drops the 0", -123.4567f, 12, 6, "-.123457E+03"},
    {"1e-5", 1.0e-5f, 12, 6, "0.100000E-04"},
    {"rounding carries into the exponent", 999999936.0f, 12, 6, "0.100000E+10"},
    {"tie goes down to even", 1234565.0f, 12, 6, "0.123456E+07"},
    {"tie goes up to even", 1234575.0f, 12, 6, "0.123458E+07"},
    {"just above a tie goes up", 1234565.125f, 12, 6, "0.123457E+07"},
    {"zero", 0.0f, 12, 6, "0.000000E+00"},
    {"negative zero has no sign", -0.0f, 12, 6, "0.000000E+00"},
    {"row time", 25.0f, 12, 6, "0.250000E+02"},
    {"row phase", -45.0f, 12, 6, "-.450000E+02"},
    {"largest float", FLT_MAX, 12, 6, "0.340282E+39"},
    {"smallest normal", FLT_MIN, 12, 6, "0.117549E-37"},
    {"smallest subnormal", FLT_TRUE_MIN, 12, 6, "0.140130E-44"},
    {"negative smallest subnormal", -FLT_TRUE_MIN, 12, 6, "-.140130E-44"},
    {"below one carries to 1", 0.99999994f, 12, 6, "0.100000E+01"},
    {"100 in 10", 100.0f, 10, 4, "0.1000E+03"},
    {"1/41000 in 10", static_cast<float>(1.0 / 41000.0), 10, 4, "0.2439E-04"},
    {"-100 in 10", -100.0f, 10, 4, "-.1000E+03"},
    {"0.01 in 10", 0.01f, 10, 4, "0.1000E-01"},
    {"zero in 10", 0.0f, 10, 4, "0.0000E+00"},
    {"tie 12345 to even 4", 12345.0f, 10, 4, "0.1234E+05"},
    {"tie 12355 to even 6", 12355.0f, 10, 4, "0.1236E+05"},
    {"binary tie 0.1875 to even 8", 0.1875f, 10, 3, " 0.188E+00"},
    {"binary tie 0.0625 to even 2", 0.0625f, 9, 2, " 0.62E-01"},
    {"one digit, tie 2.5 down", 2.5f, 7, 1, "0.2E+01"},
    {"one digit, tie 3.5 up", 3.5f, 7, 1, "0.4E+01"},
    // rounding up carries through the trailing nines of the kept digits
    {"carry through three nines", 129.9996f, 12, 6, "0.130000E+03"},
    {"carry through all but the first", 1.999996f, 12, 6, "0.200000E+01"},
    {"no carry below the halfway point", 1.9999949f, 12, 6, "0.199999E+01"},
    {"one digit carries into the exponent", 9.6f, 7, 1, "0.1E+02"},
    {"shortest digits of one place", 2.0e-5f, 12, 6, "0.200000E-04"},
    {"shortest digits of nine places", 10000.0625f, 12, 6, "0.100001E+05"},
    {"a carry below 1", -0.09999996f, 12, 6, "-.100000E+00"},
    // the digits of the full conversion in fields of 7 and 8 digits
    {"seven digits", 123.4567f, 13, 7, "0.1234567E+03"},
    {"eight digits", -123.4567f, 15, 8, "-0.12345670E+03"},
    {"eight digits past 1", 1.0000001f, 14, 8, "0.10000001E+01"},
    {"zero in eight digits", 0.0f, 14, 8, "0.00000000E+00"},
    // the room rule of the leading 0 and the asterisks, around each width
    {"wider field pads in front", 123.4567f, 14, 6, "  0.123457E+03"},
    {"negative with room keeps the 0", -123.4567f, 13, 6, "-0.123457E+03"},
    {"positive without room for the 0", 123.4567f, 11, 6, ".123457E+03"},
    {"negative one short", -123.4567f, 11, 6, "***********"},
    {"positive two short", 123.4567f, 10, 6, "**********"},
    {"zero without room for the 0", -0.0f, 11, 6, ".000000E+00"},
    {"zero too wide", 0.0f, 10, 6, "**********"},
    {"d below 1", 1.0f, 10, 0, "**********"},
    // digits past the longest exact expansion are zeros
    {"1 with 120 digits", 1.0f, 126, 120, "0.1" + std::string(119, '0') + "E+01"},
};

// The suite shares its name with the plain TEST cases? No row state is kept here; each row reaches
// the test through GetParam.
class RenderExpo : public ::testing::TestWithParam<realcase> {};

TEST_P(RenderExpo, MatchesTheExactText)
{
    const realcase& c = GetParam();
    EXPECT_EQ(render_expo(c.v, c.w, c.d), c.want);
}

INSTANTIATE_TEST_SUITE_P(Table, RenderExpo, ::testing::ValuesIn(expocases), casename<realcase>);

// --- fixed(w,d)

const realcase fixedcases[] = {
    // fixed(4,1), the field of the program
    {"3.0", 3.0f, 4, 1, " 3.0"},
    {"0.5", 0.5f, 4, 1, " 0.5"},
    {"12.25 is a tie to even", 12.25f, 4, 1, "12.2"},
    {"12.35 lies above the tie", 12.35f, 4, 1, "12.4"},
    {"-3.75", -3.75f, 4, 1, "-3.8"},
    {"-0.04 rounds to zero without sign", -0.04f, 4, 1, " 0.0"},
    {"-0.05 lies above the tie in magnitude", -0.05f, 4, 1, "-0.1"},
    {"0.0", 0.0f, 4, 1, " 0.0"},
    {"-0.0", -0.0f, 4, 1, " 0.0"},
    {"2.5", 2.5f, 4, 1, " 2.5"},
    {"99.95 lies below the tie", 99.95f, 4, 1, "99.9"},
    {"99.96 rounds to 100 and does not fit", 99.96f, 4, 1, "****"},
    {"100.0", 100.0f, 4, 1, "****"},
    // the room rule of the 0 before the point
    {"0.5 in 3", 0.5f, 3, 1, "0.5"},
    {"-0.5 in 3 drops the 0", -0.5f, 3, 1, "-.5"},
    {"0.5 in 2 drops the 0", 0.5f, 2, 1, ".5"},
    {"-0.5 in 2 is too wide", -0.5f, 2, 1, "**"},
    {"-0.04 in 2 is zero without sign", -0.04f, 2, 1, ".0"},
    {"0.125 tie to even 2", 0.125f, 5, 2, " 0.12"},
    {"0.375 tie to even 8", 0.375f, 5, 2, " 0.38"},
    // no places after the point
    {"3 with d 0", 3.0f, 4, 0, "  3."},
    {"2.5 with d 0 to even", 2.5f, 4, 0, "  2."},
    {"3.5 with d 0 to even", 3.5f, 4, 0, "  4."},
    {"0.4 with d 0", 0.4f, 3, 0, " 0."},
    {"-0.4 with d 0 is zero", -0.4f, 3, 0, " 0."},
    {"-0.6 with d 0", -0.6f, 3, 0, "-1."},
    // at most 9 significant digits, zeros after them
    {"tie at the ninth digit to even", 1234567.125f, 20, 5, "       1234567.12000"},
    {"tie at the ninth digit to even, negative", -1234567.375f, 14, 2, "   -1234567.38"},
    {"nine digits, then zeros", 123456789.0f, 14, 3, " 123456792.000"},
    {"zeros before the point", 1.0e10f, 14, 1, " 10000000000.0"},
    {"largest float", FLT_MAX, 45, 2, "   340282347" + std::string(30, '0') + ".00"},
    {"0.1 to ten places", 0.1f, 12, 10, "0.1000000010"},
    {"0.1 to nine places", 0.1f, 12, 9, " 0.100000001"},
    {"tiny to 55 places", 1.0e-30f, 60, 55,
     "   0." + std::string(29, '0') + "1" + std::string(25, '0')},
    {"smallest subnormal to 47 places", FLT_TRUE_MIN, 50, 47,
     " 0." + std::string(44, '0') + "140"},
    {"tiny rounds to zero", 1.0e-30f, 8, 3, "   0.000"},
    {"tiny negative rounds to zero without sign", -1.0e-30f, 8, 3, "   0.000"},
    {"d below 0", 1.0f, 4, -1, "****"},
};

// It takes the same realcase rows as the expo table; w and d are passed on to render_fixed
// instead.
class RenderFixed : public ::testing::TestWithParam<realcase> {};

TEST_P(RenderFixed, MatchesTheExactText)
{
    const realcase& c = GetParam();
    EXPECT_EQ(render_fixed(c.v, c.w, c.d), c.want);
}

INSTANTIATE_TEST_SUITE_P(Table, RenderFixed, ::testing::ValuesIn(fixedcases), casename<realcase>);

// --- NaN and infinities in expo and fixed: at the left, asterisks when too long

const realcase oddcases[] = {
    {"NaN with sign bit in expo", negnan, 12, 6, "-NaN        "},
    {"NaN in expo", posnan, 12, 6, "NaN         "},
    {"Inf in expo", inf, 10, 4, "Inf       "},
    {"-Inf in expo", -inf, 12, 6, "-Inf        "},
    {"Inf in a narrow expo", inf, 3, 6, "Inf"},
    {"-Inf in 3 is too wide", -inf, 3, 6, "***"},
    {"Inf in fixed", inf, 4, 1, "Inf "},
    {"-Inf in fixed", -inf, 4, 1, "-Inf"},
    {"NaN with sign bit in fixed", negnan, 4, 1, "-NaN"},
    {"NaN in 2 is too wide", posnan, 2, 1, "**"},
};

// One loop serves both field kinds, so the trace names the row that failed.
TEST(RenderOdd, WritesNaNAndInfAtTheLeft)
{
    for (const realcase& c : oddcases) {
        SCOPED_TRACE(c.name);
        // A d of 1 picks render_fixed and other values pick render_expo, which works because the
        // expo rows of this table use 4 or 6 places. A new expo row with d 1 would go to the wrong
        // function.
        EXPECT_EQ(c.d == 1 ? render_fixed(c.v, c.w, c.d) : render_expo(c.v, c.w, c.d), c.want);
    }
}

#if defined(__x86_64__) || defined(__i386__)
// The NaN of an invalid operation carries the sign bit on x86.
TEST(RenderOdd, ZeroByZeroIsMinusNaN)
{
    // The volatile operand keeps the compiler from folding the division, so the NaN comes from the
    // processor and carries the sign that it sets.
    volatile float zero = 0.0f;
    float q = zero / zero;
    EXPECT_EQ(render_expo(q, 12, 6), "-NaN        ");
    EXPECT_EQ(render_free(q), "-NaN");
}
#endif

// --- free rendering

struct freecase {
    const char* name;
    float v;
    const char* want;
};

// Nine significant digits are expected throughout. Magnitudes from 0.1 up to but not including 1e9
// take the plain form, where the point moves and the digit count stays: 12.25 gives 12.2500000 and
// 999999936 leaves no places after the point. Other finite values, zero included, take the
// exponent form with one digit before the point.
const freecase freecases[] = {
    {"0.5", 0.5f, "0.500000000"},
    {"12.25", 12.25f, "12.2500000"},
    {"1234567.0", 1234567.0f, "1234567.00"},
    {"1.0", 1.0f, "1.00000000"},
    {"0.1 is written from its binary value", 0.1f, "0.100000001"},
    {"0.01 takes the exponent form", 0.01f, "9.99999978E-03"},
    {"1e-5", 1.0e-5f, "9.99999975E-06"},
    {"largest below 1e9 ends in the point", 999999936.0f, "999999936."},
    {"1e9", 1.0e9f, "1.00000000E+09"},
    {"-3.75", -3.75f, "-3.75000000"},
    {"zero", 0.0f, "0.00000000E+00"},
    {"negative zero", -0.0f, "0.00000000E+00"},
    {"0.05", 0.05f, "5.00000007E-02"},
    {"150", 150.0f, "150.000000"},
    {"1234.5", 1234.5f, "1234.50000"},
    {"30", 30.0f, "30.0000000"},
    {"just below 0.1 takes the exponent form", 0.099999994f, "9.99999940E-02"},
    {"just below 1", 0.99999994f, "0.999999940"},
    {"tie at the ninth digit down to even", 1234567.125f, "1234567.12"},
    {"five integer digits", 12345.5f, "12345.5000"},
    {"six integer digits", 123456.5f, "123456.500"},
    {"eight integer digits", 12345678.0f, "12345678.0"},
    {"eight integer digits, negative", -87654320.0f, "-87654320.0"},
    {"nine integer digits", 123456792.0f, "123456792."},
    {"the point after one digit, negative", -9.87654305f, "-9.87654305"},
    {"tie at the ninth digit up to even", 1234567.375f, "1234567.38"},
    {"-1e9", -1.0e9f, "-1.00000000E+09"},
    {"largest float", FLT_MAX, "3.40282347E+38"},
    {"smallest subnormal", FLT_TRUE_MIN, "1.40129846E-45"},
    {"negative subnormal", -1.5e-40f, "-1.50000593E-40"},
    {"NaN with sign bit", negnan, "-NaN"},
    {"NaN", posnan, "NaN"},
    {"Inf", inf, "Inf"},
    {"-Inf", -inf, "-Inf"},
};

class RenderFree : public ::testing::TestWithParam<freecase> {};

TEST_P(RenderFree, MatchesTheExactText)
{
    const freecase& c = GetParam();
    EXPECT_EQ(render_free(c.v), c.want);
}

INSTANTIATE_TEST_SUITE_P(Table, RenderFree, ::testing::ValuesIn(freecases), casename<freecase>);

// --- seeded comparison with printf, which rounds the exact binary value to
// nearest with ties to even as well but shares no code with the renderings

// Exponent field from printf's "%.*e" digits.
std::string printf_expo(float v, int w, int d)
{
    // Negative zero does not compare below 0, so it gets no sign, as the tables demand.
    bool neg = v < 0.0f;
    // Zero keeps these d zeros and the exponent 0, since the branch below is for nonzero values.
    std::string digits(static_cast<std::size_t>(d), '0');
    int e = 0;
    if (v != 0.0f) {
        char b[256];
        // One digit stands before the point, so d - 1 places give d significant digits. The step
        // from float to double is exact, hence the value is rounded just once, here.
        std::snprintf(b, sizeof b, "%.*e", d - 1, std::fabs(double(v)));
        // The leading digit is b[0] and the point is b[1], so the remaining digits start at b + 2.
        // With d = 1 printf writes no point and there is nothing more to append.
        digits = b[0];
        if (d > 1)
            digits.append(b + 2, static_cast<std::size_t>(d - 1));
        // The field's mantissa is 0.ddd where printf's is d.ddd, so the exponent goes up by one:
        // 1.23457e+02 becomes .123457E+03. A carry such as 9.6 to 1e+01 is already in printf's
        // exponent.
        e = std::atoi(std::strchr(b, 'e') + 1) + 1;
    }
    char ex[16];
    std::snprintf(ex, sizeof ex, "E%c%02d", e < 0 ? '-' : '+', std::abs(e));
    std::string t = "." + digits + ex;
    // Room is what remains after the sign and the text without its leading 0. For 123.4567 with d
    // = 6 that text has 11 characters, so a width of 12 leaves 1, 11 leaves 0 and 10 leaves -1.
    int room = w - (neg ? 1 : 0) - static_cast<int>(t.size());
    if (room < 0)
        return std::string(static_cast<std::size_t>(w), '*');
    // The leading 0 is optional and is added when a column is free; it uses up that column before
    // the rest turns into blanks.
    if (room > 0) {
        t = "0" + t;
        --room;
    }
    return std::string(static_cast<std::size_t>(room), ' ') + (neg ? "-" : "") + t;
}

// Free rendering from printf's "%#.*f" (the # keeps the point) and "%.8E".
std::string printf_free(float v)
{
    // Both zeros compare equal to 0.0f, so this one return covers them and neither shows a sign.
    if (v == 0.0f)
        return "0.00000000E+00";
    double a = std::fabs(double(v));
    char b[64];
    // The comparison is made in double: 0.1f is 0.100000001490..., so it takes the plain form,
    // while the float just below it, 0.099999994, does not. 1e9 is exact as a float and already
    // belongs to the exponent form.
    if (a >= 0.1 && a < 1e9) {
        std::snprintf(b, sizeof b, "%.8e", a);
        // This first printing serves to find the decimal exponent x after rounding to nine digits.
        // Reading it from the text avoids a logarithm, which could be off by one near a power of
        // ten.
        int x = std::atoi(std::strchr(b, 'e') + 1);
        // k is the number of digits before the point, and 9 - k places follow it. For 12.25, x = 1
        // and k = 2, so seven places give 12.2500000; for 0.5, x = -1 and k = 0, since the 0
        // before the point is not significant, and nine places give 0.500000000.
        int k = x >= 0 ? x + 1 : 0;
        std::snprintf(b, sizeof b, "%#.*f", 9 - k, a);
    } else {
        std::snprintf(b, sizeof b, "%.8E", a);
    }
    return (v < 0.0f ? "-" : "") + std::string(b);
}

// Fixed field from printf's "%.*f" where at most 9 significant digits come
// out; where more would, the value rounded to 9 digits by "%.8e" is printed
// again with "%.*f", exact as long as the whole text keeps to 15 digits.
// Returns "" for a case that this path cannot decide.
std::string printf_fixed(float v, int w, int d)
{
    // The text is built from the magnitude, and the sign is decided further down, once it is known
    // whether the rounded value is zero.
    double a = std::fabs(double(v));
    char b[512];
    std::snprintf(b, sizeof b, "%.*f", d, a);
    std::string t = b;
    // Significant digits count from the first nonzero one, trailing zeros included: 0.012 has two
    // and 100.0 has four. A text made up of zeros finds no such digit and leaves sig at 0.
    std::size_t first = t.find_first_not_of("0.");
    int sig = 0;
    if (first != std::string::npos)
        for (std::size_t i = first; i < t.size(); ++i)
            sig += t[i] != '.';
    if (sig > 9) {
        // A double is sure to give back no more than 15 decimal digits, so past that the second
        // printing could show digits other than the zeros wanted after the ninth.
        if (sig > 15)
            return "";
        // For 1234567.125 with d = 5 the text 1234567.12500 has 12 digits; "%.8e" turns the value
        // into 1.23456712e+06, and printing that again gives 1234567.12000. The second printing
        // adds zeros and does no further rounding.
        std::snprintf(b, sizeof b, "%.8e", a);
        std::snprintf(b, sizeof b, "%.*f", d, std::strtod(b, nullptr));
        t = b;
    }
    // This looks at the rounded text, not at v, so that -0.04 with one place becomes 0.0 and loses
    // its sign.
    bool zero = t.find_first_not_of("0.") == std::string::npos;
    // The 0 before the point is taken off first and put back later if there is room. With d = 0
    // the text of a value rounded to zero is just "0" and becomes empty here; the point added next
    // makes it ".".
    if (t.compare(0, 2, "0.") == 0 || t == "0")
        t.erase(0, 1);
    if (d == 0)
        t += '.';
    bool neg = v < 0.0f && !zero;
    int n = (neg ? 1 : 0) + static_cast<int>(t.size());
    // This has to come after the point has been added: with d = 0 a zero value has an empty text
    // until then and would not be recognised as lacking an integer part.
    bool nointeger = t[0] == '.';
    if (n > w)
        return std::string(static_cast<std::size_t>(w), '*');
    // 0.5 with one place is ".5", which fills a width of 2 as it is and becomes "0.5" in a width
    // of 3. Because n counts the sign too, -0.5 in 3 stays "-.5".
    if (nointeger && n < w) {
        t = "0" + t;
        ++n;
    }
    return std::string(static_cast<std::size_t>(w - n), ' ') + (neg ? "-" : "") + t;
}

// Floats for the comparison: uniform bit patterns, subnormals, the largest
// values, both zeros, the neighbours of 0.1 and 1e9, and exact ties at the
// sixth, fourth and ninth significant digit.
std::vector<float> test_floats()
{
    // The fixed seed repeats the same generator sequence on each run, so a failure can be
    // reproduced.
    std::mt19937 gen(20240611);
    std::vector<float> vs;
    // Infinities and NaNs among the patterns are dropped, because the printf helpers build digit
    // strings and do not produce the texts Inf and NaN.
    auto bits = [&](std::uint32_t u) {
        float f = std::bit_cast<float>(u);
        if (std::isfinite(f))
            vs.push_back(f);
    };
    for (int i = 0; i < 100000; ++i)
        bits(static_cast<std::uint32_t>(gen()));
    // The mask keeps the sign and the 23 mantissa bits and clears the exponent, which makes the
    // value a subnormal or, with an empty mantissa, a zero.
    for (int i = 0; i < 20000; ++i)
        bits(static_cast<std::uint32_t>(gen()) & 0x807FFFFFu);  // subnormal
    // 0x7F7FFFFF is the pattern of FLT_MAX; the loop takes it and the 2000 floats below it, each
    // with both signs.
    for (std::uint32_t u = 0x7F7FFFFFu - 2000; u <= 0x7F7FFFFFu; ++u) {
        bits(u);
        bits(u | 0x80000000u);
    }
    for (std::uint32_t u = 0; u < 2000; ++u)
        bits(u);
    vs.push_back(0.0f);
    vs.push_back(-0.0f);
    for (float c : {0.1f, 1e9f, 1.0f, 10.0f})
        for (int k = -50; k <= 50; ++k)
            bits(static_cast<std::uint32_t>(static_cast<int>(std::bit_cast<std::uint32_t>(c)) + k));
    // The ranges keep the ties exact. The integers stay below 2^24, the largest being 9999995. The
    // m7 values lie from 2^20 to 2^21 - 1, where floats are 1/8 apart, so an odd number of eighths
    // can be added without rounding: 1234567 + 0.125 has ten digits and lies halfway between two
    // nine-digit values.
    std::uniform_int_distribution<int> m6(100000, 999999), m4(1000, 9999), m7(1048576, 2097151);
    for (int i = 0; i < 5000; ++i) {
        vs.push_back(static_cast<float>(m6(gen) * 10 + 5));   // tie at 6 digits
        vs.push_back(static_cast<float>(m4(gen) * 10 + 5));   // tie at 4 digits
        float j = static_cast<float>(1 + 2 * (i % 4)) / 8.0f;  // .125 .375 .625 .875
        vs.push_back(-(static_cast<float>(m7(gen)) + j));     // tie at 9 digits
    }
    return vs;
}

TEST(RenderExpo, AgreesWithPrintfOverManyFloats)
{
    // Mismatches are counted over the whole run but printed for the first ten alone, so a broad
    // failure does not flood the log. The check at the end catches the rest.
    int bad = 0;
    for (float v : test_floats())
        for (int d : {1, 2, 3, 4, 5, 6, 7, 8, 9, 17}) {
            // The text without sign and leading 0 has d + 5 characters. The three widths therefore
            // leave 2, 1 and 0 columns: room for both, for one of them, and for neither, where
            // negative values must turn into asterisks.
            for (int w : {d + 7, d + 6, d + 5}) {
                std::string got = render_expo(v, w, d);
                std::string want = printf_expo(v, w, d);
                if (got != want && ++bad <= 10)
                    ADD_FAILURE() << std::bit_cast<std::uint32_t>(v) << " expo(" << w << ","
                                  << d << "): " << got << " != " << want;
            }
        }
    EXPECT_EQ(bad, 0);
}

// Up to six digits come from the shortest digits where those are sure to
// round alike: the floats next to halfway points between d-digit decimals,
// and next to the carries of 9.99..95 into a new digit, at many exponents.
TEST(RenderExpo, AgreesWithPrintfNextToHalfwayPoints)
{
    std::mt19937 gen(5);
    int bad = 0;
    for (int d = 1; d <= 6; ++d) {
        std::uniform_int_distribution<long> prefix(1, 9);
        // After the loop lo is the smallest number of d digits and nines the largest: for d = 3
        // they are 100 and 999, and the digits are drawn from 100 to 999.
        long lo = 1, nines = 9;
        for (int i = 1; i < d; ++i) {
            lo *= 10;
            nines = 10 * nines + 9;
        }
        std::uniform_int_distribution<long> digits(lo, 10 * lo - 1);
        std::uniform_int_distribution<int> expo(-37, 37);
        for (int i = 0; i < 3000; ++i) {
            // P.5 x 10^e and 99..9.5 x 10^e, d digits before the 5.
            const long p = i % 10 == 0 ? nines : digits(gen);
            // For d = 3, p = 123 and exponent 2 this aims at 12350, halfway between 0.123E+05 and
            // 0.124E+05. Each tenth round uses the nines instead, where rounding up carries into a
            // new digit and raises the exponent.
            const float m = static_cast<float>((double(p) + 0.5) * std::pow(10.0, expo(gen)));
            // Large products can leave the range of float, as 99.5 x 10^37 does, and are passed
            // over.
            if (!std::isnormal(m))
                continue;
            const auto u = static_cast<int>(std::bit_cast<std::uint32_t>(m));
            // The halfway point is seldom a float itself and m is merely close to it, so the four
            // floats on each side are tried too, to get values that must round down as well as up.
            for (int k = -4; k <= 4; ++k) {
                const float v = std::bit_cast<float>(static_cast<std::uint32_t>(u + k));
                std::string got = render_expo(v, d + 7, d);
                std::string want = printf_expo(v, d + 7, d);
                if (got != want && ++bad <= 10)
                    ADD_FAILURE() << std::bit_cast<std::uint32_t>(v) << " expo(" << d + 7 << ","
                                  << d << "): " << got << " != " << want;
            }
        }
    }
    EXPECT_EQ(bad, 0);
}

TEST(RenderExpo, AgreesWithPrintfOnLongDigitStrings)
{
    // Subnormals and the largest values have the longest exact expansions.
    for (float v : {FLT_TRUE_MIN, 3 * FLT_TRUE_MIN, FLT_MIN, std::nextafter(FLT_MIN, 0.0f),
                    FLT_MAX, 0.1f, 1.0f / 3.0f})
        for (int d : {20, 50, 100, 111, 112, 113, 120}) {
            SCOPED_TRACE(d);
            // The values are positive, so d + 6 columns hold the digits with the leading 0 and no
            // blank. The lengths 111 to 113 lie around 112, the most significant digits that the
            // exact value of a float can have.
            EXPECT_EQ(render_expo(v, d + 6, d), printf_expo(v, d + 6, d));
        }
}

TEST(RenderFree, AgreesWithPrintfOverManyFloats)
{
    int bad = 0;
    for (float v : test_floats()) {
        std::string got = render_free(v);
        std::string want = printf_free(v);
        if (got != want && ++bad <= 10)
            ADD_FAILURE() << std::bit_cast<std::uint32_t>(v) << ": " << got << " != " << want;
    }
    EXPECT_EQ(bad, 0);
}

TEST(RenderFixed, AgreesWithPrintfOverManyFloats)
{
    std::mt19937 gen(7);
    // The exponent is drawn evenly from -12 to 12, which puts many values where a fixed field
    // shows digits; uniform bit patterns are mostly far too large or too small for that.
    std::uniform_real_distribution<double> mag(-12.0, 12.0);
    std::vector<float> vs = test_floats();
    for (int i = 0; i < 50000; ++i)
        vs.push_back(static_cast<float>(std::pow(10.0, mag(gen)) * (i % 2 ? -1.0 : 1.0)));
    int bad = 0;
    int checked = 0;
    for (float v : vs)
        for (int d : {0, 1, 3, 6, 10}) {
            // Above 1e20 the integer part alone has more than 15 digits, so printf_fixed would
            // return "" anyway; skipping early saves the work.
            if (std::fabs(v) > 1e20f)
                continue;
            for (int w : {4, 12, 24}) {
                std::string want = printf_fixed(v, w, d);
                // Empty can safely stand for undecided because the widths here are at least 4, and
                // a decided field is never shorter than its width.
                if (want.empty())
                    continue;
                ++checked;
                std::string got = render_fixed(v, w, d);
                if (got != want && ++bad <= 10)
                    ADD_FAILURE() << std::bit_cast<std::uint32_t>(v) << " fixed(" << w << ","
                                  << d << "): " << got << " != " << want;
            }
        }
    EXPECT_EQ(bad, 0);
    // Undecided cases are skipped silently, so this makes sure that the comparison still covered a
    // large number of fields.
    EXPECT_GT(checked, 1000000);
}

} // namespace
