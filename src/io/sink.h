// Buffered line output with every open, write and close checked. A sink is a
// file, the console, a place that keeps its lines in memory, or one that
// discards them; a refused write is handed back to the program as an iofail.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace tolmarin {

// Where a sink's lines go: a file or stream (f), nowhere, or into buf, where
// they stay until the caller takes them (a sink made without a destination).
enum class dest { file, discard, memory };

// An output destination. Lines are collected in buf and handed to the system
// in large pieces; files end every line with CR LF, the console with LF.
struct sink {
    dest to = dest::memory;
    std::FILE* f = nullptr;
    std::string name;  // shown in diagnostics
    std::string buf;
    bool crlf = true;
};

// An input/output failure: the file, what could not be done ("cannot
// write"), and the system's error number (0 when there is none). Thrown by
// the procedures below; the program that catches it reports it and decides
// how the run ends.
struct iofail {
    std::string name;
    std::string what;
    int err = 0;
};

// "NAME: WHAT: reason", the text of a failure without the program's name.
std::string iofail_text(const iofail& e);

// A sink that keeps its lines in buf, or one that discards them.
sink memory_sink(std::string name, bool crlf = true);
sink discard_sink(std::string name);

// A sink on a stream that is already open (standard output, say), LF lines.
sink stream_sink(std::FILE* f, std::string name);

// Creates or overwrites the file; false (with errno set) when it cannot.
// A name holding a NUL byte is refused: the system would take a shorter one.
bool open_out(sink& s, const std::string& name);

// Like open_out, but a failure is an input/output failure (iofail).
void open_side(sink& s, const std::string& name);

// Appends one line and its line end.
void put_line(sink& s, std::string_view line);

// Lines are handed to the system in pieces of at least this many bytes.
constexpr std::size_t outchunk = std::size_t(1) << 16;

// Appends text that brings its own line ends, as it stands. Once what is
// buffered and the text hold outchunk bytes or more, both are handed to the
// system, the text without a copy into s.buf.
void put_block(sink& s, std::string_view text);

// Ends the line that the caller has appended to s.buf itself: adds the line
// end and hands a full chunk to the system, as put_line does. A line is
// never handed over before its end; a discarding sink drops it here.
void end_line(sink& s);

// Hands what is buffered to the file; closes; closes and deletes the file.
// For a memory sink the lines stay in buf, for a discarding one they go.
void flush_out(sink& s);
void close_out(sink& s);
void delete_out(sink& s);

} // namespace tolmarin
