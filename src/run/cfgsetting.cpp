// The settings of group cfg and the reading of an item's value: the table
// that maps each name to its kind and member, and the checks of the text
// before the value is handed to its kind's reader (cfgvalue.h).
#include "run/cfgsetting.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

#include "run/cfgvalue.h"

namespace tolmarin {

namespace {

constexpr cfgsetting settings[] = {
    {.name = "fnin", .k = cfgkind::text, .text = &cfg::fnin},
    {.name = "fnout", .k = cfgkind::text, .text = &cfg::fnout},
    {.name = "filtper", .k = cfgkind::real, .real = &cfg::filtper},
    {.name = "wfac", .k = cfgkind::real, .real = &cfg::wfac},
    {.name = "iwin", .k = cfgkind::integer, .integer = &cfg::iwin},
    {.name = "unwrap", .k = cfgkind::logical, .logical = &cfg::unwrap},
};

// A row names the member for its kind and no other.
constexpr bool holds_its_kind(const cfgsetting& s)
{
    return (s.text != nullptr) == (s.k == cfgkind::text) &&
           (s.real != nullptr) == (s.k == cfgkind::real) &&
           (s.integer != nullptr) == (s.k == cfgkind::integer) &&
           (s.logical != nullptr) == (s.k == cfgkind::logical);
}
static_assert(std::all_of(std::begin(settings), std::end(settings), holds_its_kind));

// The settings' names as a list: "fnin, fnout, ... and unwrap".
std::string setting_list()
{
    std::string r;
    for (const cfgsetting& st : settings) {
        if (!r.empty())
            r += &st == std::end(settings) - 1 ? " and " : ", ";
        r += st.name;
    }
    return r;
}

std::string kind_word(cfgkind t)
{
    switch (t) {
    case cfgkind::real:
        return "a real number";
    case cfgkind::integer:
        return "an integer";
    case cfgkind::logical:
        return "a logical value (T or F)";
    case cfgkind::text:
        break;
    }
    return "a text";
}

// A repeat count such as 2*3 at p; for a text only before a quoted text, as
// an unquoted file name may hold a '*'.
bool repeat_at(const cfgcursor& s, cfgkind t)
{
    std::size_t i = s.p;
    while (i < s.le && digit(s.d[i]))
        ++i;
    if (i == s.p || i >= s.le || s.d[i] != '*')
        return false;
    return t != cfgkind::text || (i + 1 < s.le && quote(s.d[i + 1]));
}

} // namespace

// The setting whose name is n (blanks dropped, any case), or null.
const cfgsetting* find_setting(std::string_view n)
{
    for (const cfgsetting& st : settings) {
        std::string_view w = st.name;
        if (n.size() != w.size())
            continue;
        bool same = true;
        for (std::size_t j = 0; j < n.size() && same; ++j)
            same = lower(static_cast<unsigned char>(n[j])) == w[j];
        if (same)
            return &st;
    }
    return nullptr;
}

// Why the name n, followed by '=', is not one that can be read.
std::string bad_name(std::string_view n)
{
    const std::string rest = "; the rest of the group is not read";
    if (n.empty())
        return "an item has no name before its '='" + rest;
    std::size_t cut = n.find_first_of("(%");
    if (cut != std::string_view::npos && find_setting(n.substr(0, cut)) != nullptr) {
        if (n[cut] == '(')
            return quoted(n) + ": a subscript is not supported, " + std::string(n.substr(0, cut)) +
                   " holds a single value" + rest;
        return quoted(n) + ": a component name is not supported, " + std::string(n.substr(0, cut)) +
               " has no components" + rest;
    }
    std::string hint;
    if (n[0] == '!')
        hint = " (a comment can only follow a value and a blank, or begin a line after the"
               " first item)";
    return quoted(n) + " is not a setting of group cfg (the settings are " + setting_list() + ")" +
           hint + rest;
}

// Reads the value of setting st at p and stores it in the member of c that
// the settings table names. False when the file ends inside a quoted text
// (with its diagnostic).
bool read_value(cfgcursor& s, const cfgsetting& st, cfg& c, const infile& f, console& con)
{
    const std::string name(st.name);
    int line = s.line;
    std::string v;
    if (repeat_at(s, st.k)) {
        std::size_t b = s.p;
        s.p = s.d.find('*', b) + 1;
        std::string count(s.d.substr(b, s.p - b));
        if (!take_value(s, v, f, con))
            return false;
        warn_line(f, line, con,
                  "a repeat count (" + quoted(count) + ") is not supported; " + name +
                      " is left as it was");
        return true;
    }
    bool was_quoted = quote(peek(s));
    if (!take_value(s, v, f, con))
        return false;
    if (was_quoted && st.k != cfgkind::text) {
        warn_line(f, line, con,
                  "a quoted text stands where " + name + " needs " + kind_word(st.k) + "; " + name +
                      " is left as it was");
        return true;
    }
    switch (st.k) {
    case cfgkind::text:
        read_text(c.*st.text, v, st.name, line, f, con);
        break;
    case cfgkind::real:
        read_real(c.*st.real, v, st.name, line, f, con);
        break;
    case cfgkind::integer:
        read_integer(c.*st.integer, v, st.name, line, f, con);
        break;
    case cfgkind::logical:
        read_logical(c.*st.logical, v, st.name, line, f, con);
        break;
    }
    return true;
}

} // namespace tolmarin
