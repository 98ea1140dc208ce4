// The words of the scan's plot script.
#include "scan/plotwords.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "shared/outline.h"
#include "shared/tsv.h"

namespace tolmarin {

std::string fnum(float v)
{
    std::string s;
    add_tsvnum(s, v);
    return s;
}

// The time axis of a map, with what its blanks mean.
std::string time_label(const plotinfo& p)
{
    return "set xlabel " +
           gp_quote(unit_label("Time", p.timeunit) + "; grey: windows skipped, white: no window") +
           " noenhanced\n";
}

std::string percent(double q)
{
    return num(q * 100.0);
}

} // namespace tolmarin
