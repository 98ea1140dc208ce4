// Checked, buffered output to files, streams and memory. Every failure
// names the file and the system's reason, and is thrown, never ignored.
#include "io/sink.h"

#include <cerrno>
#include <cstring>

namespace tolmarin {

namespace {

// Hands text to the file of s and flushes it; what s.buf holds is dropped
// when the write fails.
void write_text(sink& s, std::string_view text)
{
    // A short write may leave errno alone; zeroed here, it then gives err 0 and iofail_text adds
    // no reason.
    errno = 0;
    std::size_t n = std::fwrite(text.data(), 1, text.size(), s.f);
    if (n != text.size() || std::fflush(s.f) != 0) {
        int err = errno;
        // With buf emptied, a later flush_out or close_out finds nothing to write and does not try
        // the lost text again.
        s.buf.clear();
        throw iofail{s.name, "cannot write", err};
    }
}

void write_buf(sink& s)
{
    if (s.to == dest::memory)
        return;
    if (s.to == dest::discard || s.buf.empty()) {
        s.buf.clear();
        return;
    }
    write_text(s, s.buf);
    s.buf.clear();
}

} // namespace

std::string iofail_text(const iofail& e)
{
    std::string line = e.name + ": " + e.what;
    if (e.err != 0)
        line += std::string(": ") + std::strerror(e.err);
    return line;
}

sink memory_sink(std::string name, bool crlf)
{
    sink s;
    s.to = dest::memory;
    s.name = std::move(name);
    s.crlf = crlf;
    return s;
}

sink discard_sink(std::string name)
{
    sink s;
    s.to = dest::discard;
    s.name = std::move(name);
    return s;
}

sink stream_sink(std::FILE* f, std::string name)
{
    sink s;
    s.to = dest::file;
    s.f = f;
    s.name = std::move(name);
    s.crlf = false;
    return s;
}

bool open_out(sink& s, const std::string& name)
{
    s.to = dest::file;
    s.name = name;
    s.buf.clear();
    s.crlf = true;
    errno = 0;
    s.f = nullptr;
    if (name.find('\0') != std::string::npos) {
        // No system call sets errno on this path, yet open_side copies it into the iofail.
        errno = EINVAL;
        return false;
    }
    s.f = std::fopen(name.c_str(), "wb");
    return s.f != nullptr;
}

void open_side(sink& s, const std::string& name)
{
    if (!open_out(s, name))
        throw iofail{name, "cannot create", errno};
}

void put_line(sink& s, std::string_view line)
{
    if (s.to == dest::discard)
        return;
    s.buf.append(line);
    end_line(s);
}

void end_line(sink& s)
{
    if (s.to == dest::discard) {
        // The caller may have appended to s.buf directly, so it is emptied at each line end or it
        // would keep growing.
        s.buf.clear();
        return;
    }
    s.buf.append(s.crlf ? "\r\n" : "\n", s.crlf ? 2 : 1);
    // Tested only once the line end is in, so buf may exceed outchunk but the line is not split.
    if (s.buf.size() >= outchunk)
        write_buf(s);
}

void put_block(sink& s, std::string_view text)
{
    if (s.to == dest::discard)
        return;
    // With 60000 bytes buffered, a text of 5535 stays in buf, while one of 5536 reaches 65536 and
    // both go out, the older lines first.
    if (s.to == dest::memory || s.buf.size() + text.size() < outchunk) {
        s.buf.append(text);
        return;
    }
    write_buf(s);
    write_text(s, text);
}

void flush_out(sink& s)
{
    write_buf(s);
}

void close_out(sink& s)
{
    write_buf(s);
    if (s.to != dest::file)
        return;
    std::FILE* f = s.f;
    // Cleared before fclose, which ends the stream even when it reports failure, so no stale
    // pointer survives the throw.
    s.f = nullptr;
    errno = 0;
    if (std::fclose(f) != 0)
        throw iofail{s.name, "cannot close", errno};
}

void delete_out(sink& s)
{
    close_out(s);
    // Memory and discarding sinks have no file to remove.
    if (s.to != dest::file)
        return;
    errno = 0;
    if (std::remove(s.name.c_str()) != 0)
        throw iofail{s.name, "cannot delete", errno};
}

} // namespace tolmarin
