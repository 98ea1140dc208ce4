// The result file: eight comment lines with the settings, the plot commands,
// the column labels, then one row per result with the reconstructed signal.
// Writes to the open result file only.
#include "output/result.h"

#include <cmath>
#include <string>

#include "analysis/signal.h"
#include "elem/trig.h"
#include "output/lines.h"
#include "output/messages.h"
#include "output/text.h"

namespace tolmarin {

namespace {

constexpr field pat_text[] = {{fieldkind::text}};
constexpr field pat_file[] = {{fieldkind::textw, 9}, {fieldkind::text}};
constexpr field pat_period[] = {{fieldkind::textw, 18}, {fieldkind::expo, 10, 4}};
constexpr field pat_freq[] = {{fieldkind::textw, 21}, {fieldkind::expo, 10, 4}};
constexpr field pat_wfac[] = {{fieldkind::textw, 9}, {fieldkind::fixed, 4, 1}};
constexpr field pat_iwin[] = {{fieldkind::textw, 9}, {fieldkind::intw, 2}};
constexpr field pat_unwrap[] = {{fieldkind::textw, 11}, {fieldkind::flag}};
constexpr field pat_nnyq[] = {{fieldkind::textw, 40}, {fieldkind::intw, 3}};
// 4 x (expo(12,6) skip(1))
constexpr field pat_row[] = {{fieldkind::expo, 12, 6}, {fieldkind::skip, 1},
                             {fieldkind::expo, 12, 6}, {fieldkind::skip, 1},
                             {fieldkind::expo, 12, 6}, {fieldkind::skip, 1},
                             {fieldkind::expo, 12, 6}, {fieldkind::skip, 1}};

} // namespace

int write_result(sink& f, const heading& h, const rows& r)
{
    const std::string_view name = h.fnin;
    const std::string first = "# " + std::string(title);
    put_pattern(f, pat_text, {txt(first)});
    put_pattern(f, pat_file, {txt("# File = "), txt(name)});
    put_pattern(f, pat_period, {txt("# Filter Period = "), real_item(h.filtper)});
    put_pattern(f, pat_freq, {txt("# Filter Frequency = "), real_item(h.filtfrq)});
    put_pattern(f, pat_wfac, {txt("# Wfac = "), real_item(h.wfac)});
    put_pattern(f, pat_iwin, {txt("# IWin = "), num(h.iwin)});
    put_pattern(f, pat_unwrap, {txt("# Unwrap = "), logic(h.unwrap ? 1 : 0)});
    put_pattern(f, pat_nnyq, {txt("# Occurrences of filtfrq > local f_Nyq: "), num(r.nnyq)});
    const std::string set_title = "set title '" + std::string(name) + "'";
    put_pattern(f, pat_text, {txt(set_title)});
    put_pattern(f, pat_text, {txt("set xlabel 'Age'")});
    put_pattern(f, pat_text, {txt("set ylabel 'Signal Amplitude'")});
    // Current gnuplot refuses the older "set data style lines" and then
    // draws nothing, so the file says it the way gnuplot accepts.
    put_pattern(f, pat_text, {txt("set style data lines")});
    put_pattern(f, pat_text, {txt("plot '-' u 1:4")});
    put_pattern(f, pat_text, {txt("#                |---Tolmarin---|")});
    put_pattern(f, pat_text, {txt("#   Time       Amplitude     Phase        Signal")});

    int nbig = 0;
    for (std::size_t k = 0; k < r.tout.size(); ++k) {
        const float theta = signal_theta(h.filtfrq, r.tout[k], r.phase[k]);
        const float signal = signal_at(theta, r.amp[k]);
        if (r.beyond_limit[k] || (std::isfinite(theta) && !trig_ok(theta)))
            ++nbig;
        put_pattern(f, pat_row,
                    {real_item(r.tout[k]), real_item(r.amp[k]), real_item(r.phase[k]),
                     real_item(signal)});
    }
    return nbig;
}

} // namespace tolmarin
