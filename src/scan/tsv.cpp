// Rendering of the scan's table rows.
#include "scan/tsv.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tolmarin {

namespace {

// Writes v at p, returns the end.
char* put_num(char* p, float v)
{
    std::string_view s;
    // NaN is tested before the sign matters, so a negative NaN gets the same text as a positive
    // one; finite values take the shortest text that reads back as the same float, 0.1f giving
    // 0.1.
    if (std::isnan(v))
        s = tsv_nan;
    else if (std::isinf(v))
        s = v < 0.0f ? tsv_neginf : tsv_inf;
    else
        return std::to_chars(p, p + tsv_numroom, v).ptr;
    return std::copy(s.begin(), s.end(), p);
}

} // namespace

void add_tsvnum(std::string& out, float v)
{
    char buf[tsv_numroom];
    out.append(buf, put_num(buf, v));
}

void add_tsvrow(std::string& out, std::string_view period, float time, float amp, float phase,
                float signal, bool fitted)
{
    char buf[tsvrow_room];
    out.append(buf, put_tsvrow(buf, period, time, amp, phase, signal, fitted));
}

char* put_tsvrow(char* p, std::string_view period, float time, float amp, float phase,
                 float signal, bool fitted)
{
    // Nothing below checks the room left at p, so an overlong period is cut to bound its share of
    // the row.
    if (period.size() > tsv_numroom)
        period = period.substr(0, tsv_numroom);
    p = std::copy(period.begin(), period.end(), p);
    *p++ = '\t';
    p = put_num(p, time);
    *p++ = '\t';
    if (fitted) {
        p = put_num(p, amp);
        *p++ = '\t';
        p = put_num(p, phase);
        *p++ = '\t';
        p = put_num(p, signal);
        *p++ = '\t';
        *p++ = '1';
    } else {
        // The amp, phase and signal arguments are ignored here, yet the row keeps its six columns.
        for (int i = 0; i < 3; ++i) {
            p = std::copy(tsv_nan.begin(), tsv_nan.end(), p);
            *p++ = '\t';
        }
        *p++ = '0';
    }
    *p++ = '\n';
    // One past the newline; no terminating null is written.
    return p;
}

} // namespace tolmarin
