// Checked, buffered file and console output, whole-file input, diagnostics
// and the run's ends. Every failure names the file and the system's reason.
#include "output/io.h"

#include <cerrno>
#include <cstring>

namespace {

// Lines are handed to the system in pieces of at least this size.
constexpr std::size_t chunk = 1 << 16;

// The longest file read: far beyond a series of 25,000 pairs even with long
// notes on its lines, and small enough that a device that never ends (such
// as /dev/zero) is refused before it fills the memory.
constexpr std::size_t maxread = std::size_t(64) << 20;
static_assert(maxread % chunk == 0);

// The system takes a name only up to a NUL byte, so a name holding one would
// open or create a file of another, shorter name.
bool cut_name(const std::string& name)
{
    return name.find('\0') != std::string::npos;
}

void write_buf(sink& s)
{
    if (s.buf.empty())
        return;
    errno = 0;
    std::size_t n = std::fwrite(s.buf.data(), 1, s.buf.size(), s.f);
    if (n != s.buf.size() || std::fflush(s.f) != 0) {
        int err = errno;
        s.buf.clear();
        fail_io(s.name, "cannot write", err);
    }
    s.buf.clear();
}

void put_err(std::string_view line)
{
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

} // namespace

void open_console(con& k)
{
    k.out.f = stdout;
    k.out.name = "standard output";
    k.out.crlf = false;
    k.out.buf.clear();
    k.nwarn = 0;
}

bool open_out(sink& s, const std::string& name)
{
    s.name = name;
    s.buf.clear();
    s.crlf = true;
    errno = 0;
    s.f = nullptr;
    if (cut_name(name)) {
        errno = EINVAL;
        return false;
    }
    s.f = std::fopen(name.c_str(), "wb");
    return s.f != nullptr;
}

void open_side(sink& s, const std::string& name)
{
    if (!open_out(s, name))
        fail_io(name, "cannot create", errno);
}

void put_line(sink& s, std::string_view line)
{
    s.buf.append(line);
    if (s.crlf)
        s.buf.push_back('\r');
    s.buf.push_back('\n');
    if (s.buf.size() >= chunk)
        write_buf(s);
}

void flush_out(sink& s)
{
    write_buf(s);
}

void close_out(sink& s)
{
    write_buf(s);
    std::FILE* f = s.f;
    s.f = nullptr;
    errno = 0;
    if (std::fclose(f) != 0)
        fail_io(s.name, "cannot close", errno);
}

void delete_out(sink& s)
{
    close_out(s);
    errno = 0;
    if (std::remove(s.name.c_str()) != 0)
        fail_io(s.name, "cannot delete", errno);
}

bool open_in(infile& in, const std::string& name)
{
    in.name = name;
    in.data.clear();
    if (cut_name(name))
        return false;
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (!f)
        return false;
    char buf[chunk];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        if (in.data.size() + n > maxread) {
            std::fclose(f);
            in.data.clear();
            in.data.shrink_to_fit();
            // The caller's can't-open message alone would hide why.
            put_err("tolmarin: " + name + ": cannot read: " + std::strerror(EFBIG));
            return false;
        }
        in.data.append(buf, n);
    }
    bool bad = std::ferror(f) != 0;
    // A failed close of a file opened for reading loses nothing.
    std::fclose(f);
    return !bad;
}

void warn(con& k, std::string_view line)
{
    write_buf(k.out);
    put_err(line);
    ++k.nwarn;
}

void fail_io(const std::string& name, std::string_view what, int err)
{
    std::string line = "tolmarin: " + name + ": " + std::string(what);
    if (err != 0)
        line += std::string(": ") + std::strerror(err);
    put_err(line);
    throw runend{1};
}

void error_end(con& k)
{
    write_buf(k.out);
    put_err(" ");
    throw runend{1};
}

void halt_end(con& k)
{
    write_buf(k.out);
    throw runend{1};
}

int done_status(const con& k)
{
    return k.nwarn > 0 ? 2 : 0;
}
