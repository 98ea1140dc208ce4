// The end-to-end runner: fork, chdir into a fresh directory, exec the built
// program with stdout and stderr sent to files, then read everything back.
#include "e2e/runner.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

std::string hexaround(const std::string& s, std::size_t at)
{
    std::size_t b = at >= 8 ? at - 8 : 0;
    std::string r;
    char buf[8];
    for (std::size_t i = b; i < s.size() && i < at + 8; ++i) {
        std::snprintf(buf, sizeof buf, i == at ? "[%02x]" : " %02x",
                      static_cast<unsigned char>(s[i]));
        r += buf;
    }
    return r;
}

} // namespace

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

rundir make_dir(const std::map<std::string, std::string>& files)
{
    rundir d{fresh_dir("e2e")};
    for (const auto& [name, data] : files) {
        fs::path f = fs::path(d.path) / name;
        fs::create_directories(f.parent_path());
        std::ofstream o(f, std::ios::binary);
        o << data;
    }
    return d;
}

outcome run_in(const rundir& d, const std::vector<std::string>& args)
{
    std::string outname = d.path + ".stdout", errname = d.path + ".stderr";
    std::vector<std::string> argv_s{TOLMARIN_EXE};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_s)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        int o = open(outname.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open(errname.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int n = open("/dev/null", O_RDONLY);
        if (o < 0 || e < 0 || n < 0 || chdir(d.path.c_str()) != 0)
            _exit(127);
        dup2(n, 0);
        dup2(o, 1);
        dup2(e, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    outcome r;
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    r.out = slurp(outname);
    r.err = slurp(errname);
    fs::remove(outname);
    fs::remove(errname);
    for (const auto& e : fs::recursive_directory_iterator(d.path))
        if (e.is_regular_file())
            r.files[fs::relative(e.path(), d.path).string()] = slurp(e.path());
    return r;
}

void remove_dir(const rundir& d)
{
    std::error_code ec;
    fs::permissions(d.path, fs::perms::owner_all, fs::perm_options::add, ec);
    drop_dir(d.path);
}

outcome run_prog(const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& files)
{
    rundir d = make_dir(files);
    outcome r = run_in(d, args);
    remove_dir(d);
    return r;
}

::testing::AssertionResult same_bytes(const std::string& actual, const std::string& expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    std::size_t i = 0;
    while (i < actual.size() && i < expected.size() && actual[i] == expected[i])
        ++i;
    return ::testing::AssertionFailure()
           << "first difference at byte " << i << " (actual " << actual.size()
           << " bytes, expected " << expected.size() << ")\n  actual:  "
           << hexaround(actual, i) << "\n  expected:" << hexaround(expected, i)
           << "\n  actual text:\n" << actual << "\n  expected text:\n" << expected;
}

std::map<std::string, std::string> written(const outcome& r,
                                           const std::map<std::string, std::string>& inputs)
{
    std::map<std::string, std::string> w;
    for (const auto& [name, data] : r.files) {
        auto it = inputs.find(name);
        if (it == inputs.end() || it->second != data)
            w[name] = data;
    }
    return w;
}

std::string crlf(const std::vector<std::string>& lines)
{
    std::string s;
    for (const auto& l : lines)
        s += l + "\r\n";
    return s;
}

std::string lf(const std::vector<std::string>& lines)
{
    std::string s;
    for (const auto& l : lines)
        s += l + "\n";
    return s;
}
