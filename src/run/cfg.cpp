// Reader of group cfg: finds the line that starts with "&cfg", then reads
// name = value items up to "/" or "&end". Problems in the text never stop the
// run: each is one diagnostic on stderr naming the file and the line, and the
// reading goes on with the next item or stops there, keeping what was read.
#include "run/cfg.h"

#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>

#include "output/text.h"
#include "series/number.h"

namespace {

constexpr std::size_t namewidth = 60;

// What at() gives at the end of a line's content.
constexpr int eol = -1;

enum class kind { text, real, integer, logical };

struct setting {
    std::string_view name;
    kind k;
};

constexpr setting settings[] = {
    {"fnin", kind::text},  {"fnout", kind::text},   {"filtper", kind::real},
    {"wfac", kind::real},  {"iwin", kind::integer}, {"unwrap", kind::logical},
};
constexpr int nsettings = static_cast<int>(sizeof settings / sizeof settings[0]);

// A place in the file. A line's content ends at its first CR or LF, and the
// next line starts after the next LF: a CR before the LF is not part of the
// line, and whatever follows a lone CR up to the LF is never seen.
struct scan {
    std::string_view d;
    std::size_t ls = 0;  // start of the current line
    std::size_t le = 0;  // end of its content
    std::size_t p = 0;   // current position, ls to le
    int line = 1;
};

// The group being read.
struct group {
    scan s;
    int nitems = 0;           // items whose value has been read
    bool toomany = false;     // the surplus-value diagnostic has been written
    int last = 0;             // the setting of the last item read
};

std::size_t content_end(std::string_view d, std::size_t b)
{
    std::size_t e = d.find_first_of("\r\n", b);
    return e == std::string_view::npos ? d.size() : e;
}

// Moves to the start of the next line; false when the file has none.
bool next_line(scan& s)
{
    std::size_t nl = s.d.find('\n', s.le);
    if (nl == std::string_view::npos || nl + 1 >= s.d.size())
        return false;
    s.ls = nl + 1;
    s.le = content_end(s.d, s.ls);
    s.p = s.ls;
    ++s.line;
    return true;
}

int at(const scan& s)
{
    return s.p < s.le ? static_cast<unsigned char>(s.d[s.p]) : eol;
}

bool blank(int c)
{
    return c == ' ' || c == '\t';
}

int lower(int c)
{
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

bool digit(int c)
{
    return c >= '0' && c <= '9';
}

bool quote(int c)
{
    return c == '\'' || c == '"';
}

// True when the current line holds w (lower case) at p, in any case.
bool word_at(const scan& s, std::string_view w)
{
    if (s.le - s.p < w.size())
        return false;
    for (std::size_t i = 0; i < w.size(); ++i)
        if (lower(static_cast<unsigned char>(s.d[s.p + i])) != w[i])
            return false;
    return true;
}

// True when only blanks and tabs stand before p on its line.
bool line_start(const scan& s)
{
    for (std::size_t i = s.ls; i < s.p; ++i)
        if (!blank(s.d[i]))
            return false;
    return true;
}

std::string_view trim_blanks(std::string_view v)
{
    std::size_t b = v.find_first_not_of(" \t");
    if (b == std::string_view::npos)
        return {};
    std::size_t e = v.find_last_not_of(" \t");
    return v.substr(b, e - b + 1);
}

std::string q(std::string_view v)
{
    return "'" + std::string(v) + "'";
}

// One diagnostic: "PROG: NAME, line N: WHAT".
void say(const infile& f, int line, con& k, const std::string& what)
{
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, line);
    warn(k, f.name + ", line " + std::string(buf, r.ptr) + ": " + what);
}

// A hint for the end-of-file diagnostics: text after a carriage return that
// no line feed follows belongs to no line, so a file whose lines all end with
// a lone CR reads as its first line only.
std::string crhint(std::string_view d)
{
    std::size_t p = d.find('\r');
    if (d.find('\n') != std::string_view::npos || p == std::string_view::npos ||
        d.find_first_not_of(" \t\r", p) == std::string_view::npos)
        return "";
    return " (a carriage return without a line feed does not end a line, and what follows it"
           " up to the next line feed is not read)";
}

void eof_in_group(const group& g, const infile& f, con& k)
{
    say(f, g.s.line, k,
        "the file ends inside group cfg, before its end marker '/' or '&end';"
        " the settings read so far are used" + crhint(f.data));
}

// Reads a text between delimiters from its opening delimiter: the delimiter
// written twice stands for one, and a line end adds nothing. False when the
// file ends first.
bool read_quoted(scan& s, std::string& v)
{
    int dl = at(s);
    ++s.p;
    v.clear();
    for (;;) {
        int c = at(s);
        if (c == eol) {
            if (!next_line(s))
                return false;
            continue;
        }
        ++s.p;
        if (c == dl) {
            if (at(s) != dl)
                return true;
            ++s.p;
        }
        v.push_back(static_cast<char>(c));
    }
}

// An unquoted value: it ends at a blank, tab, comma, '/', '&' or the line
// end. The '&' ends numbers too, so that "iwin = 2&end" ends the group.
std::string_view read_run(scan& s)
{
    std::size_t b = s.p;
    for (int c = at(s); c != eol && !blank(c) && c != ',' && c != '/' && c != '&'; c = at(s))
        ++s.p;
    return s.d.substr(b, s.p - b);
}

// The word that begins with the '&' at p, for a diagnostic.
std::string amp_word(scan& s)
{
    ++s.p;
    return "&" + std::string(read_run(s));
}

// Skips blanks, tabs, line ends and comments. Once the first item is read,
// a '!' starts a comment where only blanks stand before it on its line, and
// also, between items, where it follows a blank. False when the file ends
// (with its diagnostic).
bool skip_gaps(group& g, bool between, const infile& f, con& k)
{
    scan& s = g.s;
    for (;;) {
        int c = at(s);
        if (blank(c)) {
            ++s.p;
        } else if (c == eol) {
            if (!next_line(s)) {
                eof_in_group(g, f, k);
                return false;
            }
        } else if (c == '!' && g.nitems > 0 &&
                   (between ? s.p == s.ls || blank(s.d[s.p - 1]) : line_start(s))) {
            s.p = s.le;
        } else {
            return true;
        }
    }
}

// Skips what separates two items: gaps and comments, and one comma.
// `comma` says that the comma after the last value was taken already; a
// comma with no value before it is an empty value, which is skipped with a
// diagnostic. False when the file ends (with its diagnostic).
bool skip_between(group& g, bool comma, const infile& f, con& k)
{
    scan& s = g.s;
    for (;;) {
        if (!skip_gaps(g, true, f, k))
            return false;
        if (at(s) != ',')
            return true;
        if (comma || g.nitems == 0)
            say(f, s.line, k,
                "a comma with no value before it (an empty value) is not supported;"
                " it is skipped");
        comma = true;
        ++s.p;
    }
}

// Skips what may stand between an '=' and its value. False when the file
// ends (with its diagnostic).
bool skip_to_value(group& g, const infile& f, con& k)
{
    return skip_gaps(g, false, f, k);
}

// The setting whose name is n (blanks dropped, any case), or -1.
int find_setting(std::string_view n)
{
    for (int i = 0; i < nsettings; ++i) {
        std::string_view w = settings[i].name;
        if (n.size() != w.size())
            continue;
        bool same = true;
        for (std::size_t j = 0; j < n.size() && same; ++j)
            same = lower(static_cast<unsigned char>(n[j])) == w[j];
        if (same)
            return i;
    }
    return -1;
}

// True when a setting's name and its '=' stand at p: the value of the item
// before is missing, and this is the next item.
bool name_follows(const scan& s)
{
    std::string n;
    for (std::size_t i = s.p; i < s.le; ++i) {
        int c = static_cast<unsigned char>(s.d[i]);
        if (c == '=')
            return find_setting(n) >= 0;
        if (blank(c))
            continue;
        if (!(digit(c) || c == '_' || (lower(c) >= 'a' && lower(c) <= 'z')))
            return false;
        n.push_back(static_cast<char>(c));
    }
    return false;
}

// Reads a name up to its '=' on the same line, blanks and tabs dropped, and
// leaves p after the '='. False, with p where it stopped, when the line ends
// or '/' or '&' comes first.
bool read_name(scan& s, std::string& n)
{
    n.clear();
    for (int c = at(s);; c = at(s)) {
        if (c == '=') {
            ++s.p;
            return true;
        }
        if (c == eol || c == '/' || c == '&')
            return false;
        if (!blank(c))
            n.push_back(static_cast<char>(c));
        ++s.p;
    }
}

// Why the name n, followed by '=', is not one that can be read.
std::string bad_name(std::string_view n)
{
    const std::string rest = "; the rest of the group is not read";
    if (n.empty())
        return "an item has no name before its '='" + rest;
    std::size_t cut = n.find_first_of("(%");
    if (cut != std::string_view::npos && find_setting(n.substr(0, cut)) >= 0) {
        if (n[cut] == '(')
            return q(n) + ": a subscript is not supported, " + std::string(n.substr(0, cut)) +
                   " holds a single value" + rest;
        return q(n) + ": a component name is not supported, " + std::string(n.substr(0, cut)) +
               " has no components" + rest;
    }
    std::string hint;
    if (n[0] == '!')
        hint = " (a comment can only follow a value and a blank, or begin a line after the"
               " first item)";
    return q(n) + " is not a setting of group cfg (the settings are fnin, fnout, filtper, wfac,"
                  " iwin and unwrap)" + hint + rest;
}

void store_text(std::string& dst, std::string_view v, int i, int line, const infile& f, con& k)
{
    dst = pad(v, namewidth);
    // A cut that drops only blanks loses nothing.
    if (v.size() > namewidth && v.find_first_not_of(' ', namewidth) != std::string_view::npos)
        say(f, line, k,
            "the value of " + std::string(settings[i].name) +
                " is longer than 60 characters; it is cut to " + q(trim(dst)));
}

bool real_char(char c)
{
    switch (c) {
    case '+': case '-': case '.':
    case 'e': case 'E': case 'd': case 'D': case 'q': case 'Q':
        return true;
    default:
        return digit(c);
    }
}

// A real: every character that cannot belong to a number is read as the
// digit 0 (so "3x" gives 30), except in a word such as INF or NAN.
void store_real(float& dst, std::string_view v, int i, int line, const infile& f, con& k)
{
    std::string name(settings[i].name);
    std::string w(v);
    std::size_t b = !w.empty() && (w[0] == '+' || w[0] == '-') ? 1 : 0;
    bool word = b < w.size() && (lower(w[b]) == 'i' || lower(w[b]) == 'n');
    bool bad = false;
    if (!word)
        for (char& c : w)
            if (!real_char(c)) {
                c = '0';
                bad = true;
            }
    float x = 0.0f;
    if (!to_real(w, x)) {
        say(f, line, k,
            "the value " + q(v) + (bad ? " (read as " + q(w) + ")" : "") + " of " + name +
                " is not a real number; " + name + " is left as it was");
        return;
    }
    if (bad)
        say(f, line, k,
            "the value " + q(v) + " of " + name +
                " holds characters that cannot belong to a number; each is read as the digit 0,"
                " giving " + w);
    dst = x;
}

// An integer: an optional sign and digits; every other character is read as
// the digit 0.
void store_integer(std::int32_t& dst, std::string_view v, int i, int line, const infile& f,
                   con& k)
{
    std::string name(settings[i].name);
    std::string w(v);
    bool bad = false;
    for (char& c : w)
        if (!digit(c) && c != '+' && c != '-') {
            c = '0';
            bad = true;
        }
    std::string_view u = w;
    std::size_t b = !u.empty() && (u[0] == '+' || u[0] == '-') ? 1 : 0;
    bool form = u.size() > b && u.find_first_not_of("0123456789", b) == std::string_view::npos;
    if (!form) {
        say(f, line, k,
            "the value " + q(v) + (bad ? " (read as " + q(w) + ")" : "") + " of " + name +
                " is not an integer; " + name + " is left as it was");
        return;
    }
    if (u[0] == '+')
        u.remove_prefix(1);
    std::int32_t x = 0;
    auto [p, ec] = std::from_chars(u.data(), u.data() + u.size(), x);
    if (ec != std::errc() || p != u.data() + u.size()) {
        say(f, line, k,
            "the value " + q(v) + " of " + name + " is outside the range of a 32-bit integer; " +
                name + " is left as it was");
        return;
    }
    if (bad)
        say(f, line, k,
            "the value " + q(v) + " of " + name +
                " holds characters that cannot belong to an integer; each is read as the digit"
                " 0, giving " + w);
    dst = x;
}

// A logical: optional periods, then T or F; the rest up to the separator is
// not looked at.
void store_logical(bool& dst, std::string_view v, int i, int line, const infile& f, con& k)
{
    std::size_t b = v.find_first_not_of('.');
    int c = b == std::string_view::npos ? 0 : lower(static_cast<unsigned char>(v[b]));
    if (c != 't' && c != 'f') {
        std::string name(settings[i].name);
        say(f, line, k,
            "the value " + q(v) + " of " + name + " is neither true (T) nor false (F); " + name +
                " is left as it was");
        return;
    }
    dst = c == 't';
}

std::string kind_word(kind t)
{
    switch (t) {
    case kind::real:
        return "a real number";
    case kind::integer:
        return "an integer";
    case kind::logical:
        return "a logical value (T or F)";
    case kind::text:
        break;
    }
    return "a text";
}

// A repeat count such as 2*3 at p; for a text only before a quoted text, as
// an unquoted file name may hold a '*'.
bool repeat_at(const scan& s, kind t)
{
    std::size_t i = s.p;
    while (i < s.le && digit(s.d[i]))
        ++i;
    if (i == s.p || i >= s.le || s.d[i] != '*')
        return false;
    return t != kind::text || (i + 1 < s.le && quote(s.d[i + 1]));
}

// Skips one value at p, quoted or not, and gives its text in v. False when
// the file ends inside a quoted text (with its diagnostic).
bool skip_value(group& g, std::string& v, const infile& f, con& k)
{
    if (quote(at(g.s))) {
        int line = g.s.line;
        if (!read_quoted(g.s, v)) {
            // Everything after an unclosed quote, end marker included, was
            // taken as text: say where the quote opened.
            say(f, g.s.line, k,
                "the file ends inside the quoted text that begins on line " +
                    std::to_string(line) + ", which is never closed; the settings read before"
                    " it are used");
            return false;
        }
        return true;
    }
    v = read_run(g.s);
    return true;
}

// Reads the value of setting i at p and stores it. False when the file ends
// inside a quoted text (with its diagnostic).
bool read_value(group& g, int i, cfg& c, const infile& f, con& k)
{
    scan& s = g.s;
    kind t = settings[i].k;
    std::string name(settings[i].name);
    int line = s.line;
    std::string v;
    if (repeat_at(s, t)) {
        std::size_t b = s.p;
        s.p = s.d.find('*', b) + 1;
        std::string count(s.d.substr(b, s.p - b));
        if (!skip_value(g, v, f, k))
            return false;
        say(f, line, k,
            "a repeat count (" + q(count) + ") is not supported; " + name + " is left as it was");
        return true;
    }
    bool quoted = quote(at(s));
    if (!skip_value(g, v, f, k))
        return false;
    if (quoted && t != kind::text) {
        say(f, line, k,
            "a quoted text stands where " + name + " needs " + kind_word(t) + "; " + name +
                " is left as it was");
        return true;
    }
    switch (i) {
    case 0:
        store_text(c.fnin, v, i, line, f, k);
        break;
    case 1:
        store_text(c.fnout, v, i, line, f, k);
        break;
    case 2:
        store_real(c.filtper, v, i, line, f, k);
        break;
    case 3:
        store_real(c.wfac, v, i, line, f, k);
        break;
    case 4:
        store_integer(c.iwin, v, i, line, f, k);
        break;
    default:
        store_logical(c.unwrap, v, i, line, f, k);
        break;
    }
    return true;
}

// The group ends at the marker at p, `len` characters long. Nothing after it
// on its line is read, which surprises when more than a comment stands there
// (an unquoted data/core7.dat ends the group at its '/').
void end_group(const scan& s, std::size_t len, const infile& f, con& k)
{
    std::size_t b = s.p + len;
    std::string_view rest = trim_blanks(s.d.substr(b, s.le - b));
    if (rest.empty() || rest[0] == '!')
        return;
    // The hint about quoting only where the '/' is glued to an unquoted value.
    bool glued = s.p > s.ls && !blank(s.d[s.p - 1]) && !quote(s.d[s.p - 1]) &&
                 s.d[s.p - 1] != ',';
    if (len == 1)
        say(f, s.line, k,
            "the group ends at the '/', so the rest of the line, " + q(rest) + ", is not read" +
                (glued ? "; a file name that contains '/' must be quoted" : ""));
    else
        say(f, s.line, k,
            "the group ends at " + q(s.d.substr(s.p, len)) + ", so the rest of the line, " +
                q(rest) + ", is not read");
}

// True when the current line starts group cfg: after blanks and tabs, "&cfg"
// in any case, then a blank, a tab or the line end. Leaves p after it.
bool starts_group(scan& s)
{
    s.p = s.ls;
    while (blank(at(s)))
        ++s.p;
    if (!word_at(s, "&cfg"))
        return false;
    s.p += 4;
    int c = at(s);
    return c == eol || blank(c);
}

// One value where a name belongs, after an item's value: a surplus value of
// that item, skipped. False when the file ends inside it.
bool surplus(group& g, const infile& f, con& k)
{
    int line = g.s.line;
    std::string v;
    if (!skip_value(g, v, f, k))
        return false;
    if (!g.toomany) {
        std::string name(settings[g.last].name);
        say(f, line, k,
            name + " holds one value; the surplus value " + q(v) +
                " is skipped, and so is any further surplus value in this group");
        g.toomany = true;
    }
    return true;
}

bool value_start(int c)
{
    return quote(c) || digit(c) || c == '+' || c == '-' || c == '.';
}

} // namespace

void read_cfg(const infile& f, cfg& c, con& k)
{
    group g;
    scan& s = g.s;
    s.d = f.data;
    s.le = content_end(s.d, 0);
    while (!starts_group(s))
        if (!next_line(s)) {
            say(f, s.line, k,
                "the file ends before a line that starts group cfg with '&cfg'; every setting"
                " keeps its initial value" + crhint(f.data));
            return;
        }

    bool comma = false;
    std::string n;
    for (;;) {
        if (!skip_between(g, comma, f, k))
            return;
        comma = false;
        int ch = at(s);
        if (ch == '/') {
            end_group(s, 1, f, k);
            return;
        }
        if (ch == '&') {
            if (word_at(s, "&end")) {
                end_group(s, 4, f, k);
                return;
            }
            say(f, s.line, k,
                q(amp_word(s)) +
                    " stands where a setting name or the end of the group was expected; the rest"
                    " of the group is not read");
            return;
        }
        // A quote, digit, sign or point cannot start a name: after an item
        // it is one more value for that item.
        if (g.nitems > 0 && value_start(ch)) {
            if (!surplus(g, f, k))
                return;
            continue;
        }

        std::size_t b = s.p;
        int line = s.line;
        if (!read_name(s, n)) {
            std::string shown(trim_blanks(s.d.substr(b, s.p - b)));
            std::string why = at(s) == eol ? "no '=' follows it on its line"
                                           : "a " + q(s.d.substr(s.p, 1)) + " comes before any '='";
            std::string hint;
            if (!shown.empty() && shown[0] == '!')
                hint = " (a comment can only follow a value and a blank, or begin a line after"
                       " the first item)";
            else if (g.nitems > 0)
                hint = " (if it belongs to the value before it, a value that holds blanks must"
                       " be quoted)";
            say(f, line, k,
                q(shown) + " stands where a setting name was expected, but " + why + hint +
                    "; this item and the rest of the group are not read");
            return;
        }
        int i = find_setting(n);
        if (i < 0) {
            say(f, line, k, bad_name(n));
            return;
        }
        if (!skip_to_value(g, f, k))
            return;
        ch = at(s);
        if (ch == '&' && !word_at(s, "&end")) {
            say(f, s.line, k,
                q(amp_word(s)) + " stands where the value of " +
                    std::string(settings[i].name) +
                    " was expected; the rest of the group is not read");
            return;
        }
        // A comma, an end marker or the next item's name where the value
        // belongs: the value is missing.
        if (ch == ',' || ch == '/' || ch == '&' || name_follows(s)) {
            std::string name(settings[i].name);
            say(f, line, k,
                "the item " + name + " = has no value (an empty value is not supported); " +
                    name + " is left as it was");
            if (ch == ',') {
                ++s.p;
                comma = true;
            }
        } else if (!read_value(g, i, c, f, k)) {
            return;
        }
        ++g.nitems;
        g.last = i;
    }
}
