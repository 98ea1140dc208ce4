// Fixed-width texts: names and words are held in blank-padded fields of a
// fixed width; trailing blanks are never part of a name when it is opened or
// written out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tolmarin {

// s cut to its first n characters or padded with blanks to n.
inline std::string pad(std::string_view s, std::size_t n)
{
    std::string r(s.substr(0, n));
    r.resize(n, ' ');
    return r;
}

// s without its trailing blanks (leading blanks stay).
inline std::string_view trim(std::string_view s)
{
    std::size_t e = s.find_last_not_of(' ');
    return e == std::string_view::npos ? std::string_view() : s.substr(0, e + 1);
}

} // namespace tolmarin
