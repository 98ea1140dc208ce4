// The series file read and reported as both programs report it.
#include "front/load.h"

#include "io/infile.h"
#include "output/messages.h"

namespace tolmarin {

bool load_series(const std::string& name, const readopts& o, std::size_t limit, series& s,
                 diagnostics& d, con& k)
{
    infile in;
    // A file beyond limit gets two messages: open_in's own diagnostic through k, then the general
    // one here.
    if (!open_in(in, name, k, limit)) {
        msg_noopen(k.out, name);
        return false;
    }
    // Drops whatever d held from an earlier call, so the warnings written below belong to this
    // file alone.
    d = {};
    // Too many pairs end the call before the loop below, so no warning gathered in d reaches
    // stderr.
    if (parse_series_text(in.data, name, o, s, d) == readend::toomany) {
        msg_toomany(k.out, name, static_cast<int>(o.capacity));
        return false;
    }
    for (const std::string& w : d.warnings)
        warn(k, w);
    return true;
}

bool read_series(const std::string& name, series& s, con& k)
{
    readopts o;
    o.capacity = maxpts;
    diagnostics d;
    return load_series(name, o, maxread, s, d, k);
}

axischeck checkaxis(series& s, con& k)
{
    const axis_result r = check_axis(s);
    for (float t : r.descents)
        msg_descending(k.out, t);
    for (float t : r.merged)
        msg_duplicate(k.out, t);
    return {!r.descents.empty(), static_cast<int>(r.merged.size())};
}

} // namespace tolmarin
