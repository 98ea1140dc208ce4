// How well the progress bars foretell a scan with surrogates: real runs of
// both passes (the significance of the grid, then the table's data, as
// tolmarin-scan runs them, on every core), each period's end timed; at
// each period from 15% of the run on, the time left that the bar would
// show against the time really left. Prints, per run, the worst ratio
// either way (estimate over truth, or its inverse), counting only
// estimates more than half a second off (the bar shows whole seconds), for
// the model (periods/work.h) and for the measure the bars used before
// (the data pass's work for both passes), and the verdict against the
// target: within a factor 2.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "analysis/sweep.h"
#include "periods/engine.h"
#include "periods/grid.h"
#include "shared/progress.h"
#include "periods/significance.h"

using namespace tolmarin;
using clk = std::chrono::steady_clock;

namespace {

// n uneven points (spacing 0.3 to 1.7), red noise, a gap of 50 after every
// gapevery points when that is above 0.
series make_series(int n, int gapevery, unsigned seed)
{
    series s;
    std::mt19937 g(seed);
    std::uniform_real_distribution<double> step(0.3, 1.7);
    std::normal_distribution<double> noise(0.0, 1.0);
    double t = 0.0, a = 0.0;
    for (int i = 0; i < n; ++i) {
        t += step(g) + (gapevery > 0 && i % gapevery == gapevery - 1 ? 50.0 : 0.0);
        a = 0.8 * a + noise(g);
        s.t.push_back(static_cast<float>(t));
        s.x.push_back(static_cast<float>(a));
    }
    return s;
}

struct runspec {
    const char* name;
    int n, gapevery;
    float pmin, pmax;
    int count, K, iwin;
    bool weighted;
};

// The worst ratio from 15% of the run on; ends[i] the run's clock at the
// end of step i, work[i] the measure's work of step i, the steps of both
// passes in turn (the first npass0 the significance's), each pass's bar
// timing its own pass.
double worst(const std::vector<double>& ends, const std::vector<double>& work, std::size_t npass0,
             bool prior)
{
    const double run = ends.back();
    double all0 = 0.0, all1 = 0.0;
    for (std::size_t i = 0; i < work.size(); ++i)
        (i < npass0 ? all0 : all1) += work[i];
    double w = 1.0, done = 0.0;
    for (std::size_t i = 0; i < ends.size(); ++i) {
        const bool first = i < npass0;
        if (i == npass0)
            done = 0.0;
        done += work[i];
        const double begun = first ? 0.0 : ends[npass0 - 1];
        const double spent = ends[i] - begun;
        const double rest = (first ? all0 - done + all1 : all1 - done);
        // The data pass's bar starts from the significance pass's pace.
        double est = done > 0.0 ? spent * rest / done : 0.0;
        const double u = priorshare * all1;
        if (!first && prior && done < u)
            est = rest * (spent + (u - done) * (ends[npass0 - 1] / all0)) / u;
        const double left = run - ends[i];
        if (ends[i] < 0.15 * run || left <= 0.0 || std::fabs(est - left) <= 0.5)
            continue;
        const double r = std::max(est / left, left / std::max(est, 1e-9));
        if (r > w && std::getenv("PROGRESS_DEBUG"))
            std::printf("    step %zu of %zu (%s): %.2f s spent, %.2f s left, %.2f s shown\n", i,
                        ends.size(), first ? "significance" : "data", ends[i], left, est);
        w = std::max(w, r);
    }
    return w;
}

} // namespace

int main()
{
    const int threads = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    const runspec runs[] = {
        {"25,000 points, 100 periods 20-2000, K 1000, hann", 25000, 0, 20, 2000, 100, 1000, 2, false},
        {"5,000 points, 300 periods 5-1000, K 1000, hann", 5000, 0, 5, 1000, 300, 1000, 2, false},
        {"20,000 points with gaps, 100 periods, K 500, rect", 20000, 4000, 10, 1000, 100, 500, 0, false},
        {"10,000 points, 60 periods, K 500, three-term", 10000, 0, 5, 500, 60, 500, 4, false},
        {"10,000 points, 60 periods, K 500, triangle", 10000, 0, 5, 500, 60, 500, 3, false},
        {"10,000 points, 60 periods, K 300, weighted", 10000, 0, 5, 500, 60, 300, 2, true},
    };
    std::printf("progress: the time left shown against the time really left, from 15%% of the run"
                " on, %d threads\n", threads);
    bool ok = true;
    for (const runspec& r : runs) {
        const series s = make_series(r.n, r.gapevery, 7);
        gridopts go;
        go.min = r.pmin;
        go.max = r.pmax;
        go.count = r.count;
        std::vector<float> periods;
        std::string err;
        make_grid(go, periods, err);
        significance_settings so;
        so.surrogates = r.K;
        fitopts fo;
        fo.weighted = r.weighted;
        fo.maxgap = 1.0;
        std::vector<double> ends;
        const auto t0 = clk::now();
        auto now = [&] { return std::chrono::duration<double>(clk::now() - t0).count(); };
        sigmap m;
        run_significance(s, periods, windowing{3.0f, static_cast<taper>(r.iwin), fo}, threads, so,
                         3.0, false, m, [&](std::size_t) { ends.push_back(now()); });
        scanconf conf;
        conf.win.wfac = 3.0f;
        conf.win.shape = static_cast<taper>(r.iwin);
        conf.threads = threads;
        conf.win.fit = fo;
        scanhooks h;
        // As tolmarin-scan does: the rows' windows are the significance
        // pass's, not fitted again.
        h.windows = [&m](int i, std::vector<window>& w) {
            take_windows(m, static_cast<std::size_t>(i), w);
        };
        h.emit = [&](const scanperiod&) { ends.push_back(now()); };
        run_periods(s, periods, conf, h);

        const scanwork w = scan_work(periods, s, 3.0f, r.K, static_cast<taper>(r.iwin), r.weighted);
        std::vector<double> model(w.sig), before;
        model.insert(model.end(), w.data.begin(), w.data.end());
        for (int pass = 0; pass < 2; ++pass)
            for (float p : periods)
                before.push_back(sweepwork(s, winwidth_of(p, 3.0f)));
        const double a = worst(ends, model, periods.size(), true);
        const double b = worst(ends, before, periods.size(), false);
        ok = ok && a <= 2.0;
        std::printf("  %-52s run %6.2f s (significance %5.2f s): worst ratio %.2f, before %.2f\n",
                    r.name, ends.back(), ends[periods.size() - 1], a, b);
    }
    std::printf("progress: %s (target: within a factor 2)\n", ok ? "met" : "NOT met");
    return 0;
}
