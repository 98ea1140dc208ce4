// Speed of the sweep at the series' capacity (25,000 unevenly spaced points)
// against its arithmetic floor: the work that every point of every window
// needs, with each point's sine and cosine taken from a table. Also the
// series reader on a full series followed by a long log, and the cost of one
// correctly rounded cosine beside the C library's cosf; writes its files in
// the system's temporary directory and removes them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "analysis/sweep.h"
#include "run/report.h"
#include "elem/trig.h"
#include "elem/elem.h"
#include "io/console.h"
#include "run/run.h"
#include "seriesfile/load.h"

#include "capacity.h"

using namespace tolmarin;

namespace fs = std::filesystem;

namespace {

// Window widths for about 50, 500 and 2,500 points per window; the period
// is a fifth of the width (wfac = 5).
double width_of(int points)
{
    return points;
}

sink devnull(const char* name)
{
    sink s;
    s.to = dest::file;
    s.f = std::fopen("/dev/null", "wb");
    s.name = name;
    return s;
}

// Points summed over every window of the workload: the unit of the "ns per
// point and window" figures.
double pointwindows(const series& s, float width)
{
    plan p;
    make_plan(s, width, static_cast<float>(5.0 / width), taper::hann, p);
    double pw = 0.0;
    for (int k = 0; k < nwindows(p); ++k)
        pw += p.last[k] - k + 1;
    return pw;
}

void BM_sweep(benchmark::State& st)
{
    const series& s = capacity_series();
    float width = static_cast<float>(width_of(static_cast<int>(st.range(0))));
    float filtfrq = static_cast<float>(5.0 / width);
    auto r = std::make_unique<rows>();
    sink nyq = devnull("Nyq_err.dat");
    sink out = devnull("console");
    out.crlf = false;
    for (auto _ : st) {
        sweep_rows(s, width, filtfrq, *r, true, taper::hann, nyq, out);
        flush_out(nyq);
        flush_out(out);
        benchmark::DoNotOptimize(r->amp.data());
    }
    st.counters["rows"] = nrows(*r);
    st.counters["pw"] = pointwindows(s, width);
    std::fclose(nyq.f);
    std::fclose(out.f);
}

// The window loop alone (fit_windows over every window of the plan) in
// kernel range(1): 0 scalar, 1 SSE2, 2 AVX2.
void BM_fit(benchmark::State& st)
{
    const series& s = capacity_series();
    const float width = static_cast<float>(width_of(static_cast<int>(st.range(0))));
    const kernel k = static_cast<kernel>(st.range(1));
    if (!kernel_ok(k)) {
        st.SkipWithError("this processor lacks the kernel's instructions");
        return;
    }
    plan p;
    make_plan(s, width, static_cast<float>(5.0 / width), taper::hann, p);
    p.kern = k;
    std::vector<window> w(nwindows(p));
    for (auto _ : st) {
        fit_windows(s, p, 0, nwindows(p), w.data());
        benchmark::DoNotOptimize(w.data());
    }
    st.counters["pw"] = pointwindows(s, width);
}

// The floor: for every point of every window the raised-cosine weight with
// its cosine, the sum of the weights, the normalisation, and the seven
// running sums with sine and cosine from a table. No window search, no
// copies, no output.
void BM_floor(benchmark::State& st)
{
    const series& s = capacity_series();
    const int n = npoints(s);
    const double width = width_of(static_cast<int>(st.range(0)));
    const float omega = static_cast<float>(6.2831855 * (5.0 / width));
    std::vector<float> sn(n), cs(n), w(n);
    for (int i = 0; i < n; ++i) {
        float th = static_cast<float>(double(omega) * double(s.t[i]));
        sn[i] = fsin(th);
        cs[i] = fcos(th);
    }
    // Window ends found once, outside the timing.
    std::vector<int> last;
    for (int k = 0, j = 1; k < n; ++k) {
        if (j <= k)
            j = k + 1;
        while (j < n - 1 && double(s.t[j]) - double(s.t[k]) < width)
            ++j;
        if (j == n - 1)
            break;
        last.push_back(j);
    }
    for (auto _ : st) {
        float total = 0.0f;
        for (int k = 0; k < static_cast<int>(last.size()); ++k) {
            const int j = last[k], m = j - k + 1;
            const float M = static_cast<float>(m);
            const float span = static_cast<float>(double(s.t[j]) - double(s.t[k]));
            float S = 0.0f;
            for (int i = 0; i < m; ++i) {
                float x = static_cast<float>((double(s.t[k + i]) - double(s.t[k])) * M / span);
                float a = static_cast<float>(6.2831855 * double(x) / (double(M) - 1.0));
                w[i] = static_cast<float>(0.5 * (1.0 - double(crcos(a))));
                S = static_cast<float>(double(S) + double(w[i]));
            }
            const float g = static_cast<float>(double(M) / double(S));
            float Sc = 0, Ss = 0, Scc = 0, Sss = 0, Ssc = 0, Scy = 0, Ssy = 0;
            for (int i = 0; i < m; ++i) {
                const float y = static_cast<float>(double(s.x[k + i]) * double(g) * double(w[i]));
                const double c = cs[k + i], sv = sn[k + i];
                Sc = static_cast<float>(Sc + c);
                Ss = static_cast<float>(Ss + sv);
                Scc = static_cast<float>(Scc + c * c);
                Sss = static_cast<float>(Sss + sv * sv);
                Ssc = static_cast<float>(Ssc + sv * c);
                Scy = static_cast<float>(Scy + c * y);
                Ssy = static_cast<float>(Ssy + sv * y);
            }
            total += Sc + Ss + Scc + Sss + Ssc + Scy + Ssy;
        }
        benchmark::DoNotOptimize(total);
    }
    st.counters["pw"] = pointwindows(s, static_cast<float>(width));
}

// The result file and the console lines of the 50-point case, rendered into
// memory: about 100,000 numbers in exponent fields and 25,000 free ones.
void BM_output(benchmark::State& st)
{
    const series& s = capacity_series();
    auto r = std::make_unique<rows>();
    sink nyq = discard_sink("Nyq_err.dat");
    sink out = memory_sink("console", false);
    plan p;
    make_plan(s, 50.0f, 0.1f, taper::hann, p);
    std::vector<window> w(nwindows(p));
    fit_windows(s, p, 0, nwindows(p), w.data());
    heading h{"cap.txt", 10.0f, 0.1f, 5.0f, 2, true};
    sink res = memory_sink("cap.plt");
    for (auto _ : st) {
        out.buf.clear();
        res.buf.clear();
        collect(w.data(), nwindows(p), true, *r, nyq, out);
        write_result(res, h, *r);
        benchmark::DoNotOptimize(res.buf.data());
    }
    st.counters["numbers"] = 5.0 * nrows(*r);
}

// The whole program on a case of range(0) points per window, through its
// configuration file: reading, checking, the sweep and writing every file.
void BM_program(benchmark::State& st)
{
    const series& s = capacity_series();
    fs::path dir = fs::temp_directory_path() / "tolmarin-bench";
    fs::create_directories(dir);
    {
        write_series(s, (dir / "cap.txt").string());
        std::ofstream c(dir / "cap.cfg");
        c << "&cfg fnin = 'cap.txt', fnout = 'cap.plt', filtper = " << st.range(0) / 5
          << ", wfac = 5, iwin = 2 /\n";
    }
    fs::path old = fs::current_path();
    fs::current_path(dir);
    // The program's console goes to /dev/null while it runs.
    std::fflush(stdout);
    int saved = dup(1);
    int null = open("/dev/null", O_WRONLY);
    const char* argv[] = {"tolmarin", "cap.cfg"};
    int status = 0;
    for (auto _ : st) {
        dup2(null, 1);
        status = run(2, argv);
        std::fflush(stdout);
        dup2(saved, 1);
    }
    close(null);
    close(saved);
    fs::current_path(old);
    fs::remove_all(dir);
    if (status != 0)
        st.SkipWithError("the run did not complete cleanly");
}

// The series reader on 25,000 pairs followed by about 60 MB of text lines
// (a log appended to a data file): the pairs, then the warning that names
// the first line not read and counts the rest. Each line is searched only
// up to its own end, so this takes time in proportion to the file's size.
void BM_read(benchmark::State& st)
{
    fs::path dir = fs::temp_directory_path() / "tolmarin-bench-read";
    fs::create_directories(dir);
    const std::string name = (dir / "logged.txt").string();
    {
        std::string d;
        for (int i = 1; i <= maxpts; ++i)
            d += std::to_string(i) + " " + std::to_string(i % 97) + ".25\n";
        const std::string line = "2024-05-17 06:42:13 core scanner: step done, drift 0.0031 mm";
        for (int i = 0; d.size() < 60'300'000; ++i)
            d += line + " #" + std::to_string(i) + "\n";
        std::FILE* f = std::fopen(name.c_str(), "wb");
        bool ok = f && std::fwrite(d.data(), 1, d.size(), f) == d.size();
        if (f && std::fclose(f) != 0)
            ok = false;
        if (!ok) {
            st.SkipWithError("cannot write the series file");
            fs::remove_all(dir);
            return;
        }
        st.counters["MB"] = static_cast<double>(d.size()) / 1e6;
    }
    auto s = std::make_unique<series>();
    // The reader's warning goes to /dev/null while it runs.
    std::fflush(stderr);
    int saved = dup(2);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    bool ok = true;
    for (auto _ : st) {
        console k;
        k.out = discard_sink("console");
        ok = read_series(name, *s, k) && npoints(*s) == maxpts && k.nwarn == 1;
        benchmark::DoNotOptimize(s->t.data());
    }
    std::fflush(stderr);
    dup2(saved, 2);
    close(null);
    close(saved);
    fs::remove_all(dir);
    if (!ok)
        st.SkipWithError("the series was not read as 25,000 pairs with one warning");
}

// Arguments of the cosine: 0 the taper's, one window's positions 0 .. 4 pi
// in order; 1 the same values shuffled; 2 random below the argument limit.
std::vector<float> cosargs(int kind)
{
    std::vector<float> v(4096);
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<float>(4.0 * 3.14159265358979 * double(i) / double(v.size() - 1));
    std::mt19937 gen(14);
    if (kind == 1)
        std::shuffle(v.begin(), v.end(), gen);
    if (kind == 2) {
        std::uniform_real_distribution<float> any(-823000.0f, 823000.0f);
        for (float& x : v)
            x = any(gen);
    }
    return v;
}

// One cosine per element into an array, as the taper does.
template <float (*f)(float)>
void BM_cos(benchmark::State& st)
{
    const std::vector<float> v = cosargs(static_cast<int>(st.range(0)));
    std::vector<float> out(v.size());
    for (auto _ : st) {
        for (std::size_t i = 0; i < v.size(); ++i)
            out[i] = f(v[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    st.counters["ns/call"] = benchmark::Counter(
        static_cast<double>(st.iterations()) * static_cast<double>(v.size()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The capacity workload of a scan with each fit: the 25,000 points, 64
// periods from 20 to 400 spaced evenly in log period, wfac 3, the raised
// cosine; every window of every period in kernel range(1) (0 scalar, 1 SSE2,
// 2 AVX2), one thread, with range(0) 0 tolmarin's fit and 1 the weighted
// fit. Each period makes its plan, as the scan does.
void BM_scanfit(benchmark::State& st)
{
    const series& s = capacity_series();
    const kernel k = static_cast<kernel>(st.range(1));
    if (!kernel_ok(k)) {
        st.SkipWithError("this processor lacks the kernel's instructions");
        return;
    }
    fitopts f;
    f.weighted = st.range(0) == 1;
    std::vector<float> periods;
    for (int i = 0; i < 64; ++i)
        periods.push_back(static_cast<float>(20.0 * std::pow(20.0, i / 63.0)));
    std::vector<window> w;
    double pw = 0.0;
    for (auto _ : st) {
        pw = 0.0;
        for (float per : periods) {
            plan p;
            make_plan(s, winwidth_of(per, 3.0f), filtfrq_of(per), taper::hann, p, f);
            p.kern = k;
            w.resize(static_cast<std::size_t>(nwindows(p)));
            fit_windows(s, p, 0, nwindows(p), w.data());
            benchmark::DoNotOptimize(w.data());
            for (int j = 0; j < nwindows(p); ++j)
                pw += p.last[j] - j + 1;
        }
    }
    st.counters["pw"] = pw;
}

float libcos(float x)
{
    return std::cos(x);
}

BENCHMARK(BM_cos<crcos>)->Name("BM_crcos")->ArgName("args")->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_cos<libcos>)->Name("BM_cosf")->ArgName("args")->Arg(0)->Arg(1)->Arg(2);

BENCHMARK(BM_sweep)->Arg(50)->Arg(500)->Arg(2500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_fit)
    ->ArgsProduct({{50, 500, 2500}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_scanfit)
    ->ArgNames({"weighted", "kernel"})
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_floor)->Arg(50)->Arg(500)->Arg(2500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_output)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_program)->Arg(50)->Arg(2500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_read)->Unit(benchmark::kMillisecond);

// Collects the times of the runs, so the ratios can be printed at the end.
// With repetitions, the median of each benchmark's runs.
struct times : benchmark::ConsoleReporter {
    std::map<std::string, double> ms;
    std::map<std::string, double> pw;
    double nums = 1.0;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.error_occurred)
                continue;
            std::string name = r.run_name.str();
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median")
                continue;
            ms[name] = r.GetAdjustedRealTime();
            auto c = r.counters.find("pw");
            if (c != r.counters.end())
                pw[name] = c->second;
            c = r.counters.find("numbers");
            if (c != r.counters.end())
                nums = c->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    times rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    std::printf("\nratio to the floor (cores: %u)\n", std::thread::hardware_concurrency());
    for (const char* size : {"50", "500", "2500"}) {
        const std::string fl = std::string("BM_floor/") + size;
        if (!rep.ms.count(fl))
            continue;
        for (const char* what : {"sweep", "program"}) {
            const std::string b = std::string("BM_") + what + "/" + size;
            if (rep.ms.count(b))
                std::printf("  %s/floor, %4s points per window: %.2f\n", what, size,
                            rep.ms[b] / rep.ms[fl]);
        }
    }
    const char* kinds[] = {"taper in order", "taper shuffled", "below the limit"};
    for (int k = 0; k < 3; ++k) {
        std::string cr = "BM_crcos/args:" + std::to_string(k), lib = "BM_cosf/args:" + std::to_string(k);
        if (rep.ms.count(cr) && rep.ms.count(lib))
            std::printf("  crcos/cosf, %s: %.2f\n", kinds[k], rep.ms[cr] / rep.ms[lib]);
    }
    std::printf("\nweighted fit / tolmarin's fit, capacity scan workload, one thread\n");
    for (const char* kern : {"0", "1", "2"}) {
        const std::string a = std::string("BM_scanfit/weighted:0/kernel:") + kern;
        const std::string b = std::string("BM_scanfit/weighted:1/kernel:") + kern;
        if (rep.ms.count(a) && rep.ms.count(b))
            std::printf("  kernel %s (%s): %.2f\n", kern,
                        kern[0] == '0' ? "scalar" : kern[0] == '1' ? "sse2" : "avx2",
                        rep.ms[b] / rep.ms[a]);
    }
    if (rep.ms.count("BM_output"))
        std::printf("\noutput: %.0f ns per number\n", rep.ms["BM_output"] * 1e6 / rep.nums);
    std::printf("\nns per point and window\n");
    for (const auto& [name, pw] : rep.pw)
        std::printf("  %-16s %6.2f\n", name.c_str(), rep.ms[name] * 1e6 / pw);
    benchmark::Shutdown();
    return 0;
}
