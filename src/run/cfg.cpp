// Reader of group cfg, the group's grammar: finds the line that starts with
// "&cfg", then reads name = value items up to "/" or "&end", storing each
// value where the settings table says. Reads the configuration file from
// memory; problems in the text are diagnostics on stderr, never the run's end.
#include "run/cfg.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "run/cfgtext.h"
#include "run/cfgsetting.h"

namespace tolmarin {

namespace {

// The group being read.
struct group {
    cfgcursor s;
    int nitems = 0;                    // items whose value has been read
    bool toomany = false;              // the surplus-value diagnostic has been written
    const cfgsetting* last = nullptr;  // the setting of the last item read
    // Each item read: its setting and the line of its name.
    std::vector<std::pair<const cfgsetting*, int>> items;
};

// Skips the gaps and comments before an item (between) or a value. False
// when the file ends, with its diagnostic.
bool skip_in_group(group& g, bool between, const infile& f, console& con)
{
    // A '!' starts a comment only once the first item is read: where only
    // blanks stand before it on its line, and between items also where it
    // follows a blank.
    const comments c = g.nitems == 0 ? comments::none
                       : between     ? comments::after_blank
                                     : comments::line_start;
    if (skip_gaps(g.s, c))
        return true;
    warn_line(f, g.s.line, con,
        "the file ends inside group cfg, before its end marker '/' or '&end';"
        " the settings read so far are used" + crhint(f.data));
    return false;
}

// Skips what separates two items: gaps and comments, and one comma.
// `comma` says that the comma after the last value was taken already; a
// comma with no value before it is an empty value, which is skipped with a
// diagnostic. False when the file ends (with its diagnostic).
bool skip_between(group& g, bool comma, const infile& f, console& con)
{
    cfgcursor& s = g.s;
    for (;;) {
        if (!skip_in_group(g, true, f, con))
            return false;
        if (peek(s) != ',')
            return true;
        if (comma || g.nitems == 0)
            warn_line(f, s.line, con,
                "a comma with no value before it (an empty value) is not supported;"
                " it is skipped");
        comma = true;
        ++s.p;
    }
}

// True when a setting's name and its '=' stand at p: the value of the item
// before is missing, and this is the next item.
bool name_follows(const cfgcursor& s)
{
    std::string n;
    for (std::size_t i = s.p; i < s.le; ++i) {
        int c = static_cast<unsigned char>(s.d[i]);
        if (c == '=')
            return find_setting(n) != nullptr;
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
bool read_name(cfgcursor& s, std::string& n)
{
    n.clear();
    for (int c = peek(s);; c = peek(s)) {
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

// The group ends at the marker at p, `len` characters long. Nothing after it
// on its line is read, which surprises when more than a comment stands there
// (an unquoted data/core7.dat ends the group at its '/').
void end_group(const cfgcursor& s, std::size_t len, const infile& f, console& con)
{
    std::size_t b = s.p + len;
    std::string_view rest = trim_blanks(s.d.substr(b, s.le - b));
    if (rest.empty() || rest[0] == '!')
        return;
    // The hint about quoting only where the '/' is glued to an unquoted value.
    bool glued = s.p > s.ls && !blank(s.d[s.p - 1]) && !quote(s.d[s.p - 1]) &&
                 s.d[s.p - 1] != ',';
    if (len == 1)
        warn_line(f, s.line, con,
            "the group ends at the '/', so the rest of the line, " + quoted(rest) +
                ", is not read" + (glued ? "; a file name that contains '/' must be quoted" : ""));
    else
        warn_line(f, s.line, con,
            "the group ends at " + quoted(s.d.substr(s.p, len)) + ", so the rest of the line, " +
                quoted(rest) + ", is not read");
}

// True when the current line starts group cfg: after blanks and tabs, "&cfg"
// in any case, then a blank, a tab or the line end. Leaves p after it.
bool starts_group(cfgcursor& s)
{
    s.p = s.ls;
    while (blank(peek(s)))
        ++s.p;
    if (!word_at(s, "&cfg"))
        return false;
    s.p += 4;
    int c = peek(s);
    return c == eol || blank(c);
}

// One value where a name belongs, after an item's value: a surplus value of
// that item, skipped. False when the file ends inside it.
bool surplus(group& g, const infile& f, console& con)
{
    int line = g.s.line;
    std::string v;
    if (!take_value(g.s, v, f, con))
        return false;
    if (!g.toomany) {
        std::string name(g.last->name);
        warn_line(f, line, con,
            name + " holds one value; the surplus value " + quoted(v) +
                " is skipped, and so is any further surplus value in this group");
        g.toomany = true;
    }
    return true;
}

// Moves to the line that starts group cfg. False when the file ends first,
// with its diagnostic.
bool find_group(cfgcursor& s, const infile& f, console& con)
{
    while (!starts_group(s))
        if (!next_line(s)) {
            warn_line(f, s.line, con,
                "the file ends before a line that starts group cfg with '&cfg'; every setting"
                " keeps its initial value" + crhint(f.data));
            return false;
        }
    return true;
}

// The '/' or '&' at p where a setting name belongs: the group's end marker,
// or a word that ends the reading with its diagnostic.
void end_at_marker(cfgcursor& s, const infile& f, console& con)
{
    if (peek(s) == '/') {
        end_group(s, 1, f, con);
        return;
    }
    if (word_at(s, "&end")) {
        end_group(s, 4, f, con);
        return;
    }
    warn_line(f, s.line, con,
        quoted(amp_word(s)) +
            " stands where a setting name or the end of the group was expected; the rest"
            " of the group is not read");
}

// The text from b to p, on the given line, stood where a setting name was
// expected, but read_name found no '=' after it: say why.
void warn_no_name(const group& g, std::size_t b, int line, const infile& f, console& con)
{
    const cfgcursor& s = g.s;
    std::string shown(trim_blanks(s.d.substr(b, s.p - b)));
    std::string why = peek(s) == eol
                          ? "no '=' follows it on its line"
                          : "a " + quoted(s.d.substr(s.p, 1)) + " comes before any '='";
    std::string hint;
    if (!shown.empty() && shown[0] == '!')
        hint = " (a comment can only follow a value and a blank, or begin a line after"
               " the first item)";
    else if (g.nitems > 0)
        hint = " (if it belongs to the value before it, a value that holds blanks must"
               " be quoted)";
    warn_line(f, line, con,
        quoted(shown) + " stands where a setting name was expected, but " + why + hint +
            "; this item and the rest of the group are not read");
}

// Reads one item, name = value, from p. A missing value leaves its setting
// as it was; when a comma stood in its place, it is taken and `comma` set.
// False when the reading of the group ends here (with its diagnostic).
bool read_item(group& g, bool& comma, cfg& c, const infile& f, console& con)
{
    cfgcursor& s = g.s;
    std::size_t b = s.p;
    int line = s.line;
    std::string n;
    if (!read_name(s, n)) {
        warn_no_name(g, b, line, f, con);
        return false;
    }
    const cfgsetting* st = find_setting(n);
    if (st == nullptr) {
        warn_line(f, line, con, bad_name(n));
        return false;
    }
    if (!skip_in_group(g, false, f, con))
        return false;
    int ch = peek(s);
    if (ch == '&' && !word_at(s, "&end")) {
        warn_line(f, s.line, con,
            quoted(amp_word(s)) + " stands where the value of " + std::string(st->name) +
                " was expected; the rest of the group is not read");
        return false;
    }
    // A comma, an end marker or the next item's name where the value
    // belongs: the value is missing.
    if (ch == ',' || ch == '/' || ch == '&' || name_follows(s)) {
        std::string name(st->name);
        warn_line(f, line, con,
            "the item " + name + " = has no value (an empty value is not supported); " +
                name + " is left as it was");
        if (ch == ',') {
            ++s.p;
            comma = true;
        }
    } else if (!read_value(g.s, *st, c, f, con)) {
        return false;
    }
    ++g.nitems;
    g.last = st;
    g.items.emplace_back(st, line);
    return true;
}

// "3", "3 and 5", "3, 5 and 9".
std::string line_list(const std::vector<int>& lines)
{
    std::string r;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            r += i + 1 == lines.size() ? " and " : ", ";
        r += std::to_string(lines[i]);
    }
    return r;
}

// A setting given more than once takes the last value read, which a user
// who edited one of its lines may not expect: one diagnostic per setting,
// at the line of its last occurrence and naming the line of each, once the
// group is read, in the order of the repeats.
void warn_repeats(const group& g, const infile& f, console& con)
{
    std::vector<const cfgsetting*> repeated;
    for (std::size_t i = 0; i < g.items.size(); ++i) {
        int n = 0;
        for (std::size_t j = 0; j <= i; ++j)
            n += g.items[j].first == g.items[i].first;
        if (n == 2)
            repeated.push_back(g.items[i].first);
    }
    for (const cfgsetting* st : repeated) {
        std::vector<int> lines;
        for (const auto& [s, line] : g.items)
            if (s == st)
                lines.push_back(line);
        warn_line(f, lines.back(), con,
                  std::string(st->name) + " is given " + std::to_string(lines.size()) +
                      " times in group cfg, on lines " + line_list(lines) +
                      "; the last value read is used");
    }
}

// Reads the items of the group that starts at the cursor, up to its end
// or the point where the reading stops.
void read_items(group& g, cfg& c, const infile& f, console& con)
{
    cfgcursor& s = g.s;
    bool comma = false;
    for (;;) {
        if (!skip_between(g, comma, f, con))
            return;
        comma = false;
        int ch = peek(s);
        if (ch == '/' || ch == '&') {
            end_at_marker(s, f, con);
            return;
        }
        // A quote, digit, sign or point cannot start a name: after an item
        // it is one more value for that item.
        if (g.nitems > 0 && value_start(ch)) {
            if (!surplus(g, f, con))
                return;
            continue;
        }
        if (!read_item(g, comma, c, f, con))
            return;
    }
}

} // namespace

void read_cfg(const infile& f, cfg& c, console& con)
{
    group g;
    g.s = cursor_start(f.data);
    if (!find_group(g.s, f, con))
        return;
    read_items(g, c, f, con);
    warn_repeats(g, f, con);
}

} // namespace tolmarin
