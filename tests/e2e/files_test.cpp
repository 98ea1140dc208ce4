// The files of a run as an attacker meets them: names that collide with the
// run's other files, symbolic links in place of the side files and the
// result, a file size limit, system calls made to fail, stale temporary
// files of killed runs, kills at random points of a large write, and two
// runs in one folder at once. Every case checks the exit status, stderr and
// every file and link left, byte for byte.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "e2e/runner.h"
#include "support/cfgtext.h"

using namespace tolmarin;

namespace fs = std::filesystem;

namespace {

// Every regular file under dir by its relative path, and every symbolic
// link as "-> " and its target, without following links.
std::map<std::string, std::string> tree(const std::string& dir)
{
    std::map<std::string, std::string> t;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string rel = e.path().lexically_relative(dir).string();
        if (e.is_symlink())
            t[rel] = "-> " + fs::read_symlink(e.path()).string();
        else if (e.is_regular_file())
            t[rel] = slurp(e.path().string());
    }
    return t;
}

// Nine points one time unit apart: four windows of width 4, none skipped.
const std::string nine = "0 1\n1 2\n2 3\n3 4\n4 5\n5 6\n6 7\n7 1\n8 2\n";
// The same with time 1 given twice: merged, so TimeSeries.avg is written.
const std::string twice = "0 1\n1 2\n1 4\n2 3\n3 4\n4 5\n5 6\n6 7\n7 1\n8 2\n";
// Nine dense points and then a sparse tail: windows there are skipped.
const std::string sparse = nine + "20 1\n30 2\n40 3\n50 1\n51 2\n52 1\n53 3\n";

const std::string items = ", filtper = 4, wfac = 1";

std::string cfgof(const std::string& fnin, const std::string& fnout,
                  const std::string& rest = items)
{
    return config(" fnin = '" + fnin + "', fnout = '" + fnout + "'" + rest);
}

// What a clean run on the series s.txt gives: console, stderr and the
// files it writes.
struct reference {
    std::string out;
    std::string err;
    int status;
    std::map<std::string, std::string> files;
};

reference clean_run(const std::string& series)
{
    const std::map<std::string, std::string> in{{"run.cfg", cfgof("s.txt", "r.plt")},
                                                {"s.txt", series}};
    outcome r = run_prog({"run.cfg"}, in);
    return {r.out, r.err, r.status, written(r, in)};
}

// s with every "s.txt" replaced by name: the result file names its series.
std::string renamed(std::string s, const std::string& name)
{
    for (std::size_t p; (p = s.find("s.txt")) != std::string::npos;)
        s.replace(p, 5, name);
    return s;
}

std::string create_msg(const std::string& name)
{
    return lf({"", "", " Error - Can't create " + name});
}

// How a case's run is made: under a file size limit when fsize > 0, and
// with one system call made to fail when fault is given (faultshim.cc).
runhow how_of(long fsize, const std::string& fault)
{
    runhow how;
    how.fsize = fsize;
    if (fault.empty())
        return how;
    const char* asan = std::getenv("ASAN_OPTIONS");
    how.env = {{"LD_PRELOAD", TOLMARIN_FAULTSHIM},
               {"TOLMARIN_FAULT", fault},
               // A preloaded library comes before the sanitizer's runtime.
               {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}};
    return how;
}

// A process id that no process has: a child's, once it has been waited for.
long dead_pid()
{
    const pid_t p = fork();
    if (p == 0)
        _exit(0);
    waitpid(p, nullptr, 0);
    return p;
}

struct filescase {
    std::string name;
    std::map<std::string, std::string> in;     // files, run.cfg among them
    std::map<std::string, std::string> links;  // symbolic links made before the run
    long fsize;         // the file size limit, when > 0
    std::string fault;  // the system call made to fail (faultshim.cc), when given
    std::string out;
    std::string err;
    int status;
    std::map<std::string, std::string> left;   // every file and link after the run
    bool nonroot = false;                      // permissions that root does not meet
    std::vector<std::string> locked = {};      // files made read-only
    std::vector<std::string> rodirs = {};      // folders made read-only
};

std::vector<filescase> cases()
{
    const reference r9 = clean_run(nine), r2 = clean_run(twice), rs = clean_run(sparse);
    const std::string res9 = r9.files.at("r.plt");
    const std::string dupline = " Duplicate time at t = 0.100000E+01 ...averaging data\n";
    const std::string end = "\n \n";
    std::vector<filescase> v;
    auto with = [](std::map<std::string, std::string> a,
                   const std::map<std::string, std::string>& b) {
        for (const auto& [k, x] : b)
            a[k] = x;
        return a;
    };

    // Names that collide: refused before the file read is written over.
    {
        auto in = std::map<std::string, std::string>{{"run.cfg", cfgof("Nyq_err.dat", "r.plt")},
                                                     {"Nyq_err.dat", nine}};
        v.push_back({"series named Nyq_err.dat", in, {}, 0, "", create_msg("Nyq_err.dat"),
                     "tolmarin: Nyq_err.dat: the file of skipped windows cannot be the series"
                     " file, which the run would overwrite or delete" + end,
                     1, in});
    }
    {
        auto in = std::map<std::string, std::string>{
            {"run.cfg", cfgof("TimeSeries.avg", "r.plt")}, {"TimeSeries.avg", twice}};
        v.push_back({"series named TimeSeries.avg with a repeated time", in, {}, 0, "",
                     dupline + create_msg("TimeSeries.avg"),
                     "tolmarin: TimeSeries.avg: the file of the merged series cannot be the"
                     " series file, which the run would overwrite" + end,
                     1, in});
    }
    {
        auto in = std::map<std::string, std::string>{
            {"run.cfg", cfgof("TimeSeries.avg", "r.plt")}, {"TimeSeries.avg", nine}};
        v.push_back({"series named TimeSeries.avg that merges nothing", in, {}, 0, "", r9.out, "",
                     0, with(in, {{"r.plt", renamed(res9, "TimeSeries.avg")}})});
    }
    {
        auto in = std::map<std::string, std::string>{{"run.cfg", cfgof("s.txt", "run.cfg")},
                                                     {"s.txt", nine}};
        v.push_back({"result named as the configuration file", in, {}, 0, "",
                     r9.out + create_msg("run.cfg"),
                     "tolmarin: run.cfg: the result file cannot be the configuration file, which"
                     " it would overwrite" + end,
                     1, with(in, {{"Nyq_err.dat", ""}})});
    }
    {
        auto in = std::map<std::string, std::string>{
            {"run.cfg", cfgof("s.txt", "TimeSeries.avg")}, {"s.txt", twice}};
        v.push_back({"result named TimeSeries.avg with a merge", in, {}, 0, "",
                     r2.out + create_msg("TimeSeries.avg"),
                     "tolmarin: TimeSeries.avg: the result file cannot be TimeSeries.avg, which"
                     " the run writes itself" + end,
                     1,
                     with(in, {{"TimeSeries.avg", r2.files.at("TimeSeries.avg")},
                               {"Nyq_err.dat", ""}})});
    }
    {
        auto in = std::map<std::string, std::string>{
            {"run.cfg", cfgof("s.txt", "TimeSeries.avg")}, {"s.txt", nine}};
        v.push_back({"result named TimeSeries.avg without a merge", in, {}, 0, "", r9.out, "", 0,
                     with(in, {{"TimeSeries.avg", res9}})});
    }
    {
        auto in = std::map<std::string, std::string>{{"run.cfg", cfgof("s.txt", "./Nyq_err.dat")},
                                                     {"s.txt", nine}};
        v.push_back({"result named Nyq_err.dat before there is one", in, {}, 0, "",
                     r9.out + create_msg("./Nyq_err.dat"),
                     "tolmarin: ./Nyq_err.dat: the result file cannot be Nyq_err.dat, which the"
                     " run writes itself" + end,
                     1, with(in, {{"Nyq_err.dat", ""}})});
    }
    {
        auto in = std::map<std::string, std::string>{{"run.cfg", cfgof("s.txt", "out.plt")},
                                                     {"s.txt", nine}};
        v.push_back({"result through a link to the series", in, {{"out.plt", "s.txt"}}, 0, "",
                     r9.out + create_msg("out.plt"),
                     "tolmarin: out.plt: the result file cannot be the series file, which it"
                     " would overwrite" + end,
                     1, with(in, {{"Nyq_err.dat", ""}, {"out.plt", "-> s.txt"}})});
    }

    // Links: a side file's link is replaced or removed, never followed; the
    // result's link is followed and its target replaced.
    const auto base = [&](const std::string& series) {
        return std::map<std::string, std::string>{{"run.cfg", cfgof("s.txt", "r.plt")},
                                                  {"s.txt", series},
                                                  {"victim", "precious\n"}};
    };
    v.push_back({"Nyq_err.dat a link, windows skipped", base(sparse), {{"Nyq_err.dat", "victim"}},
                 0, "", rs.out, rs.err, rs.status, with(base(sparse), rs.files)});
    v.push_back({"Nyq_err.dat a link, no window skipped", base(nine), {{"Nyq_err.dat", "victim"}},
                 0, "", r9.out, "", 0, with(base(nine), r9.files)});
    v.push_back({"TimeSeries.avg a link", base(twice), {{"TimeSeries.avg", "victim"}}, 0, "", r2.out,
                 "", 0, with(base(twice), r2.files)});
    {
        auto in = std::map<std::string, std::string>{{"run.cfg", cfgof("s.txt", "lnk.plt")},
                                                     {"s.txt", nine},
                                                     {"res/old.plt", "old result\n"}};
        v.push_back({"result a link to a file in another folder", in,
                     {{"lnk.plt", "res/old.plt"}}, 0, "", r9.out, "", 0,
                     with(in, {{"res/old.plt", res9}, {"lnk.plt", "-> res/old.plt"}})});
        in.erase("res/old.plt");
        v.push_back({"result a link to no file yet", in, {{"lnk.plt", "new.plt"}}, 0, "", r9.out, "",
                     0, with(in, {{"new.plt", res9}, {"lnk.plt", "-> new.plt"}})});
    }
    if (fs::exists("/dev/null")) {
        auto in = std::map<std::string, std::string>{{"run.cfg", cfgof("s.txt", "null.plt")},
                                                     {"s.txt", nine}};
        v.push_back({"result a link to a device, written in place", in,
                     {{"null.plt", "/dev/null"}}, 0, "", r9.out, "", 0,
                     with(in, {{"null.plt", "-> /dev/null"}})});
    }

    // Write failures leave the old files whole; Nyq_err.dat holds this
    // run's lines after a result file that failed.
    const auto old = [&](const std::string& series) {
        return with(base(series), {{"r.plt", "old result\r\n"}, {"Nyq_err.dat", "old\r\n"},
                                   {"TimeSeries.avg", "old merge\r\n"}});
    };
    {
        // The console's 84 bytes pass, the result's 586 do not.
        v.push_back({"file size limit below the result", old(nine), {}, 300, "", r9.out,
                     "tolmarin: r.plt: cannot write: File too large\n", 1,
                     with(old(nine), {{"Nyq_err.dat", ""}})});
    }
    {
        // 60 skipped windows make 1,500 bytes of Nyq_err.dat; 6 rows pass.
        std::string many = nine;
        for (int i = 0; i < 60; ++i)
            many += std::to_string(20 + 10 * i) + " 1\n";
        const reference rm = clean_run(many);
        v.push_back({"file size limit below Nyq_err.dat", old(many), {}, 1000, "", rm.out,
                     "tolmarin: Nyq_err.dat: cannot write: File too large\n", 1, old(many)});
    }
    v.push_back({"the result's data not on disk", old(nine), {}, 0, "fsync:5:r.plt.part-",
                 r9.out, "tolmarin: r.plt: cannot write: Input/output error\n", 1,
                 with(old(nine), {{"Nyq_err.dat", ""}})});
    v.push_back({"the result not renamed", old(nine), {}, 0, "rename:13:r.plt.part-",
                 r9.out, "tolmarin: r.plt: cannot create: Permission denied\n", 1,
                 with(old(nine), {{"Nyq_err.dat", ""}})});
    v.push_back({"TimeSeries.avg not renamed", old(twice), {},
                 0, "rename:28:TimeSeries.avg.part-", dupline,
                 "tolmarin: TimeSeries.avg: cannot create: No space left on device\n", 1,
                 old(twice)});
    v.push_back({"a file system without locks", base(twice), {}, 0, "flock:95",
                 r2.out,
                 "tolmarin: warning: the working folder cannot be locked (Operation not"
                 " supported); a run started in it at the same time may leave its Nyq_err.dat"
                 " or TimeSeries.avg beside this run's\n",
                 2, with(base(twice), r2.files)});
    {
        auto in = old(nine);
        v.push_back({"an existing result that may not be written", in, {}, 0, "", r9.out +
                     create_msg("r.plt"),
                     "tolmarin: cannot create 'r.plt': Permission denied (the result file)" + end, 1,
                     with(in, {{"Nyq_err.dat", ""}}), true, {"r.plt"}});
    }

    {
        // A result that may be written in a folder that takes no new file:
        // written in place, as before.
        auto in = with(base(nine), {{"run.cfg", cfgof("s.txt", "ro/r.plt")},
                                    {"ro/r.plt", "old result\r\n"}});
        v.push_back({"a writable result in a read-only folder", in, {}, 0, "", r9.out, "", 0,
                     with(in, {{"ro/r.plt", res9}}), true, {}, {"ro"}});
    }

    // Stale temporary files of killed writers go at the next run; those of
    // a writer that runs, and other names, stay.
    {
        const std::string dead = std::to_string(dead_pid());
        const std::string live = std::to_string(getpid());
        auto in = with(old(twice), {{"r.plt.part-" + dead + "-abc123", "torn"},
                                    {"Nyq_err.dat.part-" + dead + "-zz99zz", "torn"},
                                    {"TimeSeries.avg.part-" + dead + "-000000", "torn"},
                                    {"r.plt.part-" + live + "-abc123", "being written"},
                                    {"r.plt.part-" + dead + "-abc12", "not a temporary name"},
                                    {"r.plt.part-old", "not a temporary name"}});
        auto left = with(base(twice), r2.files);
        left = with(left, {{"r.plt.part-" + live + "-abc123", "being written"},
                           {"r.plt.part-" + dead + "-abc12", "not a temporary name"},
                           {"r.plt.part-old", "not a temporary name"}});
        v.push_back({"stale temporary files", in, {}, 0, "", r2.out, "", 0, left});
    }
    return v;
}

TEST(Files, CollisionsLinksLimitsAndFaults)
{
    for (const filescase& c : cases()) {
        SCOPED_TRACE(c.name);
        if (c.nonroot && geteuid() == 0)
            continue;  // root writes a read-only file all the same
        rundir d = make_dir(c.in);
        for (const auto& [name, to] : c.links)
            fs::create_symlink(to, fs::path(d.path) / name);
        for (const auto& name : c.locked)
            fs::permissions(fs::path(d.path) / name, fs::perms::owner_read);
        for (const auto& name : c.rodirs)
            fs::permissions(fs::path(d.path) / name, fs::perms::owner_read | fs::perms::owner_exec);
        outcome r = run_exe(d, TOLMARIN_EXE, {"run.cfg"}, how_of(c.fsize, c.fault));
        const auto left = tree(d.path);
        for (const auto& name : c.rodirs)
            fs::permissions(fs::path(d.path) / name, fs::perms::owner_all);
        remove_dir(d);
        EXPECT_TRUE(same_bytes(r.out, c.out));
        EXPECT_TRUE(same_bytes(r.err, c.err));
        EXPECT_EQ(r.status, c.status);
        for (const auto& [name, data] : c.left) {
            auto it = left.find(name);
            if (it == left.end())
                ADD_FAILURE() << "no file " << name;
            else
                EXPECT_TRUE(same_bytes(it->second, data)) << name;
        }
        for (const auto& [name, data] : left)
            if (c.left.count(name) == 0)
                ADD_FAILURE() << "a file that the run may not leave: " << name;
    }
}

// A run started in the directory with stdout and stderr to files beside
// it; the caller waits for it.
pid_t start(const rundir& d, const std::string& cfg, const std::string& tag)
{
    const std::string out = d.path + "." + tag + ".out";
    const pid_t pid = fork();
    if (pid == 0) {
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int n = open("/dev/null", O_RDWR);
        if (o < 0 || n < 0 || chdir(d.path.c_str()) != 0)
            _exit(127);
        dup2(n, 0);
        dup2(o, 1);
        dup2(o, 2);
        execl(TOLMARIN_EXE, TOLMARIN_EXE, cfg.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

int finish(const rundir& d, pid_t pid, const std::string& tag)
{
    int st = 0;
    waitpid(pid, &st, 0);
    fs::remove(d.path + "." + tag + ".out");
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

// A large series: 25,000 points, a repeated time, and a sparse stretch
// whose windows are skipped, so that every file of the run is large.
std::string large_series(std::uint32_t seed, double wide_step = 3.0)
{
    std::string s;
    double t = 0.0;
    for (int i = 0; i < 25000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        if (i != 100)
            t += (i % 5000 < 4000 ? 0.5 : wide_step);
        s += std::to_string(t) + " " + std::to_string(int(seed >> 20) % 1000) + "\n";
    }
    return s;
}

// Killed at random points (a fixed seed) of a run that writes three large
// files over old ones: each name holds the whole old file or the whole new
// one, never a part; the next run removes what the killed ones left.
TEST(Files, KilledRunsLeaveWholeOldOrWholeNewFiles)
{
    const std::map<std::string, std::string> in{{"run.cfg", cfgof("s.txt", "r.plt")},
                                                {"s.txt", large_series(5)}};
    const std::map<std::string, std::string> old{{"r.plt", "old result\r\n"},
                                                 {"Nyq_err.dat", "old\r\n"},
                                                 {"TimeSeries.avg", "old merge\r\n"}};
    // The new files, and how long a whole run takes.
    rundir d = make_dir(in);
    auto t0 = std::chrono::steady_clock::now();
    outcome whole = run_in(d, {"run.cfg"});
    const auto took = std::chrono::steady_clock::now() - t0;
    remove_dir(d);
    // The first windows of each sparse stretch hold too few phases of the
    // period: tolmarin keeps their rows and warns (exit 2).
    ASSERT_EQ(whole.status, 2);
    for (const auto& [name, data] : old)
        ASSERT_GT(whole.files[name].size(), 100000u) << name;
    const long us = std::chrono::duration_cast<std::chrono::microseconds>(took).count();

    std::uint32_t seed = 2027;
    int torn = 0, killed = 0;
    rundir k = make_dir(in);
    for (int i = 0; i < 30; ++i) {
        for (const auto& [name, data] : old)
            std::ofstream(fs::path(k.path) / name, std::ios::binary) << data;
        seed = seed * 1664525u + 1013904223u;
        const long at = long((seed >> 8) % std::uint32_t(us + 1));
        const pid_t pid = start(k, "run.cfg", "kill");
        std::this_thread::sleep_for(std::chrono::microseconds(at));
        kill(pid, SIGKILL);
        killed += finish(k, pid, "kill") == 128 + SIGKILL;
        for (const auto& [name, data] : old) {
            const std::string now = slurp((fs::path(k.path) / name).string());
            if (now != data && now != whole.files[name]) {
                ++torn;
                ADD_FAILURE() << "kill " << i << " after " << at << " us: " << name << " holds "
                              << now.size() << " bytes, neither the old nor the new file";
            }
        }
    }
    // Most kills land inside the run (the rest after its end).
    EXPECT_GT(killed, 5);
    EXPECT_EQ(torn, 0);
    // A run after the kills leaves no temporary file of theirs.
    outcome after = run_in(k, {"run.cfg"});
    remove_dir(k);
    EXPECT_EQ(after.status, whole.status);
    for (const auto& [name, data] : after.files)
        EXPECT_EQ(name.find(".part-"), std::string::npos) << name;
    for (const auto& [name, data] : old)
        EXPECT_TRUE(same_bytes(after.files[name], whole.files[name])) << name;
}

// Two runs in one folder on different series, the second started while
// the first, which takes longer, writes: each result is whole, and the side
// files come from one of the two runs (without the lock, TimeSeries.avg
// came from the second and Nyq_err.dat from the first).
TEST(Files, TwoRunsInOneFolderFollowOneAnother)
{
    const std::string a = large_series(1), b = large_series(2, 3.5);
    const std::string slow = ", filtper = 4, wfac = 200";
    std::map<std::string, std::map<std::string, std::string>> solo;
    // Exit 0, or 2 where a sparse stretch's windows warn of too few phases.
    std::map<std::string, int> status;
    for (const auto& [tag, series, rest] :
         {std::tuple{"a", a, items}, std::tuple{"b", b, slow}}) {
        outcome r = run_prog({"run.cfg"},
                             {{"run.cfg", cfgof("s.txt", "r.plt", rest)}, {"s.txt", series}});
        ASSERT_TRUE(r.status == 0 || r.status == 2) << r.err;
        status[tag] = r.status;
        solo[tag] = {{"Nyq_err.dat", r.files["Nyq_err.dat"]},
                     {"TimeSeries.avg", r.files["TimeSeries.avg"]},
                     {"r.plt", r.files["r.plt"]}};
        ASSERT_NE(solo[tag]["Nyq_err.dat"], "");
    }
    ASSERT_NE(solo["a"]["Nyq_err.dat"], solo["b"]["Nyq_err.dat"]);
    ASSERT_NE(solo["a"]["TimeSeries.avg"], solo["b"]["TimeSeries.avg"]);
    rundir d = make_dir({{"a.cfg", cfgof("a.txt", "a.plt")},
                         {"b.cfg", cfgof("b.txt", "b.plt", slow)},
                         {"a.txt", a},
                         {"b.txt", b}});
    for (int i = 0; i < 3; ++i) {
        const pid_t pb = start(d, "b.cfg", "b");
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const pid_t pa = start(d, "a.cfg", "a");
        EXPECT_EQ(finish(d, pa, "a"), status["a"]);
        EXPECT_EQ(finish(d, pb, "b"), status["b"]);
        const auto left = tree(d.path);
        EXPECT_EQ(left.at("a.plt"), renamed(solo["a"]["r.plt"], "a.txt"));
        EXPECT_EQ(left.at("b.plt"), renamed(solo["b"]["r.plt"], "b.txt"));
        const std::string& nyq = left.at("Nyq_err.dat");
        const std::string& avg = left.at("TimeSeries.avg");
        const bool froma = nyq == solo["a"]["Nyq_err.dat"] && avg == solo["a"]["TimeSeries.avg"];
        const bool fromb = nyq == solo["b"]["Nyq_err.dat"] && avg == solo["b"]["TimeSeries.avg"];
        EXPECT_TRUE(froma || fromb) << "round " << i << ": side files of two runs";
        EXPECT_EQ(left.size(), 8u);
    }
    remove_dir(d);
}

} // namespace
