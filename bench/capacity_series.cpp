// Writes the benchmarks' capacity series (bench/capacity.h: 25,000 unevenly
// spaced points) as a series file, for the scripts that time the programs
// on it (bench/engine_budget.py, bench/engine_memory.py).
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "capacity.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tolmarin_capacity_series FILE\n");
        return 2;
    }
    const tolmarin::series& s = tolmarin::capacity_series();
    std::FILE* f = std::fopen(argv[1], "w");
    bool ok = f != nullptr;
    for (int i = 0; ok && i < tolmarin::npoints(s); ++i)
        ok = std::fprintf(f, "%.9g %.9g\n", double(s.t[i]), double(s.x[i])) > 0;
    if (f != nullptr && std::fclose(f) != 0)
        ok = false;
    if (!ok) {
        std::fprintf(stderr, "tolmarin_capacity_series: %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    return 0;
}
