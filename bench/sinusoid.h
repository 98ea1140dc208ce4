// The noiseless sinusoid that measures how well each fit reads a cycle:
// amplitude 3, period 10, phase 40 degrees, on 800 times that are even
// (spacing 1) or uneven (spacings uniform in 0.3 .. 1.7 from a fixed seed),
// scanned at its own period with windows of 3 periods. The table tool
// (sinetable.cpp) prints its ranges for docs/cycle.md, and the tests hold both
// fits to them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "analysis/sweep.h"
#include "series/series.h"

namespace tolmarin {

constexpr double sine_amplitude = 3.0;
constexpr double sine_period = 10.0;
constexpr double sine_phase = 40.0;  // degrees
constexpr int sine_points = 800;
constexpr float sine_wfac = 3.0f;

// The uniform doubles in [0, 1) of SplitMix64 (Steele, Lea and Flood, 2014),
// the same on every machine and library.
inline double splitmix_uniform(std::uint64_t& state)
{
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    z ^= z >> 31;
    return double(z >> 11) * 0x1p-53;
}

// The sinusoid's series: times from 0, values 3 sin(2 pi t / 10 + 40 deg)
// from the double time (before its rounding to single precision).
inline std::unique_ptr<series> sinusoid(bool uneven, std::uint64_t seed = 24)
{
    auto s = std::make_unique<series>();
    s->t.resize(sine_points);
    s->x.resize(sine_points);
    const double pi = 3.14159265358979323846;
    double t = 0.0;
    for (int i = 0; i < sine_points; ++i) {
        s->t[i] = static_cast<float>(t);
        s->x[i] = static_cast<float>(sine_amplitude *
                                     std::sin(2.0 * pi * t / sine_period + sine_phase * pi / 180));
        t += uneven ? 0.3 + 1.4 * splitmix_uniform(seed) : 1.0;
    }
    return s;
}

// The least and largest amplitude, harmonic amplitude and phase over the
// fitted windows of one sweep.
struct sinerange {
    int fitted = 0;
    float amp[2] = {std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity()};
    float harm[2] = {amp[0], amp[1]};
    float phase[2] = {amp[0], amp[1]};
};

inline sinerange sine_sweep(const series& s, int iwin, const fitopts& f)
{
    const float per = static_cast<float>(sine_period);
    plan p;
    make_plan(s, winwidth_of(per, sine_wfac), filtfrq_of(per), static_cast<taper>(iwin), p, f);
    std::vector<window> w(static_cast<std::size_t>(nwindows(p)));
    fit_windows(s, p, 0, nwindows(p), w.data());
    sinerange r;
    for (const window& o : w) {
        if (!o.fitted)
            continue;
        ++r.fitted;
        for (auto [v, x] : {std::pair{r.amp, o.amp}, {r.harm, o.harm}, {r.phase, o.phase}}) {
            v[0] = std::min(v[0], x);
            v[1] = std::max(v[1], x);
        }
    }
    return r;
}

} // namespace tolmarin
