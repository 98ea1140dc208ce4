// The end-to-end runner: fork, chdir into a fresh directory, exec the built
// program with stdout and stderr sent to files (or stderr to a terminal, or
// under a file-size limit, or stopped by SIGINT), then read everything back.
#include "e2e/runner.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/tempdir.h"

namespace tolmarin {

namespace fs = std::filesystem;

namespace {

// Shows up to sixteen bytes of s, eight before position at and eight from it on, with the byte at
// that position in brackets. For at = 20 these are bytes 12 to 27; for at = 3 the window starts at
// 0. When at equals s.size() no byte is bracketed, which marks a string that ended early.
std::string hexaround(const std::string& s, std::size_t at)
{
    std::size_t b = at >= 8 ? at - 8 : 0;
    std::string r;
    char buf[8];
    for (std::size_t i = b; i < s.size() && i < at + 8; ++i) {
        // Without the cast a byte above 7f could be sign-extended and print as eight digits, more
        // than buf holds.
        std::snprintf(buf, sizeof buf, i == at ? "[%02x]" : " %02x",
                      static_cast<unsigned char>(s[i]));
        r += buf;
    }
    return r;
}

} // namespace

// The caller owns the directory and gives it back with remove_dir. Each stream closes at the end
// of its loop pass, so the data is written out before a run starts.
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

outcome run_exe(const rundir& d, const std::string& exe, const std::vector<std::string>& args,
                const runhow& how)
{
    // These two lie beside the directory, not in it, so the walk that fills r.files does not meet
    // them.
    const std::string outname = d.path + ".stdout", errname = d.path + ".stderr";
    std::vector<std::string> argv_s{exe};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of argv_s, which must not grow or change from here until the
    // exec.
    for (auto& a : argv_s)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int master = -1;
    std::string slave;
    if (how.tty) {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            throw std::runtime_error("no pseudo-terminal");
        slave = ptsname(master);
    }
    // The child's environment, made before the fork: the parent's, with
    // how.env's variables in place of any of the same name.
    std::vector<std::string> envtext;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        if (how.env.count(v.substr(0, v.find('='))) == 0)
            envtext.push_back(v);
    }
    for (const auto& [k, v] : how.env)
        envtext.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (std::string& v : envtext)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int o = how.fullout ? open("/dev/full", O_WRONLY)
                            : open(outname.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // setsid comes first, so that the child has left the parent's terminal session before it
        // opens the slave side.
        int e = how.tty ? (setsid(), open(slave.c_str(), O_RDWR))
                        : open(errname.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int n = open("/dev/null", O_RDONLY);
        // The files are opened before chdir, so a relative d.path still means the same place.
        // _exit skips the exit handlers and stdio buffers copied from the test process; the run
        // then shows status 127.
        if (o < 0 || e < 0 || n < 0 || chdir(d.path.c_str()) != 0)
            _exit(127);
        if (how.fsize > 0) {
            struct rlimit r {static_cast<rlim_t>(how.fsize), static_cast<rlim_t>(how.fsize)};
            setrlimit(RLIMIT_FSIZE, &r);
            // An ignored signal stays ignored across exec, so a write past the limit fails with
            // EFBIG instead of killing the program. The limit also covers stdout and stderr when
            // they are files.
            std::signal(SIGXFSZ, SIG_IGN);
        }
        dup2(n, 0);
        dup2(o, 1);
        dup2(e, 2);
        if (master >= 0)
            close(master);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    outcome r;
    if (how.interrupt_ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(how.interrupt_ms));
        // A child that has already ended keeps its pid until waitpid below, so a late signal
        // cannot reach another process.
        kill(pid, SIGINT);
    }
    // The terminal is drained before waitpid: a child blocked on a full terminal buffer would
    // never exit.
    if (master >= 0) {
        // Until the terminal's last writer is gone (EIO).
        char buf[4096];
        for (;;) {
            const ssize_t k = read(master, buf, sizeof buf);
            if (k > 0)
                r.err.append(buf, std::size_t(k));
            else if (k < 0 && errno == EINTR)
                continue;
            else
                break;
        }
        close(master);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    // Death by a signal is reported as a shell does: SIGINT, number 2, gives 130.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    // With stdout on /dev/full there is no file of it: nothing reached it.
    if (!how.fullout)
        r.out = slurp(outname);
    if (!how.tty)
        r.err = slurp(errname);
    // With how.fullout or how.tty one of these was never created; removing an absent file is no
    // error.
    fs::remove(outname);
    fs::remove(errname);
    // A file the test made unreadable is read back as it stands: the run
    // is over, and its files are the test's own.
    for (const auto& e : fs::recursive_directory_iterator(d.path)) {
        if (!e.is_regular_file())
            continue;
        std::error_code ec;
        fs::permissions(e.path(), fs::perms::owner_read, fs::perm_options::add, ec);
        // Keys are relative paths such as d/s.txt, the form make_dir takes, so written can match
        // them with the inputs.
        r.files[fs::relative(e.path(), d.path).string()] = slurp(e.path());
    }
    return r;
}

outcome run_in(const rundir& d, const std::vector<std::string>& args)
{
    return run_exe(d, TOLMARIN_EXE, args);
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
    // run_in has read every file into r before the directory goes.
    outcome r = run_in(d, args);
    remove_dir(d);
    return r;
}

::testing::AssertionResult same_bytes(const std::string& actual, const std::string& expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    // If one string is the start of the other, i ends at the shorter length. For "a\n" against
    // "a\r\n" it stops at 1, and the dumps read 61[0a] and 61[0d] 0a.
    std::size_t i = 0;
    while (i < actual.size() && i < expected.size() && actual[i] == expected[i])
        ++i;
    return ::testing::AssertionFailure()
           << "first difference at byte " << i << " (actual " << actual.size()
           << " bytes, expected " << expected.size() << ")\n  actual:  "
           << hexaround(actual, i) << "\n  expected:" << hexaround(expected, i)
           << "\n  actual text:\n" << actual << "\n  expected text:\n" << expected;
}

// An input that the run changed is kept, with its new content; one that the run deleted does not
// show here.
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

// "a\n\nb" gives a, an empty line and b, while "a\n" gives only a. The text end must not be empty,
// or b would never advance.
std::vector<std::string> lines_of(const std::string& s, const std::string& end)
{
    std::vector<std::string> v;
    std::size_t b = 0, e;
    while ((e = s.find(end, b)) != std::string::npos) {
        v.push_back(s.substr(b, e - b));
        b = e + end.size();
    }
    if (b < s.size())
        v.push_back(s.substr(b));
    return v;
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

} // namespace tolmarin
