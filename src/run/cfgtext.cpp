// Scanning the text of a configuration file: lines, characters, gaps and
// comments, quoted and unquoted texts, and the diagnostics naming a line.
// Reads the text in memory; writes diagnostics to stderr through warn.
#include "run/cfgtext.h"

#include <charconv>

#include "io/textlines.h"

namespace tolmarin {

namespace {

// True when only blanks and tabs stand before p on its line.
bool line_start(const cfgcursor& s)
{
    for (std::size_t i = s.ls; i < s.p; ++i)
        if (!blank(s.d[i]))
            return false;
    return true;
}

// Reads a text between delimiters from its opening delimiter. False when
// the text ends first.
bool read_quoted(cfgcursor& s, std::string& v)
{
    int dl = peek(s);
    ++s.p;
    v.clear();
    for (;;) {
        int c = peek(s);
        if (c == eol) {
            if (!next_line(s))
                return false;
            continue;
        }
        ++s.p;
        if (c == dl) {
            if (peek(s) != dl)
                return true;
            ++s.p;
        }
        v.push_back(static_cast<char>(c));
    }
}

} // namespace

cfgcursor cursor_start(std::string_view d)
{
    cfgcursor s;
    s.d = d;
    s.le = content_end(d, 0);
    return s;
}

bool next_line(cfgcursor& s)
{
    std::size_t b = line_after(s.d, s.le);
    if (b >= s.d.size())
        return false;
    s.ls = b;
    s.le = content_end(s.d, b);
    s.p = b;
    ++s.line;
    return true;
}

int peek(const cfgcursor& s)
{
    return s.p < s.le ? static_cast<unsigned char>(s.d[s.p]) : eol;
}

bool blank(int c)
{
    return c == ' ' || c == '\t';
}

bool digit(int c)
{
    return c >= '0' && c <= '9';
}

bool quote(int c)
{
    return c == '\'' || c == '"';
}

int lower(int c)
{
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

bool value_start(int c)
{
    return quote(c) || digit(c) || c == '+' || c == '-' || c == '.';
}

std::string_view trim_blanks(std::string_view v)
{
    std::size_t b = v.find_first_not_of(" \t");
    if (b == std::string_view::npos)
        return {};
    std::size_t e = v.find_last_not_of(" \t");
    return v.substr(b, e - b + 1);
}

bool word_at(const cfgcursor& s, std::string_view w)
{
    if (s.le - s.p < w.size())
        return false;
    for (std::size_t i = 0; i < w.size(); ++i)
        if (lower(static_cast<unsigned char>(s.d[s.p + i])) != w[i])
            return false;
    return true;
}

std::string quoted(std::string_view v)
{
    return "'" + std::string(v) + "'";
}

void warn_line(const infile& f, int line, console& con, const std::string& what)
{
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, line);
    warn(con, f.name + ", line " + std::string(buf, r.ptr) + ": " + what);
}

std::string crhint(std::string_view d)
{
    // Without an LF the whole text is its first line.
    if (d.find('\n') != std::string_view::npos || !hides_text(d, 0))
        return "";
    return " (a carriage return without a line feed does not end a line, and what follows it"
           " up to the next line feed is not read)";
}

bool skip_gaps(cfgcursor& s, comments c)
{
    for (;;) {
        int ch = peek(s);
        if (blank(ch)) {
            ++s.p;
        } else if (ch == eol) {
            if (!next_line(s))
                return false;
        } else if (ch == '!' &&
                   (c == comments::after_blank ? s.p == s.ls || blank(s.d[s.p - 1])
                                               : c == comments::line_start && line_start(s))) {
            s.p = s.le;
        } else {
            return true;
        }
    }
}

std::string_view read_run(cfgcursor& s)
{
    std::size_t b = s.p;
    for (int c = peek(s); c != eol && !blank(c) && c != ',' && c != '/' && c != '&'; c = peek(s))
        ++s.p;
    return s.d.substr(b, s.p - b);
}

std::string amp_word(cfgcursor& s)
{
    ++s.p;
    return "&" + std::string(read_run(s));
}

bool take_value(cfgcursor& s, std::string& v, const infile& f, console& con)
{
    if (!quote(peek(s))) {
        v = read_run(s);
        return true;
    }
    int line = s.line;
    if (read_quoted(s, v))
        return true;
    // Everything after an unclosed quote, end marker included, was taken as
    // text: say where the quote opened.
    warn_line(f, s.line, con,
        "the file ends inside the quoted text that begins on line " + std::to_string(line) +
            ", which is never closed; the settings read before it are used");
    return false;
}

} // namespace tolmarin
