// The memory a cross analysis holds, about, so that a run that cannot fit
// is refused before anything is allocated.
#include <algorithm>
#include <cmath>

#include "coherence/coherence.h"

namespace tolmarin {

double cross_bytes(const series& a, const series& b, int K, const std::vector<float>& periods,
                   const crossgrid& g, const crossconf& c, std::size_t budget)
{
    const float pmax = periods.empty() ? 0.0f : *std::max_element(periods.begin(), periods.end());
    const double half = double(c.win.wfac) * double(pmax) * 0.5;
    const double smooth = std::isnan(c.smooth) ? double(c.win.wfac) : c.smooth;
    // A period's cells, at most, and its steps and boxes at the longest
    // period, where they reach farthest.
    const double cells = double(std::max(0, g.n));
    const double h = std::min(cells, double(smooth_halfcount(smooth, pmax, g.dt)));
    const double step = std::min(cells, double((std::max(1, c.step_cells) + 31) / 32 * 32));
    const double cols = double(K > 0 ? (K + 1 + colblock - 1) / colblock : 1) * colblock;
    const double threads = double(std::max(1, c.threads));
    const double levels = double(c.levels.size());
    double total = 0.0, wpts = 0.0;
    for (const series* s : {&a, &b}) {
        const double n = double(s->t.size());
        const double span = n > 1.0 ? double(s->t.back()) - double(s->t.front()) : 0.0;
        auto within = [&](double width) {
            return span > 0.0 ? std::min(n, n * width / span) + 4.0 : n;
        };
        wpts = std::max(wpts, within(2.0 * half));
        // Its times and values, and the sines and cosines of its points at
        // the period and at the window's width.
        total += n * (8.0 + 32.0);
        // Its columns: the data and the surrogates whole under the budget,
        // or their checkpoints, factors and data column; then, while they
        // are made, each thread's surrogate in double, and three steps'
        // columns of the points that the step's windows reach.
        const double whole = cols * n * 4.0;
        if (K == 0 || whole <= double(budget)) {
            total += whole;
            continue;
        }
        total += double(K) * (std::ceil(n / checkpoint_every) + 1.0) * 8.0 + n * 4.0;
        total += threads * n * 8.0;
        total += 3.0 * within((step - 1.0) * g.dt + 2.0 * half) * cols * 4.0;
    }
    // A period's record of every cell (eight doubles, the flags, reasons
    // and box count, the p-value and thresholds) and the data's
    // coefficients and box sums (eight doubles).
    total += cells * (64.0 + 1.0 + 2.0 * double(sizeof(skip)) + 4.0 +
                      (K > 0 ? 8.0 * (1.0 + levels) : 0.0) + 64.0);
    // Each thread's windows of two cells of both series (two functionals
    // each), its box sums, and K coherences for the order statistics.
    total += threads * (8.0 * wpts * 16.0 + (32.0 + 2.0 * h) * 64.0 + double(K) * 8.0);
    if (K > 0) {
        // In flight: three steps' surrogate coefficients (four floats a
        // column), the running sums of a box's reach (four doubles a
        // column), three steps' coherence of the cells they test (a float a
        // column) and the columns' sums.
        const double rows = std::min(cells + 1.0, 2.0 * h + 2.0);
        total += 3.0 * step * cols * 16.0 + rows * cols * 32.0 +
                 3.0 * std::min(cells, step + h) * cols * 4.0 + cols * 8.0;
    }
    return total;
}

} // namespace tolmarin
