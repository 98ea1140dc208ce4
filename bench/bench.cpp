// Speed of the sweep at the series' capacity (25,000 unevenly spaced points)
// against its arithmetic floor: the work that every point of every window
// needs, with each point's sine and cosine taken from a table. Also the cost
// of one correctly rounded cosine beside the C library's cosf, and the
// series reader on a full series followed by a long log; writes its files
// in the system's temporary directory and removes them.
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
#include "analysis/trig.h"
#include "io/console.h"
#include "elem/elem.h"
#include "run/run.h"
#include "series/read.h"

#include "capacity.h"

namespace fs = std::filesystem;

namespace {

const series& shared_series()
{
    static std::unique_ptr<series> s = capacity();
    return *s;
}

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

void BM_sweep(benchmark::State& st)
{
    const series& s = shared_series();
    float width = static_cast<float>(width_of(static_cast<int>(st.range(0))));
    float filtfrq = static_cast<float>(5.0 / width);
    auto r = std::make_unique<rows>();
    sink nyq = devnull("Nyq_err.dat");
    sink out = devnull("console");
    out.crlf = false;
    for (auto _ : st) {
        sweep(s, width, filtfrq, *r, true, 2, nyq, out);
        flush_out(nyq);
        flush_out(out);
        benchmark::DoNotOptimize(r->amp.data());
    }
    st.counters["rows"] = r->nout;
    std::fclose(nyq.f);
    std::fclose(out.f);
}

// The floor: for every point of every window the raised-cosine weight with
// its cosine, the sum of the weights, the normalisation, and the seven
// running sums with sine and cosine from a table. No window search, no
// copies, no output.
void BM_floor(benchmark::State& st)
{
    const series& s = shared_series();
    const int n = s.n;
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
}

// The whole program on the largest case, through its configuration file:
// reading, checking, the sweep and writing every file.
void BM_program(benchmark::State& st)
{
    const series& s = shared_series();
    fs::path dir = fs::temp_directory_path() / "tolmarin-bench";
    fs::create_directories(dir);
    {
        std::ofstream f(dir / "cap.txt");
        char buf[64];
        for (int i = 0; i < s.n; ++i) {
            std::snprintf(buf, sizeof buf, "%.9g %.9g\n", double(s.t[i]), double(s.x[i]));
            f << buf;
        }
        std::ofstream c(dir / "cap.cfg");
        c << "&cfg fnin = 'cap.txt', fnout = 'cap.plt', filtper = 500, wfac = 5, iwin = 2 /\n";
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
        con k;
        k.out = discard_sink("console");
        ok = read_series(name, *s, k) && s->n == maxpts && k.nwarn == 1;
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

float libcos(float x)
{
    return std::cos(x);
}

BENCHMARK(BM_cos<crcos>)->Name("BM_crcos")->ArgName("args")->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_cos<libcos>)->Name("BM_cosf")->ArgName("args")->Arg(0)->Arg(1)->Arg(2);

BENCHMARK(BM_sweep)->Arg(50)->Arg(500)->Arg(2500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_floor)->Arg(50)->Arg(500)->Arg(2500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_program)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_read)->Unit(benchmark::kMillisecond);

// Collects the times of the runs, so the ratios can be printed at the end.
struct times : benchmark::ConsoleReporter {
    std::map<std::string, double> ms;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            ms[r.benchmark_name()] = r.GetAdjustedRealTime();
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
        std::string sw = std::string("BM_sweep/") + size, fl = std::string("BM_floor/") + size;
        if (rep.ms.count(sw) && rep.ms.count(fl))
            std::printf("  sweep/floor, %4s points per window: %.2f\n", size,
                        rep.ms[sw] / rep.ms[fl]);
    }
    if (rep.ms.count("BM_program") && rep.ms.count("BM_floor/2500"))
        std::printf("  program/floor, 2500 points per window: %.2f\n",
                    rep.ms["BM_program"] / rep.ms["BM_floor/2500"]);
    const char* kinds[] = {"taper in order", "taper shuffled", "below the limit"};
    for (int k = 0; k < 3; ++k) {
        std::string cr = "BM_crcos/args:" + std::to_string(k), lib = "BM_cosf/args:" + std::to_string(k);
        if (rep.ms.count(cr) && rep.ms.count(lib))
            std::printf("  crcos/cosf, %s: %.2f\n", kinds[k], rep.ms[cr] / rep.ms[lib]);
    }
    benchmark::Shutdown();
    return 0;
}
