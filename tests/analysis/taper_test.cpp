// The five taper shapes: weights from each point's place in time, normalised
// to add up to the number of points, applied to the values.
#include "analysis/taper.h"
#include "support/reference.h"

#include <cmath>

#include <gtest/gtest.h>

#include "support/casename.h"

using namespace tolmarin;

namespace {

struct weightrow {
    const char* name;
    taper kind;
    float wt[5];
};

// Five points at times 0 .. 4 (positions 0, 1.25, 2.5, 3.75, 5), to three
// decimals.
const weightrow fivepoints[] = {
    {"rectangular", taper::rect, {1.000f, 1.000f, 1.000f, 1.000f, 1.000f}},
    {"parabolic", taper::parabolic, {0.889f, 1.500f, 1.556f, 1.056f, 0.000f}},
    {"raised cosine", taper::hann, {0.000f, 1.660f, 2.049f, 0.091f, 1.200f}},
    {"triangular", taper::triangle, {0.714f, 1.607f, 1.786f, 0.893f, 0.000f}},
    {"three-term cosine", taper::three_term, {0.016f, 1.638f, 2.273f, 0.059f, 1.014f}},
};

class TaperFivePoints : public ::testing::TestWithParam<weightrow> {};

// The weights land in wt and, multiplied into values of 1, in xw; together
// they add up to 5.
TEST_P(TaperFivePoints, Weights)
{
    const weightrow& r = GetParam();
    const float tw[5] = {0, 1, 2, 3, 4};
    float xw[5] = {1, 1, 1, 1, 1};
    float wt[5];
    apply_taper(tw, xw, 5, r.kind, wt);
    double sum = 0.0;
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i + 1);
        // The table gives three decimals.
        EXPECT_NEAR(wt[i], r.wt[i], 0.0005);
        EXPECT_EQ(xw[i], wt[i]);
        sum += double(wt[i]);
    }
    // S, g and every weight are rounded to single precision, so the total is
    // 5 only to a few units in the last place of 5 (4.8e-7 each).
    EXPECT_NEAR(sum, 5.0, 2e-6);
}

INSTANTIATE_TEST_SUITE_P(Table, TaperFivePoints, ::testing::ValuesIn(fivepoints),
                         casename<weightrow>);

// The rectangular taper leaves any values exactly as they were.
TEST(Taper, RectangularLeavesValuesUnchanged)
{
    const float tw[4] = {-2.5f, 0.1f, 7.0f, 1000.0f};
    const float x[4] = {3.3f, -0.7f, 1.0e-30f, 12345.67f};
    float xw[4] = {x[0], x[1], x[2], x[3]};
    float wt[4];
    apply_taper(tw, xw, 4, taper::rect, wt);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(wt[i], 1.0f);
        EXPECT_EQ(xw[i], x[i]);
    }
}

// Positions follow the times, not the indices: at times 0, 1, 3, 4 the
// triangular weights are 1, 2, 1, 0 (by index they would be symmetric about
// the second and third point). Moving the inner point then changes every
// weight through the normalisation.
TEST(Taper, WeightsFollowTheTimesNotTheIndices)
{
    // h = 1/2.5 is stored rounded, so the weights are these only to
    // single-precision rounding.
    const float tw[4] = {0, 1, 3, 4};
    float xw[4] = {1, 1, 1, 1};
    float wt[4];
    apply_taper(tw, xw, 4, taper::triangle, wt);
    const float want[4] = {1, 2, 1, 0};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(wt[i], want[i], 1e-6) << "point " << i + 1;

    const float moved[4] = {0, 1.5f, 3, 4};
    float xw2[4] = {1, 1, 1, 1};
    float wt2[4];
    apply_taper(moved, xw2, 4, taper::triangle, wt2);
    for (int i = 0; i < 3; ++i)
        EXPECT_GT(std::fabs(wt2[i] - wt[i]), 0.01f) << "point " << i + 1;
}

struct tworow {
    const char* name;
    taper kind;
    float wt[2];
};

// Two points: the parabolic and triangular shapes put all weight on the first
// point, the three-term cosine weights both points equally.
const tworow twopoints[] = {
    {"rectangular", taper::rect, {1, 1}},
    {"parabolic", taper::parabolic, {2, 0}},
    {"triangular", taper::triangle, {2, 0}},
    {"three-term cosine", taper::three_term, {1, 1}},
};

class TaperTwoPoints : public ::testing::TestWithParam<tworow> {};

TEST_P(TaperTwoPoints, Weights)
{
    const tworow& r = GetParam();
    const float tw[2] = {3.0f, 7.5f};
    float xw[2] = {1, 1};
    float wt[2];
    apply_taper(tw, xw, 2, r.kind, wt);
    // h = 1/1.5 is stored as 0.6666667, a little above 2/3, so the last raw
    // weight is a rounding residue near -6e-8 instead of 0; with the rounding
    // of S and g the weights are these to a few units in the last place.
    EXPECT_NEAR(wt[0], r.wt[0], 1e-6);
    EXPECT_NEAR(wt[1], r.wt[1], 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Table, TaperTwoPoints, ::testing::ValuesIn(twopoints),
                         casename<tworow>);

// The raised cosine on two points has raw weights 0 and 0: the scale is
// infinite and the weighted values are not-a-number, without a trap.
TEST(Taper, RaisedCosineOnTwoPointsGivesNotANumber)
{
    const float tw[2] = {0.0f, 1.0f};
    float xw[2] = {4.0f, -4.0f};
    float wt[2];
    apply_taper(tw, xw, 2, taper::hann, wt);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(std::isnan(wt[i]));
        EXPECT_TRUE(std::isnan(xw[i]));
    }
}

// Only elements 0 .. m-1 of the work array are touched, so a caller can pass
// one large array for every window.
TEST(Taper, WritesOnlyTheWindowsPartOfTheWorkArray)
{
    const float tw[3] = {0, 1, 2};
    float xw[3] = {1, 2, 3};
    float wt[5] = {9, 9, 9, 9, 9};
    apply_taper(tw, xw, 3, taper::parabolic, wt);
    EXPECT_NE(wt[0], 9.0f);
    EXPECT_NE(wt[2], 9.0f);
    EXPECT_EQ(wt[3], 9.0f);
    EXPECT_EQ(wt[4], 9.0f);
}

} // namespace
