// Speed and memory of the period scan on the capacity series (25,000
// points) with 64 periods spaced evenly in log period from 20 to 400 time
// units, wfac 3, taper 2, phases unwrapped:
// - BM_sweeps: the 64 single-period sweeps of tolmarin's own code, one after
//   the other (the scan's floor on one thread);
// - BM_scan/T: the scan engine on T threads, its table written to /dev/null;
// - after the runs, the built tolmarin-scan on all cores as a child process
//   on that series in a file, for its peak memory (ru_maxrss) and time.
// - the sweeps and the one-thread scan again, interleaved, for their ratio.
// - the built tolmarin-scan again with 1,000 red-noise surrogates against the
//   same scan without them, taper 2 and 0: seconds, ratio and peak memory.
// Prints the ratios against the targets of issue 16 at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "analysis/sweep.h"
#include "run/report.h"
#include "scan/table.h"
#include "periods/grid.h"

#include "capacity.h"

using namespace tolmarin;

namespace fs = std::filesystem;

namespace {

constexpr float wfac = 3.0f;
constexpr taper shape = taper::hann;

sink devnull(const char* name, bool crlf)
{
    sink s;
    s.to = dest::file;
    s.f = std::fopen("/dev/null", "wb");
    s.name = name;
    s.crlf = crlf;
    return s;
}

void BM_sweeps(benchmark::State& st)
{
    const series& s = capacity_series();
    auto r = std::make_unique<rows>();
    sink nyq = devnull("Nyq_err.dat", true);
    sink out = devnull("console", false);
    long long nrows = 0;
    for (auto _ : st) {
        nrows = 0;
        for (float p : capacity_grid()) {
            sweep_rows(s, winwidth_of(p, wfac), filtfrq_of(p), *r, true, shape, nyq, out);
            flush_out(nyq);
            flush_out(out);
            nrows += tolmarin::nrows(*r) + r->nnyq;
            benchmark::DoNotOptimize(r->amp.data());
        }
    }
    st.counters["rows"] = double(nrows);
    std::fclose(nyq.f);
    std::fclose(out.f);
}

void BM_scan(benchmark::State& st)
{
    const series& s = capacity_series();
    scanconf conf;
    conf.win.wfac = wfac;
    conf.win.shape = shape;
    conf.unwrap = true;
    conf.threads = static_cast<int>(st.range(0));
    sink table = devnull("table", false);
    scantally t;
    progress bar;
    for (auto _ : st) {
        t = run_scan(s, capacity_grid(), conf, table, bar);
        flush_out(table);
    }
    std::fclose(table.f);
    st.counters["rows"] = double(t.rows);
}

// The 64 sweeps and the scan on one thread, one after the other, rounds
// times, on one core (the cores of these machines differ in speed): the
// ratio of the fastest of each, which the load of other work on the machine
// disturbs less than two runs minutes apart.
// CPU time of the process in ms: on one thread, the time it ran, without the
// time other work on the machine held its core.
double cpu_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) * 1e-6;
}

double interleaved_ratio(int rounds, double& sweeps_ms, double& scan_ms, double& cpu_ratio)
{
    double sweeps_cpu = 1e300, scan_cpu = 1e300;
    const series& s = capacity_series();
    auto r = std::make_unique<rows>();
    sink nyq = devnull("Nyq_err.dat", true);
    sink out = devnull("console", false);
    sink table = devnull("table", false);
    scanconf conf;
    conf.win.wfac = wfac;
    conf.win.shape = shape;
    conf.threads = 1;
    using clock = std::chrono::steady_clock;
    cpu_set_t was;
    const bool pinned = sched_getaffinity(0, sizeof was, &was) == 0;
    if (pinned) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        sched_setaffinity(0, sizeof one, &one);
    }
    sweeps_ms = scan_ms = 1e300;
    for (int i = 0; i < rounds; ++i) {
        const double c0 = cpu_ms();
        auto t0 = clock::now();
        for (float p : capacity_grid()) {
            sweep_rows(s, winwidth_of(p, wfac), filtfrq_of(p), *r, true, shape, nyq, out);
            flush_out(nyq);
            flush_out(out);
            benchmark::DoNotOptimize(r->amp.data());
        }
        auto t1 = clock::now();
        const double c1 = cpu_ms();
        progress bar;
        run_scan(s, capacity_grid(), conf, table, bar);
        flush_out(table);
        auto t2 = clock::now();
        const double c2 = cpu_ms();
        sweeps_cpu = std::min(sweeps_cpu, c1 - c0);
        scan_cpu = std::min(scan_cpu, c2 - c1);
        sweeps_ms = std::min(sweeps_ms, std::chrono::duration<double, std::milli>(t1 - t0).count());
        scan_ms = std::min(scan_ms, std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    if (pinned)
        sched_setaffinity(0, sizeof was, &was);
    std::fclose(nyq.f);
    std::fclose(out.f);
    std::fclose(table.f);
    cpu_ratio = scan_cpu / sweeps_cpu;
    return scan_ms / sweeps_ms;
}

BENCHMARK(BM_sweeps)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void thread_args(benchmark::internal::Benchmark* b)
{
    const int hw = static_cast<int>(std::thread::hardware_concurrency());
    for (int t : {1, 2, 4, 8})
        if (t <= hw || t == 1)
            b->Arg(t);
    if (hw > 8)
        b->Arg(hw);
}
BENCHMARK(BM_scan)->Apply(thread_args)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

struct times : benchmark::ConsoleReporter {
    std::map<std::string, double> ms;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            ms[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

// The built program on the series in a file, all cores, taper taper and the
// extra arguments: peak resident memory in MiB and wall time in ms; false
// when it failed.
bool program_run(double& mib, double& ms, const char* taper = "2",
                 const std::vector<std::string>& extra = {})
{
    const series& s = capacity_series();
    fs::path dir = fs::temp_directory_path() / ("tolmarin-scan-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    write_series(s, (dir / "cap.txt").string());
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        int n = open("/dev/null", O_RDWR);
        if (n < 0 || chdir(dir.c_str()) != 0)
            _exit(127);
        dup2(n, 0);
        dup2(n, 1);
        dup2(n, 2);
        std::vector<std::string> args{"tolmarin-scan", "cap.txt", "--periods", "20:400",
                                      "--count", "64", "--wfac", "3", "--taper", taper};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(TOLMARIN_SCAN_EXE, argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
             .count();
    std::error_code ec;
    const auto tsvsize = fs::file_size(dir / "cap.tsv", ec);
    fs::remove_all(dir, ec);
    mib = double(ru.ru_maxrss) / 1024.0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || tsvsize == 0)
        return false;
    return true;
}

// The whole program with 1,000 surrogates against the same scan without
// them, taper 2 and 0, all cores: the fastest of a few runs of each.
void significance_runs()
{
    for (const char* taper : {"2", "0"}) {
        double plain = 0.0, sig = 0.0, mib = 0.0, sigmib = 0.0;
        bool ok = true;
        for (int round = 0; round < 2 && ok; ++round) {
            double ms = 0.0, m = 0.0;
            ok = program_run(m, ms, taper);
            plain = round == 0 ? ms : std::min(plain, ms);
            mib = std::max(mib, m);
            ok = ok && program_run(m, ms, taper, {"--surrogates", "1000"});
            sig = round == 0 ? ms : std::min(sig, ms);
            sigmib = std::max(sigmib, m);
        }
        if (!ok) {
            std::printf("  tolmarin-scan --surrogates 1000 did not complete cleanly\n");
            continue;
        }
        std::printf("  tolmarin-scan, taper %s, all cores: %.2f s without significance,"
                    " %.2f s with 1000 surrogates: %.2f times (target <= %s); peak memory"
                    " %.0f MiB and %.0f MiB (target < 1 GB)\n",
                    taper, plain / 1000.0, sig / 1000.0, sig / plain,
                    taper[0] == '2' ? "12" : "6", mib, sigmib);
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    times rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    const int hw = static_cast<int>(std::thread::hardware_concurrency());
    std::printf("\nperiod scan, 25000 points, 64 periods 20..400 (log), wfac 3, taper 2"
                " (cores: %d)\n", hw);
    auto find = [&](int t) {
        for (const auto& [name, v] : rep.ms)
            if (name.rfind("BM_scan/" + std::to_string(t) + "/", 0) == 0)
                return v;
        return 0.0;
    };
    const double s1 = find(1);
    double sw = 0.0;
    for (const auto& [name, v] : rep.ms)
        if (name.rfind("BM_sweeps", 0) == 0)
            sw = v;
    if (sw > 0.0)
        std::printf("  64 single-period sweeps: %.0f ms\n", sw);
    if (s1 > 0.0 && sw > 0.0)
        std::printf("  scan on 1 thread: %.0f ms, %.3f times the sweeps\n", s1, s1 / sw);
    double isw = 0.0, isc = 0.0, cpu = 0.0;
    constexpr int rounds = 5;
    const double ratio = interleaved_ratio(rounds, isw, isc, cpu);
    std::printf("  interleaved on one core, fastest of %d rounds: sweeps %.0f ms, scan on 1 thread %.0f ms:"
                " %.3f times the sweeps (target <= 1.05); in CPU time %.3f\n", rounds, isw, isc, ratio,
                cpu);
    for (int t : {2, 4, 8, 16, 32, 64}) {
        const int n = t < hw && t <= 8 ? t : hw;
        const double st = find(n);
        if (n > 1 && st > 0.0) {
            const double speed = s1 / st;
            const double need = n <= 8 ? 0.8 : 0.6;
            std::printf("  scan on %2d threads: %.0f ms, speed-up %.2f = %.2f x threads"
                        " (target >= %.1f)\n", n, st, speed, speed / n, need);
        }
        if (n == hw)
            break;
    }
    double mib = 0.0, ms = 0.0;
    if (program_run(mib, ms))
        std::printf("  tolmarin-scan on all cores, table to a file: %.0f ms, peak memory"
                    " %.1f MiB (target < 100 MB)\n", ms, mib);
    else
        std::printf("  tolmarin-scan did not complete cleanly (peak memory %.1f MiB)\n", mib);
    significance_runs();
    benchmark::Shutdown();
    return 0;
}
