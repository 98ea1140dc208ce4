// Whole-file input, with a bound on the size read.
#include "io/infile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolmarin {

namespace {

constexpr std::size_t chunk = 1 << 16;

} // namespace

bool open_in(infile& in, const std::string& name, console& con, std::size_t limit)
{
    in.name = name;
    in.data.clear();
    in.err = 0;
    // The system takes a name only up to a NUL byte.
    if (name.find('\0') != std::string::npos) {
        in.err = EINVAL;
        return false;
    }
    // Opened once, and what was opened is what is looked at and read: a
    // named pipe gives its data to one open only.
    int fd;
    do {
        errno = 0;
        fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        in.err = errno;
        return false;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        in.err = errno;
        ::close(fd);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        in.err = EISDIR;
        ::close(fd);
        return false;
    }
    // A regular file tells its size, so the text is allocated once (and one
    // beyond the limit is refused unread); a device or pipe tells none and
    // grows as it is read.
    const auto toolarge = [&] {
        ::close(fd);
        in.data.clear();
        in.data.shrink_to_fit();
        in.err = EFBIG;
        warn(con, iofail_text({name, "cannot read", EFBIG}));
        return false;
    };
    if (S_ISREG(st.st_mode) && st.st_size > 0) {
        if (static_cast<unsigned long long>(st.st_size) > limit)
            return toolarge();
        in.data.reserve(static_cast<std::size_t>(st.st_size));
    }
    char buf[chunk];
    for (;;) {
        errno = 0;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            in.err = errno;
            // A failed close of a file opened for reading loses nothing.
            ::close(fd);
            return false;
        }
        if (in.data.size() + static_cast<std::size_t>(n) > limit)
            return toolarge();
        in.data.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

} // namespace tolmarin
