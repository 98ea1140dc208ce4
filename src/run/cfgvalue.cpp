// The values of the settings of group cfg, one kind at a time: from the
// text that stood in the configuration file to the value stored, with a
// diagnostic on stderr for each value that cannot be read as it stands.
#include "run/cfgvalue.h"

#include <charconv>
#include <cstddef>
#include <system_error>

#include "output/text.h"
#include "run/cfgscan.h"
#include "series/number.h"

namespace {

constexpr std::size_t namewidth = 60;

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

} // namespace

void read_text(std::string& dst, std::string_view v, std::string_view name, int line,
               const infile& f, con& k)
{
    dst = trim(v.substr(0, namewidth));
    // A cut that drops only blanks loses nothing.
    if (v.size() > namewidth && v.find_first_not_of(' ', namewidth) != std::string_view::npos)
        say(f, line, k,
            "the value of " + std::string(name) + " is longer than 60 characters; it is cut to " +
                q(dst));
}

void read_real(float& dst, std::string_view v, std::string_view name, int line,
               const infile& f, con& k)
{
    const std::string n(name);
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
            "the value " + q(v) + (bad ? " (read as " + q(w) + ")" : "") + " of " + n +
                " is not a real number; " + n + " is left as it was");
        return;
    }
    if (bad)
        say(f, line, k,
            "the value " + q(v) + " of " + n +
                " holds characters that cannot belong to a number; each is read as the digit 0,"
                " giving " + w);
    dst = x;
}

void read_integer(std::int32_t& dst, std::string_view v, std::string_view name, int line,
                  const infile& f, con& k)
{
    const std::string n(name);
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
            "the value " + q(v) + (bad ? " (read as " + q(w) + ")" : "") + " of " + n +
                " is not an integer; " + n + " is left as it was");
        return;
    }
    if (u[0] == '+')
        u.remove_prefix(1);
    std::int32_t x = 0;
    auto [p, ec] = std::from_chars(u.data(), u.data() + u.size(), x);
    if (ec != std::errc() || p != u.data() + u.size()) {
        say(f, line, k,
            "the value " + q(v) + " of " + n + " is outside the range of a 32-bit integer; " +
                n + " is left as it was");
        return;
    }
    if (bad)
        say(f, line, k,
            "the value " + q(v) + " of " + n +
                " holds characters that cannot belong to an integer; each is read as the digit"
                " 0, giving " + w);
    dst = x;
}

void read_logical(bool& dst, std::string_view v, std::string_view name, int line,
                  const infile& f, con& k)
{
    std::size_t b = v.find_first_not_of('.');
    int c = b == std::string_view::npos ? 0 : lower(static_cast<unsigned char>(v[b]));
    if (c != 't' && c != 'f') {
        const std::string n(name);
        say(f, line, k,
            "the value " + q(v) + " of " + n + " is neither true (T) nor false (F); " + n +
                " is left as it was");
        return;
    }
    dst = c == 't';
}
