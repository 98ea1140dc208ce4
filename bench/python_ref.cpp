// The library's sweep and scan timed from C++, the reference of the Python
// module's benchmark (bench/python_bench.py): the same calls on the same
// series file, so that the ratio of the two is what the module adds.
//
//   tolmarin_python_ref SERIES PERIOD ROUNDS
//
// Prints the shortest time of ROUNDS rounds, in milliseconds, of the sweep
// of PERIOD and of the scan of 64 periods from 20 to 400 (wfac 3, taper 2)
// on every core, whose periods are handed over and dropped: no table.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tolmarin/tolmarin.h"

namespace {

double ms_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
        .count();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: tolmarin_python_ref SERIES PERIOD ROUNDS\n");
        return 1;
    }
    std::ifstream f(argv[1], std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (!f.good() && !f.eof()) {
        std::fprintf(stderr, "tolmarin_python_ref: cannot read %s\n", argv[1]);
        return 1;
    }
    const int rounds = std::atoi(argv[3]);
    tolmarin::diagnostics d;
    tolmarin::series s = tolmarin::parse_series(text, d, true, argv[1]);
    tolmarin::check_axis(s);
    tolmarin::settings c;
    c.period = std::strtof(argv[2], nullptr);
    const std::vector<float> grid = tolmarin::log_grid(20.0f, 400.0f, 64);
    tolmarin::scan_settings sc;
    double sweep_ms = 1e300;
    double scan_ms = 1e300;
    long long windows = 0;
    for (int i = 0; i < rounds; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        tolmarin::sweep_result r = tolmarin::sweep(s, c);
        sweep_ms = std::min(sweep_ms, ms_since(t0));
        windows = static_cast<long long>(r.windows.size());
        t0 = std::chrono::steady_clock::now();
        tolmarin::scan(s, grid, sc, [](const tolmarin::sweep_result&) {});
        scan_ms = std::min(scan_ms, ms_since(t0));
    }
    std::printf("points %zu\nwindows %lld\nsweep_ms %.3f\nscan_ms %.3f\n", s.t.size(), windows,
                sweep_ms, scan_ms);
    return 0;
}
