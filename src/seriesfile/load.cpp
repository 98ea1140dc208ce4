// The series file read and reported as both programs report it.
#include "seriesfile/load.h"

#include "io/infile.h"
#include "output/messages.h"

namespace tolmarin {

// Joins the file opener, the parser and the console messages. load_series opens the file and hands
// its bytes to parse_loaded, which parses and reports; read_series enters the same path with
// tolmarin's own limits. checkaxis works apart from them, on a series already in memory.
bool load_series(const std::string& name, const readopts& o, std::size_t limit, series& s,
                 diagnostics& d, console& con, readfail* why)
{
    infile in;
    if (!open_in(in, name, con, limit)) {
        if (why)
            why->err = in.err;
        msg_noopen(con.out, name);
        return false;
    }
    return parse_loaded(in, o, s, d, con, why);
}

bool parse_loaded(const infile& in, const readopts& o, series& s, diagnostics& d, console& con,
                  readfail* why)
{
    const std::string& name = in.name;
    // Clears what an earlier file may have left in d.
    d = {};
    if (parse_series_text(in.data, name, o, s, d) == readend::toomany) {
        if (why)
            why->toomany = true;
        msg_toomany(con.out, name, static_cast<int>(o.capacity));
        return false;
    }
    // Reached only when the pairs fit, so a file refused as too long prints none of its warnings.
    for (const std::string& w : d.warnings)
        warn(con, w);
    return true;
}

bool read_series(const std::string& name, series& s, console& con, readfail* why)
{
    readopts o;
    o.capacity = maxpts;
    diagnostics d;
    return load_series(name, o, maxread, s, d, con, why);
}

axischeck checkaxis(series& s, console& con)
{
    const axis_result r = check_axis(s);
    for (float t : r.descents)
        msg_descending(con.out, t);
    for (float t : r.merged)
        msg_duplicate(con.out, t);
    return {!r.descents.empty(), static_cast<int>(r.merged.size())};
}

} // namespace tolmarin
