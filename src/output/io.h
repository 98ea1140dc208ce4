// The input/output layer: whole-file reading, buffered line output to the
// console and to files with every open, write and close checked, the
// diagnostics on stderr, and the ways a run ends.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// An output destination. Lines are collected in buf and written in large
// pieces; files end every line with CR LF, the console with LF.
struct sink {
    std::FILE* f = nullptr;
    std::string name;          // shown in diagnostics
    std::string buf;
    bool crlf = true;
};

// The console (standard output) and the number of diagnostics written to
// stderr so far; a run that wrote any ends with exit status 2.
struct con {
    sink out;
    int nwarn = 0;
};

// A file read whole into memory.
struct infile {
    std::string name;
    std::string data;
};

// Thrown by the end routines below; main returns its status.
struct runend {
    int status;
};

void open_console(con& k);

// Creates or overwrites the file; false (with errno set) when it cannot.
bool open_out(sink& s, const std::string& name);

// Like open_out, but a failure is an input/output failure of the run.
void open_side(sink& s, const std::string& name);

// Appends one line and its line end.
void put_line(sink& s, std::string_view line);

// Writes what is buffered; closes; closes and deletes the file.
void flush_out(sink& s);
void close_out(sink& s);
void delete_out(sink& s);

// Reads the whole file; false when it cannot be opened or read. A file
// beyond 64 MiB (a device that never ends) also gets a diagnostic on stderr.
bool open_in(infile& in, const std::string& name);

// One diagnostic line on stderr, after what the console holds so far.
void warn(con& k, std::string_view line);

// Input/output failure: "tolmarin: NAME: WHAT: reason" on stderr, exit 1.
[[noreturn]] void fail_io(const std::string& name, std::string_view what, int err);

// The error end: one line holding a single blank on stderr, exit status 1.
[[noreturn]] void error_end(con& k);

// The end without a result (descending time axis): nothing more, exit 1.
[[noreturn]] void halt_end(con& k);

// Exit status of a run that completed: 0, or 2 when it wrote diagnostics.
int done_status(const con& k);
