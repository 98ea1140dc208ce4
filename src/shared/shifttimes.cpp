// The times read in double, shifted by an origin, and what single
// precision makes of them.
#include "shared/shifttimes.h"

#include "output/messages.h"
#include "series/times.h"
#include "shared/optvalue.h"

namespace tolmarin {

void shift_times(const std::string& name, const std::optional<double>& origin,
                 const std::string& origintext, const std::vector<double>& times, console& con,
                 series& s)
{
    if (origin)
        s.t = shifted_times(times, *origin);
    const timeshift ts = check_times(times, s.t, origin.value_or(0.0));
    if (ts.changed == 0)
        return;
    precisionfind p;
    p.spacings = ts.spacings;
    p.changed = ts.changed;
    p.equal = ts.equal;
    p.first = ts.first;
    p.origin = origintext;
    p.suggest = level_text(suggested_origin(times));
    warn(con, precision_warning(name, p, optstyle::command));
}

} // namespace tolmarin
