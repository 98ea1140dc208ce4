// Prints how tolmarin's fit and the weighted fit read a noiseless sinusoid
// (sinusoid.h) with each taper: the range of the amplitude and phase over
// the windows, on uneven and on even times, as a Markdown table for the
// manual's page on reading a cycle (docs/cycle.md). Run it with
// `make sinetable`.
#include <cstdio>

#include "sinusoid.h"

using namespace tolmarin;

namespace {

const char* const taper_names[] = {"0 rectangular", "1 parabolic", "2 raised cosine",
                                   "3 triangular", "4 three-term"};

int print_table(bool weighted)
{
    std::printf("\n%s fit: amplitude 3, period 10, phase 40 degrees, %d times, wfac %g\n\n",
                weighted ? "Weighted (--fit weighted)" : "tolmarin's (--fit tolmarin)",
                sine_points, double(sine_wfac));
    std::printf("| taper | amplitude, min-max | phase, min-max | same on even times |\n");
    std::printf("|---|---|---|---|\n");
    fitopts f;
    f.weighted = weighted;
    const auto uneven = sinusoid(true), even = sinusoid(false);
    for (int iwin = 0; iwin <= 4; ++iwin) {
        const sinerange u = sine_sweep(*uneven, iwin, f), e = sine_sweep(*even, iwin, f);
        if (u.fitted == 0 || e.fitted == 0) {
            std::fprintf(stderr, "sinetable: no window fitted with taper %d\n", iwin);
            return 1;
        }
        std::printf("| %s | %.4f-%.4f | %.2f-%.2f | %.4f-%.4f, %.2f-%.2f |\n",
                    taper_names[iwin], double(u.amp[0]), double(u.amp[1]), double(u.phase[0]),
                    double(u.phase[1]), double(e.amp[0]), double(e.amp[1]),
                    double(e.phase[0]), double(e.phase[1]));
    }
    return 0;
}

} // namespace

int main()
{
    if (print_table(false) != 0 || print_table(true) != 0)
        return 1;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::perror("sinetable: standard output");
        return 1;
    }
    return 0;
}
