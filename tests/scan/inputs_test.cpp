// Whole runs of tolmarin-scan on inputs that once lost data or hung: an
// output that is the series file itself (by name, link or path), a series
// that is a folder, a named pipe or too long, a run beyond its memory or
// its file size limit, a grid narrower than single precision, decimal
// commas, and the temporary files that killed runs left. Each checks the
// exit status, stderr and every file left, byte for byte.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "scan/scanrunner.h"
#include "support/casename.h"

using namespace tolmarin;

namespace fs = std::filesystem;

namespace {

// 120 points one to two time units apart.
std::string series120(bool commas = false)
{
    std::string s;
    char buf[64];
    double t = 0.0;
    for (int i = 0; i < 120; ++i) {
        t += 1.0 + 0.37 * ((i * 7) % 5) / 4.0;
        if (commas && i % 40 == 7)
            std::snprintf(buf, sizeof buf, "%.3f %d,%d\n", t, (i * 13) % 11, i % 10);
        else
            std::snprintf(buf, sizeof buf, "%.3f %.4f\n", t, ((i * 13) % 11) / 11.0);
        s += buf;
    }
    return s;
}

// What the test does beyond writing the case's files.
enum class extra {
    none,
    symlink,    // map.tsv -> s.txt
    hardlink,   // h.plt, a second name of s.txt
    folder,     // dir/, a folder as the series
    fifo,       // p.txt, a named pipe that a writer fills with series120
    toolong,    // @/big.txt, a sparse file one byte beyond the limit, outside the folder
    stale,      // temporary files of a dead writer (%D), of a live one (%L) and others
    aslimit,    // the run under an address-space limit of 150 MB
    fsize,      // the run under a file size limit of 8 blocks, SIGXFSZ as the system has it
};

// A file's expected content: exactly this text, or "=ref", the bytes that
// the reference run gives: the series ref.data as the regular file
// ref.name in a fresh folder, with the case's arguments or ref.args, where
// "{periods}" stands for the first column of the case's NAME.periods.tsv.
struct refrun {
    const char* name = "s.txt";
    std::string data;
    std::vector<std::string> args{};
};

struct inputcase {
    const char* name;
    std::map<std::string, std::string> in;
    std::vector<std::string> args;
    extra how;
    int status;
    std::string err;  // '*' matches any run of characters
    std::map<std::string, std::string> after;  // every file left
    refrun ref{};
};

const std::string S = series120();
const std::string C = series120(true);

// C as the reader takes it: each comma ends its line's pair.
std::string cut_commas(const std::string& s)
{
    std::string r;
    bool skip = false;
    for (char c : s) {
        if (c == '\n')
            skip = false;
        else if (c == ',')
            skip = true;
        if (!skip)
            r += c;
    }
    return r;
}
const std::string refused = "tolmarin-scan: the output ";
const std::vector<std::string> grid{"--periods", "5:30", "--count", "4"};

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const inputcase inputcases[] = {
    {"the default table name is the series", {{"data.tsv", S}}, with({"data.tsv"}, grid),
     extra::none, 1, refused + "data.tsv is the series file data.tsv: name the results with -o NAME\n",
     {{"data.tsv", S}}},
    {"the default plot script name is the series", {{"x.plt", S}}, with({"x.plt"}, grid),
     extra::none, 1, refused + "x.plt is the series file x.plt: name the results with -o NAME\n",
     {{"x.plt", S}}},
    {"-o makes the periods table the series", {{"d3.periods.tsv", S}},
     with({"d3.periods.tsv", "-o", "d3"}, grid), extra::none, 1,
     refused + "d3.periods.tsv is the series file d3.periods.tsv: name the results with -o NAME\n",
     {{"d3.periods.tsv", S}}},
    {"the series by another path", {{"s.tsv", S}}, with({"./s.tsv", "-o", "s"}, grid),
     extra::none, 1, refused + "s.tsv is the series file ./s.tsv: name the results with -o NAME\n",
     {{"s.tsv", S}}},
    {"the table a symbolic link to the series", {{"s.txt", S}}, with({"s.txt", "-o", "map"}, grid),
     extra::symlink, 1, refused + "map.tsv is the series file s.txt: name the results with -o NAME\n",
     {{"s.txt", S}}},  // and the link as it was
    {"the plot script a second name of the series", {{"s.txt", S}},
     with({"s.txt", "-o", "h"}, grid), extra::hardlink, 1,
     refused + "h.plt is the series file s.txt: name the results with -o NAME\n",
     {{"s.txt", S}, {"h.plt", S}}},
    {"the series a folder", {}, with({"dir"}, grid), extra::folder, 1,
     "tolmarin-scan: cannot read the series file 'dir': it is a folder\n", {}},
    {"the series a named pipe, opened once", {}, with({"p.txt"}, grid), extra::fifo, 0, "",
     {{"p.tsv", "=ref"}, {"p.periods.tsv", "=ref"}, {"p.plt", "=ref"}}, {"p.txt", S}},
    {"the series longer than the limit", {}, with({"@/big.txt"}, grid), extra::toolong, 1,
     "tolmarin-scan: @/big.txt: cannot read: File too large\n\n\n Error - Can't open @/big.txt\n",
     {}},
    {"the significance beyond the address-space limit", {{"s.txt", S}},
     with({"s.txt", "--surrogates", "100000", "--threads", "4"}, grid), extra::aslimit, 1,
     "tolmarin-scan: the significance needs about 294 MB of memory (100000 surrogates of 120"
     " points), more than the * MB this process may have (the smaller of what its"
     " address-space limit leaves and the machine's memory): use fewer surrogates\n",
     {{"s.txt", S}}},
    {"the file size limit ends the run by its signal and leaves the old files",
     {{"s.txt", S}, {"s.tsv", "old table\n"}, {"s.plt", "old plot\n"}}, with({"s.txt"}, grid),
     extra::fsize, 128 + SIGXFSZ, "",
     {{"s.txt", S}, {"s.tsv", "old table\n"}, {"s.plt", "old plot\n"}}},
    {"a count beyond what single precision holds", {{"s.txt", S}},
     {"s.txt", "--periods", "10:10.0001", "--count", "1000", "--max-gap", "inf"}, extra::none, 2,
     "tolmarin-scan: warning: the grid holds 106 distinct periods, not the 1000 asked for"
     " (--count): single precision holds no more from 10 to 10.0001\n",
     {{"s.txt", S}, {"s.tsv", "=ref"}, {"s.periods.tsv", "lines:107"}, {"s.plt", "=ref"}},
     {"s.txt", S, {"s.txt", "--periods", "{periods}", "--max-gap", "inf"}}},
    {"decimal commas", {{"s.txt", C}}, with({"s.txt"}, grid), extra::none, 2,
     "tolmarin-scan: warning: s.txt: line 8 \"9.480 3,7\" holds a comma between two digits,"
     " which the reader takes for a separator, not a decimal comma (1,5 reads as 1 and 5): write"
     " decimals with a point; 2 more lines like it\n",
     {{"s.txt", C}, {"s.tsv", "=ref"}, {"s.periods.tsv", "=ref"}, {"s.plt", "=ref"}},
     {"s.txt", cut_commas(C)}},
    {"the temporary files of a dead writer go, the others stay",
     {{"s.txt", S},
      {"s.tsv.part-%D-abcdef", "dead\n"},
      {"s.plt.part-%D-ghijkl", "dead\n"},
      {"s.periods.tsv.part-%D-mnopqr", "dead\n"},
      {"s.tsv.part-%L-stuvwx", "live\n"},
      {"s.tsv.part-yzabcd", "no writer named\n"},
      {"t.tsv.part-%D-efghij", "another name\n"}},
     with({"s.txt"}, grid), extra::stale, 0, "",
     {{"s.txt", S},
      {"s.tsv", "=ref"},
      {"s.periods.tsv", "=ref"},
      {"s.plt", "=ref"},
      {"s.tsv.part-%L-stuvwx", "live\n"},
      {"s.tsv.part-yzabcd", "no writer named\n"},
      {"t.tsv.part-%D-efghij", "another name\n"}},
     {"s.txt", S}},
};

bool glob_match(const std::string& text, const std::string& pat)
{
    const std::size_t star = pat.find('*');
    if (star == std::string::npos)
        return text == pat;
    const std::string head = pat.substr(0, star), tail = pat.substr(star + 1);
    return text.size() >= head.size() + tail.size() && text.compare(0, head.size(), head) == 0 &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string replaced(std::string s, const std::string& what, const std::string& by)
{
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + by.size()))
        s.replace(at, what.size(), by);
    return s;
}

// The process id of a process that has ended.
std::string dead_pid()
{
    const pid_t p = fork();
    if (p == 0)
        _exit(0);
    waitpid(p, nullptr, 0);
    return std::to_string(p);
}

// Fills the named pipe once a reader has opened it, giving up after ten
// seconds (a run that never opens it fails the test instead of hanging it).
void fill_pipe(const std::string& path, const std::string& data)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int fd = -1;
    while ((fd = open(path.c_str(), O_WRONLY | O_NONBLOCK)) < 0 &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (fd < 0)
        return;
    fcntl(fd, F_SETFL, 0);
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n <= 0)
            break;
        done += std::size_t(n);
    }
    close(fd);
}

// The reference run's files; periods, the first column of the table that
// the case's run left, stands in for "{periods}".
std::map<std::string, std::string> reference(const refrun& ref,
                                             const std::vector<std::string>& args,
                                             const std::string& periods)
{
    std::string list;
    for (const std::string& line : lines_of(periods))
        if (!line.empty() && line.rfind("period\t", 0) != 0)
            list += (list.empty() ? "" : ",") + line.substr(0, line.find('\t'));
    std::vector<std::string> a;
    for (const std::string& x : ref.args.empty() ? args : ref.args)
        a.push_back(x == "{periods}" ? list : x);
    outcome r = run_scan_prog(a, {{ref.name, ref.data}});
    EXPECT_TRUE(r.status == 0 || r.status == 2) << r.err;
    return r.files;
}

std::size_t count_lines(const std::string& s)
{
    std::size_t n = 0;
    for (char c : s)
        n += c == '\n';
    return n;
}

class ScanInputs : public ::testing::TestWithParam<inputcase> {};

TEST_P(ScanInputs, RefusedOrReadAndEveryFileAsItShouldBe)
{
    const inputcase& c = GetParam();
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    if (c.how == extra::aslimit)
        GTEST_SKIP() << "a sanitizer's shadow memory does not fit an address-space limit";
#endif
    const std::string dead = dead_pid(), live = std::to_string(getpid());
    const auto names = [&](const std::string& s) {
        return replaced(replaced(s, "%D", dead), "%L", live);
    };
    std::map<std::string, std::string> in;
    for (const auto& [name, data] : c.in)
        in[names(name)] = data;
    rundir d = make_dir(in);
    const fs::path dir(d.path);
    std::string side;  // a folder beside the run's, for a file it must not read back
    if (c.how == extra::symlink)
        fs::create_symlink("s.txt", dir / "map.tsv");
    if (c.how == extra::hardlink)
        fs::create_hard_link(dir / "s.txt", dir / "h.plt");
    if (c.how == extra::folder)
        fs::create_directory(dir / "dir");
    if (c.how == extra::fifo) {
        ASSERT_EQ(mkfifo((dir / "p.txt").c_str(), 0644), 0);
    }
    if (c.how == extra::toolong) {
        side = make_dir({{"big.txt", ""}}).path;
        fs::resize_file(fs::path(side) / "big.txt", (std::uintmax_t(1) << 30) + 1);
    }
    std::vector<std::string> args;
    for (const std::string& a : c.args)
        args.push_back(replaced(a, "@", side));
    outcome r;
    if (c.how == extra::aslimit || c.how == extra::fsize) {
        const std::string limit = c.how == extra::aslimit ? "ulimit -v 150000" : "ulimit -f 8";
        std::vector<std::string> sh{"-c", limit + " && exec \"$0\" \"$@\"", TOLMARIN_SCAN_EXE};
        sh.insert(sh.end(), args.begin(), args.end());
        r = run_exe(d, "/bin/sh", sh);
    } else if (c.how == extra::fifo) {
        std::thread writer(fill_pipe, (dir / "p.txt").string(), S);
        r = run_scan_in(d, args);
        writer.join();
    } else {
        r = run_scan_in(d, args);
    }
    if (c.how == extra::symlink) {
        // The runner shows a link's file under the target's name.
        EXPECT_TRUE(fs::is_symlink(dir / "map.tsv"));
        EXPECT_EQ(fs::read_symlink(dir / "map.tsv"), "s.txt");
    }
    remove_dir(d);
    if (!side.empty())
        remove_dir({side});

    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(glob_match(r.err, replaced(c.err, "@", side))) << r.err;
    std::map<std::string, std::string> ref;
    for (const auto& [name, want] : c.after)
        if (want == "=ref" && ref.empty())
            ref = reference(c.ref, args,
                            r.files.count("s.periods.tsv") ? r.files.at("s.periods.tsv") : "");
    for (const auto& [pattern, want] : c.after) {
        const std::string name = names(pattern);
        auto it = r.files.find(name);
        if (it == r.files.end()) {
            ADD_FAILURE() << "no file " << name;
            continue;
        }
        if (want == "=ref")
            EXPECT_TRUE(same_bytes(it->second, ref[name])) << name;
        else if (want.rfind("lines:", 0) == 0)
            EXPECT_TRUE(glob_match(std::to_string(count_lines(it->second)), want.substr(6)) &&
                        count_lines(it->second) > 1)
                << name << " has " << count_lines(it->second) << " lines";
        else
            EXPECT_TRUE(same_bytes(it->second, want)) << name;
        r.files.erase(it);
    }
    for (const auto& [name, data] : r.files)
        ADD_FAILURE() << "a file no run may leave: " << name;
}

INSTANTIATE_TEST_SUITE_P(Table, ScanInputs, ::testing::ValuesIn(inputcases),
                         casename<inputcase>);

} // namespace
