// Rendering of the scan's table rows.
#include "shared/tsv.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tolmarin {

namespace {

// Writes v at p, returns the end.
char* put_num(char* p, float v)
{
    // Only NaN and the infinities reach the copy at the end; a finite value returns from its own
    // branch. They are spelled out here because std::to_chars would write them as nan and inf.
    std::string_view s;
    if (std::isnan(v))
        s = tsv_nan;
    else if (std::isinf(v))
        s = v < 0.0f ? tsv_neginf : tsv_inf;
    else
        return std::to_chars(p, p + tsv_numroom, v).ptr;
    return std::copy(s.begin(), s.end(), p);
}

// A time, shifted by *origin when there is one.
char* put_time(char* p, float t, const double* origin)
{
    if (!origin || !std::isfinite(t))
        return put_num(p, t);
    // The float is widened before the addition, so the sum keeps what single precision would drop:
    // near 2450000 floats lie 0.25 apart, and a time of 0.1 would vanish.
    const double v = double(t) + *origin;
    // Two finite terms can still overflow to an infinity, which keeps its sign through the cast
    // and gets the table's spelling.
    if (!std::isfinite(v))
        return put_num(p, static_cast<float>(v));
    // The longest shortest form of a double, such as -1.7976931348623157e+308, is 24 characters
    // and fills tsv_numroom exactly.
    return std::to_chars(p, p + tsv_numroom, v).ptr;
}

char* put_text(char* p, std::string_view s)
{
    return std::copy(s.begin(), s.end(), p);
}

} // namespace

std::string_view skip_word(skip why)
{
    switch (why) {
    case skip::nyquist:
        return "nyquist";
    case skip::gap:
        return "gap";
    case skip::conditioning:
        return "conditioning";
    case skip::none:
        // A word is still written for a window that no test skipped, so the column is never empty.
        break;
    }
    return "none";
}

void add_tsvnum(std::string& out, float v)
{
    char buf[tsv_numroom];
    out.append(buf, put_num(buf, v));
}

void add_tsvtime(std::string& out, float t, const double* origin)
{
    char buf[tsv_numroom];
    out.append(buf, put_time(buf, t, origin));
}

void add_tsvrow(std::string& out, std::string_view period, const tsvrow& r)
{
    char buf[tsvrow_room];
    out.append(buf, put_tsvrow(buf, period, r));
}

char* put_tsvrow(char* p, std::string_view period, const tsvrow& r)
{
    // Without the cut, a longer text could run past the tsvrow_room bytes that the caller
    // provides.
    if (period.size() > tsv_numroom)
        period = period.substr(0, tsv_numroom);
    p = put_text(p, period);
    *p++ = '\t';
    p = put_time(p, r.time, r.origin);
    *p++ = '\t';
    if (r.fitted) {
        p = put_num(p, r.amp);
        *p++ = '\t';
        p = put_num(p, r.phase);
        *p++ = '\t';
        p = put_num(p, r.signal);
        p = put_text(p, "\t1\t");
        p = put_num(p, r.harm);
    } else {
        // A skipped window fills the same columns as a fitted one, so every row keeps the header's
        // nine fields.
        for (int i = 0; i < 3; ++i) {
            p = put_text(p, tsv_nan);
            *p++ = '\t';
        }
        p = put_text(p, "0\t");
        p = put_text(p, tsv_nan);
    }
    *p++ = '\t';
    p = put_num(p, r.gap);
    *p++ = '\t';
    p = put_text(p, skip_word(r.why));
    *p++ = '\n';
    // The LF is already written, so columns put at the returned end would fall on the next line.
    return p;
}

char* put_condcol(char* p, float cond)
{
    *p++ = '\t';
    return put_num(p, cond);
}

} // namespace tolmarin

namespace tolmarin {

std::string sig_header(const std::vector<double>& levels)
{
    return "\tp_value" + level_names("threshold", levels) + level_names("above_global", levels);
}

std::string global_header(const std::vector<double>& levels)
{
    return level_names("global_threshold", levels);
}

char* put_sigcols(char* p, double p_value, const double* threshold, const unsigned char* above,
                  std::size_t nlev)
{
    *p++ = '\t';
    p = put_num(p, static_cast<float>(p_value));
    for (std::size_t l = 0; l < nlev; ++l) {
        *p++ = '\t';
        // A threshold is infinite when the level's rank lies beyond the K surrogates; it is then
        // written as Inf.
        p = put_num(p, static_cast<float>(threshold[l]));
    }
    // The flags follow all the thresholds, in sig_header's order: two levels give p, t0, t1, f0,
    // f1.
    for (std::size_t l = 0; l < nlev; ++l) {
        *p++ = '\t';
        *p++ = above[l] ? '1' : '0';
    }
    return p;
}

std::string map_header(const std::vector<double>& levels)
{
    return level_names("above_map", levels);
}

std::string period_thresholds_header(const std::vector<double>& levels)
{
    return level_names("map_threshold", levels) + level_names("mean_threshold", levels);
}

char* put_mapcols(char* p, const unsigned char* above_map, std::size_t nlev)
{
    for (std::size_t l = 0; l < nlev; ++l) {
        *p++ = '\t';
        *p++ = above_map[l] ? '1' : '0';
    }
    return p;
}

std::string level_names(std::string_view base, const std::vector<double>& levels)
{
    std::string s;
    for (double l : levels) {
        s += '\t';
        s += base;
        // Levels 0.9 and 0.95 turn the base threshold into threshold_0.9 and threshold_0.95, each
        // after its tab.
        if (levels.size() > 1) {
            char buf[40];
            s += '_';
            s.append(buf, std::to_chars(buf, buf + sizeof buf, l).ptr);
        }
    }
    return s;
}

} // namespace tolmarin
