// The speed of tolmarin-cross against tolmarin-scan: K = 1,000 surrogate
// pairs on two capacity series (25,000 uneven points each, on different
// times), 64 log periods from 20 to 400, wfac 3, against tolmarin-scan
// --fit weighted --surrogates 1000 on the first of them, same periods, both
// on all cores as child processes. Interleaved rounds; the median wall and
// CPU time (user + system) of each, their peak memory, and the verdict of
// the target (wall time at most 3 times the scan's).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "capacity.h"

using namespace tolmarin;

namespace fs = std::filesystem;

namespace {

// The second series: the capacity series' rule on times of its own.
series second_series()
{
    series s;
    std::mt19937 gen(25001);
    std::uniform_real_distribution<float> step(0.3f, 1.7f);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    double t = 10.0;
    for (int i = 0; i < maxpts; ++i) {
        t += step(gen) + (i % 5000 == 2499 ? 40.0 : 0.0);
        s.t.push_back(static_cast<float>(t));
        s.x.push_back(static_cast<float>(std::sin((t - 30.0) / 80.0) + noise(gen)));
    }
    return s;
}

struct runres {
    double wall = 0.0, cpu = 0.0, mib = 0.0;
    bool ok = false;
};

runres run(const char* exe, const std::vector<std::string>& args, const fs::path& dir)
{
    runres r;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        int n = open("/dev/null", O_RDWR);
        if (n < 0 || chdir(dir.c_str()) != 0)
            _exit(127);
        dup2(n, 0);
        dup2(n, 1);
        dup2(n, 2);
        std::vector<std::string> a = args;
        std::vector<char*> argv;
        for (std::string& s : a)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        execv(exe, argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.cpu = double(ru.ru_utime.tv_sec) + 1e-6 * double(ru.ru_utime.tv_usec) +
            double(ru.ru_stime.tv_sec) + 1e-6 * double(ru.ru_stime.tv_usec);
    r.mib = double(ru.ru_maxrss) / 1024.0;
    // 2: the run went through with warnings (the capacity series' heavy-tailed
    // innovations are one), its files written.
    r.ok = WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 2);
    return r;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const fs::path dir = fs::temp_directory_path() / ("tolmarin-cross-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    write_series(capacity_series(), (dir / "a.txt").string());
    write_series(second_series(), (dir / "b.txt").string());
    const std::vector<std::string> grid{"--periods", "20:400", "--count", "64", "--wfac", "3",
                                        "--surrogates", "1000"};
    std::vector<std::string> cross{"tolmarin-cross", "a.txt", "b.txt"};
    cross.insert(cross.end(), grid.begin(), grid.end());
    std::vector<std::string> scan{"tolmarin-scan", "a.txt", "--fit", "weighted"};
    scan.insert(scan.end(), grid.begin(), grid.end());
    std::vector<double> cw, cc, sw, sc;
    double cmib = 0.0, smib = 0.0;
    bool ok = true;
    for (int i = 0; i < rounds && ok; ++i) {
        const runres s = run(TOLMARIN_SCAN_EXE, scan, dir);
        const runres c = run(TOLMARIN_CROSS_EXE, cross, dir);
        ok = s.ok && c.ok;
        sw.push_back(s.wall);
        sc.push_back(s.cpu);
        cw.push_back(c.wall);
        cc.push_back(c.cpu);
        smib = std::max(smib, s.mib);
        cmib = std::max(cmib, c.mib);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (!ok) {
        std::printf("cross benchmark: a run did not complete cleanly\n");
        return 1;
    }
    const double ratio = median(cw) / median(sw);
    std::printf("\ncross, two 25000-point uneven series, 64 periods 20..400 (log), wfac 3, K = 1000,"
                " all cores (median of %d interleaved rounds)\n", rounds);
    std::printf("  tolmarin-scan --fit weighted --surrogates 1000: %.2f s wall, %.1f s CPU, peak"
                " %.0f MiB\n", median(sw), median(sc), smib);
    std::printf("  tolmarin-cross --surrogates 1000:               %.2f s wall, %.1f s CPU, peak"
                " %.0f MiB\n", median(cw), median(cc), cmib);
    std::printf("  ratio %.2f in wall time, %.2f in CPU time (target <= 3 in wall time): %s\n",
                ratio, median(cc) / median(sc), ratio <= 3.0 ? "met" : "NOT MET");
    return 0;
}
