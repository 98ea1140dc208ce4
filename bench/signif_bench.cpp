// Speed and memory of the significance engine on the capacity series
// (25,000 points), 64 periods spaced evenly in log period from 20 to 400,
// wfac 3, K = 1000 surrogates, on all cores, for taper 2 and taper 0:
// - BM_datascan/T: the period scan of the data alone (its table written to
//   /dev/null), the yardstick;
// - BM_signif/T: the surrogates made, then every period's p-values, per-cell
//   thresholds and global threshold.
// After the runs, one significance run of taper 2 in a child process gives
// the peak memory (ru_maxrss), and a sample of the cells of tapers 0 and 2
// the accuracy of their sliding sums and expansion against the direct
// product. Prints the ratios
// against the targets at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "analysis/sweep.h"
#include "scan/table.h"
#include "periods/grid.h"
#include "signif/engine.h"

#include "capacity.h"

using namespace tolmarin;

namespace {

constexpr int K = 1000;
constexpr std::uint32_t seed = 1u;
constexpr double tau = 3.0;

int cores()
{
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

void BM_datascan(benchmark::State& st)
{
    const series& s = capacity_series();
    scanconf conf;
    conf.win.wfac = 3.0f;
    conf.win.shape = static_cast<taper>(st.range(0));
    conf.threads = cores();
    sink table;
    table.to = dest::file;
    table.f = std::fopen("/dev/null", "wb");
    table.name = "table";
    table.crlf = false;
    progress bar;
    for (auto _ : st) {
        run_scan(s, capacity_grid(), conf, table, bar);
        flush_out(table);
    }
    std::fclose(table.f);
}

// The whole significance run: surrogates, then the periods, each period's
// results handed over as it is done (as the scan writes a period).
long long signif_run(int iwin)
{
    const series& s = capacity_series();
    surrogates sur;
    make_surrogates(s, K, seed, tau, cores(), sur);
    signifconf c;
    c.win.shape = static_cast<taper>(iwin);
    c.levels = {0.9, 0.95, 0.99};
    c.threads = cores();
    long long tested = 0;
    signif_scan(s, sur, capacity_grid(), c, [&tested](std::size_t, const periodsignif& out) {
        tested += out.tested;
        benchmark::DoNotOptimize(out.p_value.data());
    });
    return tested;
}

void BM_signif(benchmark::State& st)
{
    long long tested = 0;
    for (auto _ : st)
        tested = signif_run(static_cast<int>(st.range(0)));
    st.counters["cells"] = double(tested);
}

BENCHMARK(BM_datascan)->Arg(2)->Arg(0)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_signif)->Arg(2)->Arg(0)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The rectangular taper's sliding sums and the raised and three-term
// cosines' expansion, for either fit, against the product of each window's
// functionals with the surrogates, on
// every 499th window of every 8th period: the largest relative difference
// of the data's amplitude and of the thresholds in cells above 1e-6 of the
// period's median, and the p-values that differ.
void running_accuracy(int iwin, bool weighted, double& worst, long long& cells, long long& pdiff)
{
    const series& s = capacity_series();
    surrogates sur;
    make_surrogates(s, K, seed, tau, cores(), sur);
    signifconf c;
    c.win.shape = static_cast<taper>(iwin);
    c.win.fit.weighted = weighted;
    c.levels = {0.9, 0.95, 0.99};
    c.threads = cores();
    worst = 0.0;
    cells = pdiff = 0;
    for (std::size_t g = 0; g < capacity_grid().size(); g += 8) {
        const float per = capacity_grid()[g];
        periodsignif out;
        signif_period(s, sur, per, c, out);
        plan p;
        make_plan(s, winwidth_of(per, c.win.wfac), filtfrq_of(per), static_cast<taper>(iwin), p,
                  c.win.fit);
        std::vector<double> fitted;
        for (double a : out.amp)
            if (a == a)
                fitted.push_back(a);
        std::nth_element(fitted.begin(), fitted.begin() + fitted.size() / 2, fitted.end());
        const double med = fitted[fitted.size() / 2];
        for (int k = 0; k < nwindows(p); k += 499) {
            if (!(out.amp[std::size_t(k)] == out.amp[std::size_t(k)]))
                continue;
            winfun f;
            window_functionals(s, p, k, weighted, f);
            std::vector<double> a(std::size_t(K) + 1);
            for (int j = 0; j <= K; ++j) {
                double va = 0.0, vb = 0.0;
                for (std::size_t i = 0; i < f.fa.size(); ++i) {
                    const double x = sur.v[(std::size_t(j / colblock) * sur.n + k + i) * colblock +
                                           std::size_t(j % colblock)];
                    va += f.fa[i] * x;
                    vb += f.fb[i] * x;
                }
                a[std::size_t(j)] = amplitude_of(f, va, vb);
            }
            int above = 0;
            for (int j = 1; j <= K; ++j)
                above += a[std::size_t(j)] >= a[0] ? 1 : 0;
            pdiff += double(1 + above) / double(K + 1) != out.p_value[std::size_t(k)] ? 1 : 0;
            std::vector<double> sorted(a.begin() + 1, a.end());
            std::sort(sorted.begin(), sorted.end());
            auto rel = [&](double got, double want) {
                return std::fabs(want) > 1e-6 * med ? std::fabs(got - want) / std::fabs(want) : 0.0;
            };
            worst = std::max(worst, rel(out.amp[std::size_t(k)], a[0]));
            for (std::size_t l = 0; l < c.levels.size(); ++l) {
                const double want = sorted[std::size_t(threshold_rank(c.levels[l], K) - 1)];
                worst = std::max(worst, rel(out.threshold[std::size_t(k) * 3 + l], want));
            }
            ++cells;
        }
    }
}

struct times : benchmark::ConsoleReporter {
    std::map<std::string, double> ms;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            ms[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

// Peak resident memory in MiB of one significance run of taper 2 in a
// child process; -1 when the child failed.
double peak_mib()
{
    pid_t pid = fork();
    if (pid == 0) {
        signif_run(2);
        _exit(0);
    }
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1.0;
    return double(ru.ru_maxrss) / 1024.0;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    times rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    auto find = [&](const std::string& name) {
        for (const auto& [n, v] : rep.ms)
            if (n.rfind(name + "/", 0) == 0)
                return v;
        return 0.0;
    };
    const char* kname = kernel_name(best_kernel());
    std::printf("\nsignificance, 25000 points, 64 periods 20..400 (log), wfac 3, K = %d,"
                " %d threads (cores: %d), kernel %s\n", K, cores(), cores(), kname);
    for (int iwin : {2, 0}) {
        const double d = find("BM_datascan/" + std::to_string(iwin));
        const double g = find("BM_signif/" + std::to_string(iwin));
        if (d > 0.0 && g > 0.0)
            std::printf("  taper %d: data scan %.0f ms, significance %.0f ms = %.1f times"
                        " (target <= %d); %d scans one by one would be about %.0f s\n",
                        iwin, d, g, g / d, iwin == 2 ? 12 : 6, K, K * d / 1e3);
    }
    std::printf("  peak memory of a taper-2 run: %.0f MiB (target < 1 GB)\n", peak_mib());
    // The routes of each taper and fit that the product does not serve.
    const struct {
        int iwin;
        bool weighted;
        const char* route;
    } routes[] = {{0, false, "sliding sums"},
                  {1, false, "moments"},
                  {1, true, "moments, weighted fit"},
                  {2, false, "expansion"},
                  {2, true, "expansion, weighted fit"},
                  {3, false, "moments"},
                  {3, true, "moments, weighted fit"},
                  {4, false, "expansion"},
                  {4, true, "expansion, weighted fit"}};
    for (const auto& r : routes) {
        double worst = 0.0;
        long long cells = 0, pdiff = 0;
        running_accuracy(r.iwin, r.weighted, worst, cells, pdiff);
        std::printf("  taper %d, %s against the product in %lld sampled windows: largest"
                    " relative difference %.2g (bound 1e-9), p-values that differ: %lld\n",
                    r.iwin, r.route, cells, worst, pdiff);
    }
    benchmark::Shutdown();
    return 0;
}
