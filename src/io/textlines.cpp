// The line rule of the text files read: where a line's content ends, where
// the next line begins, and what a lone CR hides. Reads text in memory.
#include "io/textlines.h"

#include <algorithm>

namespace tolmarin {

std::size_t content_end(std::string_view d, std::size_t b)
{
    // A plain loop: find_first_of looks each character up in the set.
    while (b < d.size() && d[b] != '\r' && d[b] != '\n')
        ++b;
    return std::min(b, d.size());
}

std::size_t line_after(std::string_view d, std::size_t p)
{
    std::size_t e = d.find('\n', p);
    return e == std::string_view::npos ? d.size() : e + 1;
}

bool hides_text(std::string_view d, std::size_t p)
{
    for (std::size_t i = content_end(d, p); i < d.size() && d[i] != '\n'; ++i)
        if (d[i] != ' ' && d[i] != '\t' && d[i] != '\r')
            return true;
    return false;
}

long line_number(std::string_view d, std::size_t p)
{
    return 1 + static_cast<long>(std::count(d.begin(), d.begin() + static_cast<long>(p), '\n'));
}

} // namespace tolmarin
