// Taper windows: raw weight of each point from its position in the window's
// time span and the running single-precision sum of the raw weights, which
// gives the scale that normalises them. Reads tw, writes wt.
#include "analysis/taper.h"

#include <cmath>

#include "elem/trig.h"
#include "elem/elem.h"

namespace tolmarin {

namespace {

// Raw weight of the shape kind at position x. The shapes are laid out for
// positions 0 .. M-1 while positions run to M, so the last point is not the
// mirror of the first. Cosine arguments are formed in single precision and
// passed to the correctly rounded single-precision cosine; they stay within
// a few turns, far from any argument limit. The shape is a template
// argument so that each window's loop carries no choice per point.
template <taper kind>
float rawweight(float x, const shape& s)
{
    if constexpr (kind == taper::rect) {
        return 1.0f;
    } else if constexpr (kind == taper::parabolic) {
        double u = (double(x) - double(s.centre)) * double(s.invhalf);
        return static_cast<float>(1.0 - u * u);
    } else if constexpr (kind == taper::hann) {
        float a = static_cast<float>(double(twopi) * double(x) / (double(s.points) - 1.0));
        return static_cast<float>(0.5 * (1.0 - double(crcos(a))));
    } else if constexpr (kind == taper::triangle) {
        double u = (double(x) - double(s.centre)) * double(s.invhalf);
        return static_cast<float>(1.0 - std::fabs(u));
    } else {
        float a1 = static_cast<float>(double(s.step) * double(x));
        float a2 = static_cast<float>(2.0 * double(s.step) * double(x));
        double w = double(nut0) - double(nut1) * double(crcos(a1))
                   + double(nut2) * double(crcos(a2));
        return static_cast<float>(w);
    }
}

// Raw weights into wt and their running single-precision sum S.
template <taper kind>
float rawsum(const float* tw, int m, const shape& s, float* wt)
{
    float S = 0.0f;
    for (int i = 0; i < m; ++i) {
        wt[i] = rawweight<kind>(taper_pos(tw, i, s), s);
        S = static_cast<float>(double(S) + double(wt[i]));
    }
    return S;
}

} // namespace

float taper_pos(const float* tw, int i, const shape& s)
{
    // Position 0 for the first point, M (not M - 1) for the last.
    return static_cast<float>((double(tw[i]) - double(tw[0])) * double(s.points) /
                              double(s.span));
}

float taper_raw(taper kind, float x, const shape& s)
{
    switch (kind) {
    case taper::rect:
        return rawweight<taper::rect>(x, s);
    case taper::parabolic:
        return rawweight<taper::parabolic>(x, s);
    case taper::hann:
        return rawweight<taper::hann>(x, s);
    case taper::triangle:
        return rawweight<taper::triangle>(x, s);
    default:
        return rawweight<taper::three_term>(x, s);
    }
}

shape taper_shape(const float* tw, int m)
{
    shape s;
    s.points = static_cast<float>(m);
    s.centre = static_cast<float>(double(s.points) / 2.0 - 0.5);
    s.invhalf = static_cast<float>(1.0 / (double(s.points) / 2.0 + 0.5));
    s.step = static_cast<float>(double(twopi) / (double(s.points) - 1.0));
    s.span = static_cast<float>(double(tw[m - 1]) - double(tw[0]));
    return s;
}

float taperscale(const float* tw, int m, taper kind, float* wt)
{
    const shape s = taper_shape(tw, m);
    float S = 0.0f;
    switch (kind) {
    case taper::rect:
        S = rawsum<taper::rect>(tw, m, s, wt);
        break;
    case taper::parabolic:
        S = rawsum<taper::parabolic>(tw, m, s, wt);
        break;
    case taper::hann:
        S = rawsum<taper::hann>(tw, m, s, wt);
        break;
    case taper::triangle:
        S = rawsum<taper::triangle>(tw, m, s, wt);
        break;
    default:
        S = rawsum<taper::three_term>(tw, m, s, wt);
        break;
    }
    return static_cast<float>(double(s.points) / double(S));
}

} // namespace tolmarin
