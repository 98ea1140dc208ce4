// A library that the file tests preload into tolmarin (LD_PRELOAD) to make
// one system call fail: TOLMARIN_FAULT = "CALL:ERRNO" or "CALL:ERRNO:TEXT",
// where CALL is fsync, rename or flock and TEXT, when given, must appear in
// the name of the file (for rename, either name) for the call to fail.
// Every other call goes through to the C library. Faults that need root or
// a special file system (a disk that fails to sync, a file system without
// locks) are made this way.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dlfcn.h>
#include <unistd.h>

namespace {

// True when the fault names this call and, if it names a text, the text is
// in one of the names.
bool fails(const char* call, const std::string& a, const std::string& b, int& err)
{
    const char* f = std::getenv("TOLMARIN_FAULT");
    if (!f)
        return false;
    const std::string rule = f;
    const std::size_t c1 = rule.find(':');
    if (c1 == std::string::npos || rule.compare(0, c1, call) != 0)
        return false;
    const std::size_t c2 = rule.find(':', c1 + 1);
    err = std::atoi(rule.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1).c_str());
    if (c2 == std::string::npos)
        return true;
    const std::string text = rule.substr(c2 + 1);
    return a.find(text) != std::string::npos || b.find(text) != std::string::npos;
}

std::string fd_name(int fd)
{
    char link[64], buf[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, buf, sizeof buf);
    return n > 0 ? std::string(buf, std::size_t(n)) : std::string();
}

template <class F>
F next(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

int fsync(int fd)
{
    int err = 0;
    if (fails("fsync", fd_name(fd), "", err)) {
        errno = err;
        return -1;
    }
    return next<int (*)(int)>("fsync")(fd);
}

int rename(const char* a, const char* b)
{
    int err = 0;
    if (fails("rename", a, b, err)) {
        errno = err;
        return -1;
    }
    return next<int (*)(const char*, const char*)>("rename")(a, b);
}

int flock(int fd, int op)
{
    int err = 0;
    if (fails("flock", fd_name(fd), "", err)) {
        errno = err;
        return -1;
    }
    return next<int (*)(int, int)>("flock")(fd, op);
}

} // extern "C"
