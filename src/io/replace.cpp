// Files replaced in one step through a temporary file beside them, the
// identity of names that may not exist yet, and the lock on a folder.
#include "io/replace.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolmarin {

namespace {

// How many links a name may pass through before it counts as a loop, as
// the system counts them.
constexpr int maxlinks = 40;

// The folder of a name and its last component: "a/b" gives "a" and "b",
// "b" gives "." and "b", "/b" gives "/" and "b".
void split(const std::string& p, std::string& folder, std::string& comp)
{
    const std::size_t k = p.rfind('/');
    if (k == std::string::npos) {
        folder = ".";
        comp = p;
        return;
    }
    folder = k == 0 ? "/" : p.substr(0, k);
    comp = p.substr(k + 1);
}

// Follows the symbolic links at p to the name they end at, which need not
// exist. 0, or the system's reason (ELOOP for a loop).
int resolve(const std::string& p, std::string& out)
{
    out = p;
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (lstat(out.c_str(), &st) != 0)
            return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(st.st_mode))
            return 0;
        if (hops == maxlinks)
            return ELOOP;
        std::string to(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = readlink(out.c_str(), to.data(), to.size());
        if (n < 0)
            return errno;
        to.resize(static_cast<std::size_t>(n));
        if (to.empty())
            return ENOENT;
        if (to[0] != '/') {
            std::string folder, comp;
            split(out, folder, comp);
            to = folder + "/" + to;
        }
        out = to;
    }
}

// Six characters for a temporary name, different for every attempt.
std::string suffix(unsigned attempt)
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::uint64_t z = static_cast<std::uint64_t>(ts.tv_nsec) ^
                      (static_cast<std::uint64_t>(ts.tv_sec) << 30) ^
                      (static_cast<std::uint64_t>(getpid()) << 40) ^ (std::uint64_t(attempt) << 20);
    // splitmix64's finaliser spreads every bit of the seed.
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    const char* const digits = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string s(6, 'a');
    for (char& c : s) {
        c = digits[z % 36];
        z /= 36;
    }
    return s;
}

// Of the names made here, and of mkstemp's (the scan's temporary files).
bool tmp_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The process id in a temporary name of comp (COMP.part-PID-XXXXXX), or 0
// when the entry is no such name.
long tmp_writer(const char* entry, const std::string& comp)
{
    const std::string prefix = comp + ".part-";
    const std::string e = entry;
    if (e.compare(0, prefix.size(), prefix) != 0)
        return 0;
    std::size_t i = prefix.size();
    long pid = 0;
    while (i < e.size() && e[i] >= '0' && e[i] <= '9' && pid < 1000000000L)
        pid = pid * 10 + (e[i++] - '0');
    if (i == prefix.size() || i >= e.size() || e[i] != '-' || e.size() - i - 1 != 6)
        return 0;
    for (std::size_t k = i + 1; k < e.size(); ++k)
        if (!tmp_char(e[k]))
            return 0;
    return pid;
}

// Creates the temporary file beside r.target, locked, with the mode given
// (for a new file, what the umask leaves of it). 0 or the system's reason.
int make_tmp(replacement& r, mode_t mode, bool keep_mode)
{
    const std::string base = r.target + ".part-" + std::to_string(getpid()) + "-";
    for (unsigned attempt = 0;; ++attempt) {
        std::string tmp = base + suffix(attempt);
        const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST && attempt < 100)
                continue;
            return errno;
        }
        // The lock tells a later run that this writer still runs.
        flock(fd, LOCK_EX | LOCK_NB);
        if (keep_mode && fchmod(fd, mode) != 0) {
            const int err = errno;
            close(fd);
            unlink(tmp.c_str());
            return err;
        }
        r.fd = fd;
        r.tmp = std::move(tmp);
        return 0;
    }
}

// Opens path in place, as open_out does; the sink bears name, which the
// diagnostics show.
bool open_in_place(replacement& r, sink& s, const std::string& path, const std::string& name)
{
    r.inplace = true;
    r.target = path;
    const bool ok = open_out(s, path);
    s.name = name;
    return ok;
}

// Flushes the folder of a name to disk, so that a rename into it lasts. A
// folder that cannot be opened for it or a file system that does not do it
// is let be. 0 or the system's reason.
int sync_folder(const std::string& name)
{
    std::string folder, comp;
    split(name, folder, comp);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    int err = 0;
    if (fsync(fd) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP)
        err = errno;
    close(fd);
    return err;
}

// A name's identity: the file's device and inode where it exists, else the
// folder's and the last component.
struct placeid {
    bool valid = false;
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    std::string comp;
};

placeid id_of(const std::string& name, bool follow)
{
    placeid id;
    if (name.empty() || name.find('\0') != std::string::npos)
        return id;
    struct stat st;
    if ((follow ? stat(name.c_str(), &st) : lstat(name.c_str(), &st)) == 0) {
        id.valid = id.exists = true;
        id.dev = st.st_dev;
        id.ino = st.st_ino;
        return id;
    }
    std::string p = name;
    if (follow && resolve(name, p) != 0)
        return id;
    std::string folder;
    split(p, folder, id.comp);
    if (id.comp.empty() || id.comp == "." || id.comp == ".." || stat(folder.c_str(), &st) != 0)
        return id;
    id.valid = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    return id;
}

bool same_id(const placeid& a, const placeid& b)
{
    return a.valid && b.valid && a.exists == b.exists && a.dev == b.dev && a.ino == b.ino &&
           a.comp == b.comp;
}

} // namespace

bool open_replacement(replacement& r, sink& s, const std::string& name, links l)
{
    r = replacement{};
    r.name = name;
    r.follow = l == links::follow;
    s = sink{};
    s.to = dest::file;
    s.name = name;
    s.crlf = true;
    errno = 0;
    if (name.find('\0') != std::string::npos) {
        errno = EINVAL;
        return false;
    }
    std::string folder, comp;
    split(name, folder, comp);
    // The system's own answer for names that cannot be a file's.
    if (comp.empty() || comp == "." || comp == "..")
        return open_in_place(r, s, name, name);
    std::string target = name;
    if (r.follow) {
        const int err = resolve(name, target);
        if (err != 0) {
            errno = err;
            return false;
        }
    }
    struct stat st;
    const bool exists = lstat(target.c_str(), &st) == 0;
    if (!exists && errno != ENOENT)
        return false;
    const bool regular = exists && S_ISREG(st.st_mode);
    if (exists && !regular && !S_ISLNK(st.st_mode))
        return open_in_place(r, s, name, name);
    // A file that may not be written is not replaced behind its back.
    if (regular && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        return false;
    // Another user's file in a folder with the sticky bit (/tmp) may be
    // written but not renamed over: in place.
    if (regular && geteuid() != 0 && st.st_uid != geteuid()) {
        std::string tfolder, tcomp;
        split(target, tfolder, tcomp);
        struct stat ds;
        if (stat(tfolder.c_str(), &ds) == 0 && (ds.st_mode & S_ISVTX) != 0 &&
            ds.st_uid != geteuid())
            return open_in_place(r, s, target, name);
    }
    r.target = target;
    remove_stale(target);
    const int err = make_tmp(r, regular ? (st.st_mode & 0777) : 0666, regular);
    if (err != 0) {
        // A writable file in a folder that takes no new file: in place.
        if (regular && (err == EACCES || err == EPERM))
            return open_in_place(r, s, target, name);
        r.target.clear();
        errno = err;
        return false;
    }
    s.f = fdopen(r.fd, "wb");
    if (!s.f) {
        const int e = errno;
        close(r.fd);
        r.fd = -1;
        unlink(r.tmp.c_str());
        r.tmp.clear();
        errno = e;
        return false;
    }
    return true;
}

void open_replacement_or_fail(replacement& r, sink& s, const std::string& name, links l)
{
    if (!open_replacement(r, s, name, l))
        throw iofail{name, "cannot create", errno};
}

void commit_replacement(replacement& r, sink& s)
{
    if (r.inplace) {
        close_out(s);
        return;
    }
    try {
        flush_out(s);
        errno = 0;
        if (std::fflush(s.f) != 0 || std::ferror(s.f) != 0)
            throw iofail{r.name, "cannot write", errno};
        // On disk before it takes the name, so that a crash cannot leave
        // the name on a file that is not all there.
        if (fsync(r.fd) != 0)
            throw iofail{r.name, "cannot write", errno};
        if (std::rename(r.tmp.c_str(), r.target.c_str()) != 0)
            throw iofail{r.name, "cannot create", errno};
    } catch (const iofail&) {
        drop_replacement(r, s);
        throw;
    }
    r.tmp.clear();
    const int err = sync_folder(r.target);
    std::FILE* f = s.f;
    s.f = nullptr;
    r.fd = -1;
    errno = 0;
    if (std::fclose(f) != 0)
        throw iofail{r.name, "cannot close", errno};
    if (err != 0)
        throw iofail{r.name, "cannot flush its folder to disk", err};
}

void drop_replacement(replacement& r, sink& s)
{
    s.buf.clear();
    if (s.f)
        std::fclose(s.f);
    s.f = nullptr;
    r.fd = -1;
    if (!r.tmp.empty()) {
        unlink(r.tmp.c_str());
        r.tmp.clear();
    }
}

void delete_replacement(replacement& r, sink& s)
{
    if (r.inplace) {
        delete_out(s);
        return;
    }
    drop_replacement(r, s);
    struct stat st;
    errno = 0;
    if (lstat(r.target.c_str(), &st) == 0 && unlink(r.target.c_str()) != 0 && errno != ENOENT)
        throw iofail{r.name, "cannot delete", errno};
}

void remove_stale(const std::string& name)
{
    std::string folder, comp;
    split(name, folder, comp);
    DIR* d = opendir(folder.c_str());
    if (!d)
        return;
    while (const dirent* e = readdir(d)) {
        const long pid = tmp_writer(e->d_name, comp);
        // A writer that runs here (or whose process is another user's).
        if (pid <= 0 || pid == getpid() || kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;
        const std::string p = folder + "/" + e->d_name;
        const int fd = open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat a, b;
        // A lock that is held: its writer runs, on another host perhaps.
        const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (!held && fstat(fd, &a) == 0 && S_ISREG(a.st_mode) && lstat(p.c_str(), &b) == 0 &&
            a.st_dev == b.st_dev && a.st_ino == b.st_ino)
            unlink(p.c_str());
        close(fd);
    }
    closedir(d);
}

bool same_place(const std::string& a, const std::string& b)
{
    if (a == b && !a.empty())
        return true;
    const placeid ia[2] = {id_of(a, false), id_of(a, true)};
    const placeid ib[2] = {id_of(b, false), id_of(b, true)};
    for (const placeid& x : ia)
        for (const placeid& y : ib)
            if (same_id(x, y))
                return true;
    return false;
}

int lock_folder(folderlock& l, const std::string& path)
{
    l.fd = -1;
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    while (flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR)
            continue;
        const int err = errno;
        close(fd);
        return err;
    }
    l.fd = fd;
    return 0;
}

void unlock_folder(folderlock& l)
{
    if (l.fd >= 0)
        close(l.fd);
    l.fd = -1;
}

} // namespace tolmarin
