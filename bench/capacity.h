// The series of the benchmarks: 25,000 unevenly spaced points, the series'
// capacity.
#pragma once

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "periods/grid.h"
#include "series/series.h"

namespace tolmarin {

// Spacing from 0.3 to 1.7 time units, and a gap of 40 units every 5,000
// points; the same series every time.
inline std::unique_ptr<series> capacity()
{
    auto s = std::make_unique<series>();
    s->t.resize(maxpts);
    s->x.resize(maxpts);
    std::mt19937 gen(25000);
    std::uniform_real_distribution<float> step(0.3f, 1.7f);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    double t = 0.0;
    for (int i = 0; i < maxpts; ++i) {
        t += step(gen) + (i % 5000 == 4999 ? 40.0 : 0.0);
        s->t[i] = static_cast<float>(t);
        s->x[i] = static_cast<float>(std::sin(t / 80.0) + noise(gen));
    }
    return s;
}

// The capacity series, made once.
inline const series& capacity_series()
{
    static const std::unique_ptr<series> s = capacity();
    return *s;
}

// The grid of the capacity scan: 64 log-spaced periods from 20 to 400.
inline const std::vector<float>& capacity_grid()
{
    static const std::vector<float> p = [] {
        gridopts g;
        g.min = 20.0f;
        g.max = 400.0f;
        g.count = 64;
        std::vector<float> v;
        std::string err;
        make_grid(g, v, err);
        return v;
    }();
    return p;
}

// Writes s as a series file of the program: one time and value per line,
// each with the nine digits that give the same float back.
inline void write_series(const series& s, const std::string& name)
{
    std::ofstream f(name);
    char buf[64];
    for (int i = 0; i < npoints(s); ++i) {
        std::snprintf(buf, sizeof buf, "%.9g %.9g\n", double(s.t[i]), double(s.x[i]));
        f << buf;
    }
}

} // namespace tolmarin
