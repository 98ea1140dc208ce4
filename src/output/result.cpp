// The result file: eight comment lines with the settings, the plot commands,
// the column labels, then one row per result with the reconstructed signal.
// Writes to the open result file only.
#include "output/result.h"

#include <cmath>
#include <string>

#include "elem/trig.h"
#include "output/lines.h"
#include "output/messages.h"
#include "output/text.h"

namespace tolmarin {

namespace {

// Degrees to radians: a phase of 90 becomes about 1.570796.
constexpr float radians = 0.017453292f;  // pi / 180

// Each textw width is the length of its label with the trailing blank ("# File = " is 9), so a
// label and its width must change together.
constexpr field pat_text[] = {{el::text}};
constexpr field pat_file[] = {{el::textw, 9}, {el::text}};
constexpr field pat_period[] = {{el::textw, 18}, {el::expo, 10, 4}};
constexpr field pat_freq[] = {{el::textw, 21}, {el::expo, 10, 4}};
// Four columns with one decimal hold values up to 99.9; 100.0 needs five and comes out as
// asterisks.
constexpr field pat_wfac[] = {{el::textw, 9}, {el::fixed, 4, 1}};
constexpr field pat_iwin[] = {{el::textw, 9}, {el::intw, 2}};
constexpr field pat_unwrap[] = {{el::textw, 11}, {el::flag}};
constexpr field pat_nnyq[] = {{el::textw, 40}, {el::intw, 3}};
// 4 x (expo(12,6) skip(1))
constexpr field pat_row[] = {{el::expo, 12, 6}, {el::skip, 1}, {el::expo, 12, 6}, {el::skip, 1},
                             {el::expo, 12, 6}, {el::skip, 1}, {el::expo, 12, 6}, {el::skip, 1}};

} // namespace

float signal_theta(float filtfrq, float tout, float phase)
{
    // The float casts fix where rounding happens: omega is rounded to single precision before it
    // multiplies tout, and dropping that cast could change the last digits of the signal.
    const float omega = static_cast<float>(double(filtfrq) * double(twopi));
    return static_cast<float>(double(omega) * double(tout) + double(radians) * double(phase));
}

float signal_at(float theta, float amp)
{
    return static_cast<float>(double(amp) * double(fsin(theta)));
}

float signal_of(float filtfrq, float tout, float amp, float phase)
{
    return signal_at(signal_theta(filtfrq, tout, phase), amp);
}

int write_result(sink& f, const heading& h, const rows& r)
{
    const std::string_view name = h.fnin;
    // Here title is still the program's title; the local title declared further down hides it from
    // there on.
    const std::string first = "# " + std::string(title);
    put_pattern(f, pat_text, {txt(first)});
    put_pattern(f, pat_file, {txt("# File = "), txt(name)});
    put_pattern(f, pat_period, {txt("# Filter Period = "), real(h.filtper)});
    put_pattern(f, pat_freq, {txt("# Filter Frequency = "), real(h.filtfrq)});
    put_pattern(f, pat_wfac, {txt("# Wfac = "), real(h.wfac)});
    put_pattern(f, pat_iwin, {txt("# IWin = "), num(h.iwin)});
    put_pattern(f, pat_unwrap, {txt("# Unwrap = "), logic(h.unwrap ? 1 : 0)});
    put_pattern(f, pat_nnyq, {txt("# Occurrences of filtfrq > local f_Nyq: "), num(r.nnyq)});
    const std::string title = "set title '" + std::string(name) + "'";
    put_pattern(f, pat_text, {txt(title)});
    put_pattern(f, pat_text, {txt("set xlabel 'Age'")});
    put_pattern(f, pat_text, {txt("set ylabel 'Signal Amplitude'")});
    // Current gnuplot refuses the older "set data style lines" and then
    // draws nothing, so the file says it the way gnuplot accepts.
    put_pattern(f, pat_text, {txt("set style data lines")});
    // gnuplot reads the data for '-' from the lines that follow, so no command may come after this
    // one; column 1 is the time, 4 the signal.
    put_pattern(f, pat_text, {txt("plot '-' u 1:4")});
    put_pattern(f, pat_text, {txt("#                |---Tolmarin---|")});
    put_pattern(f, pat_text, {txt("#   Time       Amplitude     Phase        Signal")});

    int nbig = 0;
    for (std::size_t k = 0; k < r.tout.size(); ++k) {
        const float theta = signal_theta(h.filtfrq, r.tout[k], r.phase[k]);
        const float signal = signal_at(theta, r.amp[k]);
        // A row counts once even when both conditions hold. An argument that is itself not finite
        // does not count here, as its size is not the cause.
        if (r.big[k] || (std::isfinite(theta) && !trig_ok(theta)))
            ++nbig;
        // A negative value gives up its leading 0 to stay within 12 columns: 1.5 is 0.150000E+01,
        // -1.5 is -.150000E+01.
        put_pattern(f, pat_row,
                    {real(r.tout[k]), real(r.amp[k]), real(r.phase[k]), real(signal)});
    }
    return nbig;
}

} // namespace tolmarin
