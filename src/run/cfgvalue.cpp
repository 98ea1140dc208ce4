// The values of the settings of group cfg, one kind at a time: from the
// text that stood in the configuration file to the value stored, with a
// diagnostic on stderr for each value that cannot be read as it stands.
#include "run/cfgvalue.h"

#include <charconv>
#include <cstddef>
#include <system_error>

#include "output/text.h"
#include "run/cfg.h"
#include "run/cfgtext.h"
#include "series/number.h"

namespace tolmarin {

namespace {

// A value as it stood and as it is read, each character that cannot belong
// to its kind read as the digit 0.
struct zeroed {
    std::string_view v;  // as it stood
    std::string w;       // as read
    bool bad = false;    // some character was read as 0
};

// v with every character outside `keep` read as the digit 0.
zeroed zero_others(std::string_view v, std::string_view keep)
{
    zeroed z{v, std::string(v)};
    for (char& c : z.w)
        if (keep.find(c) == std::string_view::npos) {
            c = '0';
            z.bad = true;
        }
    return z;
}

// The value is not `what` even so: the setting keeps what it held.
void say_unread(const zeroed& z, std::string_view what, std::string_view name, int line,
                const infile& f, console& con)
{
    const std::string n(name);
    warn_line(f, line, con,
        "the value " + quoted(z.v) + (z.bad ? " (read as " + quoted(z.w) + ")" : "") + " of " + n +
            " is not " + std::string(what) + "; " + n + " is left as it was");
}

// The value is read with its characters that cannot belong to `what` read
// as zeros: say so.
void say_zeros(const zeroed& z, std::string_view what, std::string_view name, int line,
               const infile& f, console& con)
{
    if (z.bad)
        warn_line(f, line, con,
            "the value " + quoted(z.v) + " of " + std::string(name) +
                " holds characters that cannot belong to " + std::string(what) +
                "; each is read as the digit 0, giving " + z.w);
}

} // namespace

void read_text(std::string& dst, std::string_view v, std::string_view name, int line,
               const infile& f, console& con)
{
    dst = trim(v.substr(0, namewidth));
    // A cut that drops only blanks loses nothing.
    if (v.size() > namewidth && v.find_first_not_of(' ', namewidth) != std::string_view::npos)
        warn_line(f, line, con,
            "the value of " + std::string(name) + " is longer than " +
                std::to_string(namewidth) + " characters; it is cut to " + quoted(dst));
}

void read_real(float& dst, std::string_view v, std::string_view name, int line,
               const infile& f, console& con)
{
    std::size_t b = !v.empty() && (v[0] == '+' || v[0] == '-') ? 1 : 0;
    bool word = b < v.size() && (lower(v[b]) == 'i' || lower(v[b]) == 'n');
    const zeroed z = word ? zeroed{v, std::string(v)} : zero_others(v, "+-.eEdDqQ0123456789");
    float x = 0.0f;
    if (!to_real(z.w, x)) {
        say_unread(z, "a real number", name, line, f, con);
        return;
    }
    say_zeros(z, "a number", name, line, f, con);
    dst = x;
}

void read_integer(std::int32_t& dst, std::string_view v, std::string_view name, int line,
                  const infile& f, console& con)
{
    const zeroed z = zero_others(v, "+-0123456789");
    std::string_view u = z.w;
    std::size_t b = !u.empty() && (u[0] == '+' || u[0] == '-') ? 1 : 0;
    bool form = u.size() > b && u.find_first_not_of("0123456789", b) == std::string_view::npos;
    if (!form) {
        say_unread(z, "an integer", name, line, f, con);
        return;
    }
    if (u[0] == '+')
        u.remove_prefix(1);
    std::int32_t x = 0;
    auto [p, ec] = std::from_chars(u.data(), u.data() + u.size(), x);
    if (ec != std::errc() || p != u.data() + u.size()) {
        const std::string n(name);
        warn_line(f, line, con,
            "the value " + quoted(v) + " of " + n + " is outside the range of a 32-bit integer; " +
                n + " is left as it was");
        return;
    }
    say_zeros(z, "an integer", name, line, f, con);
    dst = x;
}

void read_logical(bool& dst, std::string_view v, std::string_view name, int line,
                  const infile& f, console& con)
{
    std::size_t b = v.find_first_not_of('.');
    int c = b == std::string_view::npos ? 0 : lower(static_cast<unsigned char>(v[b]));
    if (c != 't' && c != 'f') {
        const std::string n(name);
        warn_line(f, line, con,
            "the value " + quoted(v) + " of " + n + " is neither true (T) nor false (F); " + n +
                " is left as it was");
        return;
    }
    dst = c == 't';
}

} // namespace tolmarin
