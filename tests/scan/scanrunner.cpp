// The runner of tolmarin-scan's whole-program tests.
#include "scan/scanrunner.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

outcome run_scan_in(const rundir& d, const std::vector<std::string>& args, const scanrun& how)
{
    const std::string outname = d.path + ".stdout", errname = d.path + ".stderr";
    std::vector<std::string> argv_s{how.exe};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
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
    pid_t pid = fork();
    if (pid == 0) {
        int o = how.fullout ? open("/dev/full", O_WRONLY)
                            : open(outname.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = how.tty ? (setsid(), open(slave.c_str(), O_RDWR))
                        : open(errname.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int n = open("/dev/null", O_RDONLY);
        if (o < 0 || e < 0 || n < 0 || chdir(d.path.c_str()) != 0)
            _exit(127);
        if (how.fsize > 0) {
            struct rlimit r {static_cast<rlim_t>(how.fsize), static_cast<rlim_t>(how.fsize)};
            setrlimit(RLIMIT_FSIZE, &r);
            std::signal(SIGXFSZ, SIG_IGN);
        }
        dup2(n, 0);
        dup2(o, 1);
        dup2(e, 2);
        if (master >= 0)
            close(master);
        execv(argv[0], argv.data());
        _exit(127);
    }
    outcome r;
    if (how.interrupt_ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(how.interrupt_ms));
        kill(pid, SIGINT);
    }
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
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    r.out = slurp(outname);
    if (!how.tty)
        r.err = slurp(errname);
    fs::remove(outname);
    fs::remove(errname);
    for (const auto& e : fs::recursive_directory_iterator(d.path))
        if (e.is_regular_file())
            r.files[fs::relative(e.path(), d.path).string()] = slurp(e.path());
    return r;
}

outcome run_scan_prog(const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& files, const scanrun& how)
{
    rundir d = make_dir(files);
    outcome r = run_scan_in(d, args, how);
    remove_dir(d);
    return r;
}
