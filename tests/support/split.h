// The pieces of a text between the separators c: the cells of a table's
// line, the lines of a table. A separator at the end starts no piece.
#pragma once

#include <string>
#include <vector>

namespace tolmarin {

inline std::vector<std::string> split(const std::string& s, char c)
{
    std::vector<std::string> v;
    std::size_t b = 0, e;
    while ((e = s.find(c, b)) != std::string::npos) {
        v.push_back(s.substr(b, e - b));
        b = e + 1;
    }
    if (b < s.size())
        v.push_back(s.substr(b));
    return v;
}

} // namespace tolmarin
