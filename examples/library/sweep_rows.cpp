// Prints the rows of one sweep: time, amplitude, phase and signal of every
// fitted window, as tolmarin would for filtper = PERIOD, raised-cosine taper.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <tolmarin/tolmarin.h>

// Rows alone go to standard output, while warnings, errors and the closing count go to standard
// error, so the rows can be piped on their own.
int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: sweep_rows SERIES PERIOD [WFAC]\n");
        return 1;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    // The buffer iterators above bypass the stream's state flags, so a failed open, which sets
    // failbit without eofbit, is what gets caught here.
    if (!in.good() && !in.eof()) {
        std::fprintf(stderr, "sweep_rows: cannot read %s\n", argv[1]);
        return 1;
    }
    try {
        tolmarin::diagnostics d;
        tolmarin::series s = tolmarin::parse_series(text, d, false, argv[1]);
        // Printed before the axis check, so the parser's warnings still appear when the series is
        // then refused.
        for (const std::string& w : d.warnings)
            std::fprintf(stderr, "sweep_rows: %s\n", w.c_str());
        if (!tolmarin::check_axis(s).descents.empty()) {
            std::fprintf(stderr, "sweep_rows: the time axis descends\n");
            return 1;
        }
        tolmarin::settings c;
        c.period = std::strtof(argv[2], nullptr);
        c.wfac = argc > 3 ? std::strtof(argv[3], nullptr) : 3.0f;
        const tolmarin::sweep_result r = tolmarin::sweep(s, c);
        // The result also holds skipped windows, which must be filtered out here. Nine significant
        // digits are enough to restore any single-precision value exactly.
        for (const tolmarin::window_result& w : r.windows)
            if (w.skipped == tolmarin::skip_reason::none)
                std::printf("%.9g %.9g %.9g %.9g\n", w.time, w.amplitude, w.phase, w.signal);
        std::fprintf(stderr, "sweep_rows: %lld rows, %lld windows skipped\n", r.fitted,
                     r.nyquist + r.gap);
    } catch (const tolmarin::error& e) {
        std::fprintf(stderr, "sweep_rows: %s\n", e.what());
        return 1;
    }
    return 0;
}
