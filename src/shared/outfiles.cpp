// The scan's result files: temporary files beside the results, checked to
// the last write and flushed to disk, then renamed as a pair.
#include "shared/outfiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolmarin {

namespace {

// Swaps the two names in one step (both must exist): false, with errno,
// when the system cannot.
bool exchange(const std::string& a, const std::string& b)
{
    errno = 0;
    return renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

void forget(tmpout& o, tmpnames& tn)
{
    tn.set[o.slot] = 0;
    o.tmp.clear();
}

} // namespace

void open_tmp(tmpout& o, tmpnames& tn, const std::string& name, int slot, mode_t mode)
{
    o.name = name;
    o.slot = slot;
    // The writer's process id in the name: a later run removes the files
    // of writers that no longer run (remove_stale, io/replace.h).
    std::string tmpl = name + ".part-" + std::to_string(getpid()) + "-XXXXXX";
    if (tmpl.size() >= sizeof tn.name[0])
        throw iofail{name, "cannot create: the name is too long", 0};
    errno = 0;
    const int fd = mkstemp(tmpl.data());
    if (fd < 0)
        throw iofail{name, "cannot create", errno};
    o.tmp = tmpl;
    std::strcpy(tn.name[slot], o.tmp.c_str());
    tn.set[slot] = 1;
    // mkstemp makes the file private; the results get what the umask gives.
    errno = 0;
    if (fchmod(fd, mode) != 0) {
        const int err = errno;
        close(fd);
        throw iofail{name, "cannot set the permissions", err};
    }
    errno = 0;
    std::FILE* f = fdopen(fd, "wb");
    if (!f) {
        const int err = errno;
        close(fd);
        throw iofail{name, "cannot create", err};
    }
    o.s = stream_sink(f, name);
}

void finish_tmp(tmpout& o)
{
    flush_out(o.s);
    std::FILE* f = o.s.f;
    o.s.f = nullptr;
    errno = 0;
    bool bad = std::ferror(f) != 0 || std::fflush(f) != 0;
    // On disk before the rename, so that a crash cannot leave the result's
    // name on a file that is not all there.
    if (!bad && fsync(fileno(f)) != 0)
        bad = true;
    const int err = errno;
    if (std::fclose(f) != 0 || bad)
        throw iofail{o.name, "cannot write", bad ? err : errno};
}

namespace {

// How a file beside the table took its name: exchanged with the old one,
// which then holds the temporary name (a signal from now on removes it,
// which leaves the new file beside the old table for the moment the
// table's rename takes); renamed where there was none; or, where names
// cannot be exchanged, put over the old one outright.
enum class how { exchanged, fresh, replaced };

how take_name(tmpout& o, tmpnames& tn)
{
    if (exchange(o.tmp, o.name))
        return how::exchanged;
    // ENOENT: no old file. EINVAL, ENOSYS: a file system or a kernel that
    // cannot exchange names.
    if (errno != ENOENT && errno != EINVAL && errno != ENOSYS)
        throw iofail{o.name, "cannot create", errno};
    const how h = errno == ENOENT ? how::fresh : how::replaced;
    errno = 0;
    if (std::rename(o.tmp.c_str(), o.name.c_str()) != 0)
        throw iofail{o.name, "cannot create", errno};
    forget(o, tn);
    return h;
}

// Undoes take_name; false when the old file could not be put back (what is
// left is then added to left).
bool give_back(tmpout& o, how h, tmpnames& tn, std::string& left)
{
    if (h == how::exchanged) {
        // The old file back under its name, the new one under the
        // temporary name, which drop_tmp removes.
        if (exchange(o.tmp, o.name))
            return true;
        left += ", the new " + o.name + " beside the old table, and the old " + o.name +
                " kept as " + o.tmp;
        forget(o, tn);
        return false;
    }
    if (h == how::fresh && std::remove(o.name.c_str()) == 0)
        return true;
    left += ", the new " + o.name + " beside the old table";
    return false;
}

} // namespace

void commit_files(tmpout& tsv, std::initializer_list<tmpout*> beside, tmpnames& tn)
{
    std::vector<std::pair<tmpout*, how>> done;
    const auto undo = [&](const std::string& failed, int err) {
        std::string left;
        bool whole = true;
        for (auto it = done.rbegin(); it != done.rend(); ++it)
            whole = give_back(*it->first, it->second, tn, left) && whole;
        // "a.tsv and a.plt", "a.tsv, a.periods.tsv and a.plt".
        std::string names = tsv.name;
        std::size_t i = 0;
        for (tmpout* o : beside)
            names += (++i == beside.size() ? " and " : ", ") + o->name;
        throw iofail{failed,
                     "cannot create (" +
                         (whole ? names + " are left as they were" : "left:" + left.substr(1)) +
                         ")",
                     err};
    };
    for (tmpout* o : beside) {
        try {
            done.emplace_back(o, take_name(*o, tn));
        } catch (const iofail& e) {
            undo(e.name, e.err);
        }
    }
    errno = 0;
    if (std::rename(tsv.tmp.c_str(), tsv.name.c_str()) != 0)
        undo(tsv.name, errno);
    forget(tsv, tn);
    for (auto& [o, h] : done) {
        if (h == how::exchanged) {
            // The old file, now under the temporary name, goes; should that
            // fail, it stays there beside complete results.
            std::remove(o->tmp.c_str());
            forget(*o, tn);
        }
    }
}

void drop_tmp(tmpout& o, tmpnames& tn)
{
    if (o.s.f)
        std::fclose(o.s.f);
    o.s.f = nullptr;
    if (!o.tmp.empty()) {
        tn.set[o.slot] = 0;
        std::remove(o.tmp.c_str());
        o.tmp.clear();
    }
}

} // namespace tolmarin
