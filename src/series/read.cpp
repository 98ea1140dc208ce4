// The series reader: skips the comment lines at the top of the series file,
// then reads time-value pairs in free numeric format into the series. Collects
// warnings for text a lone CR hides, pairs made from two lines and a series
// that ends before the file, and counts the pairs that are not finite.
#include "series/read.h"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "io/textlines.h"
#include "series/number.h"

namespace tolmarin {

namespace {

constexpr std::size_t none = std::string_view::npos;

// Longest piece of a line that a warning quotes.
constexpr std::size_t quotewidth = 80;

// A blank or a tab.
bool isgap(char c)
{
    return c == ' ' || c == '\t';
}

// A line's content ends at its first CR or LF (src/io/textlines.h).
bool isend(char c)
{
    return c == '\r' || c == '\n';
}

// Ends a field, together with the end of the data.
bool issep(char c)
{
    return isgap(c) || isend(c) || c == ',' || c == '/';
}

// The content of the line starting at p.
std::string_view content(std::string_view d, std::size_t p)
{
    return d.substr(p, content_end(d, p) - p);
}

// The start of the line after the one holding p, as line_after gives it;
// a line's end is mostly where its last field stops, and that needs no search.
std::size_t next_line(std::string_view d, std::size_t p)
{
    return p < d.size() && d[p] == '\n' ? p + 1 : line_after(d, p);
}

// The repeat count r of an r*c field: digits only, not zero. A count too
// large to hold is as good as any count above 2.
bool repeat(std::string_view s, unsigned long long& r)
{
    if (s.empty() || s.find_first_not_of("0123456789") != none)
        return false;
    auto res = std::from_chars(s.data(), s.data() + s.size(), r);
    if (res.ec == std::errc::result_out_of_range)
        r = 2;
    return r > 0;
}

// Takes one field into v from item i on: a number; r*c, the number c r
// times; or r*, r empty fields (the items stay as they are). Repeats beyond
// the pair are dropped. False when the field is none of these.
bool takefield(std::string_view f, float (&v)[2], int& i, std::string_view& ttext)
{
    unsigned long long r = 1;
    std::string_view c = f;
    std::size_t star = f.find('*');
    if (star != none) {
        if (!repeat(f.substr(0, star), r))
            return false;
        c = f.substr(star + 1);
    }
    float y = 0.0f;
    if (!c.empty() && !to_real(c, y))
        return false;
    if (i == 0 && !c.empty())
        ttext = c;
    for (; r > 0 && i < 2; --r, ++i)
        if (!c.empty())
            v[i] = y;
    return true;
}

// One pair as read, the line where its first item stands, and whether its
// last item stands on a later line.
struct onepair {
    float t = 0.0f;
    float x = 0.0f;
    std::size_t line = 0;  // start of the line of the first item
    bool split = false;
    bool blank = false;    // the second item's field follows the first's after blanks only
    std::string_view ttext;  // the time's text; empty when it was left at 0.0
};

// Reads one pair from position p, the start of a line: line ends and blanks
// separate numbers, so empty lines are passed over and a lone number is the
// time whose value comes from a later line. An empty field (before a first
// comma, or between two commas) and a slash leave their items at 0.0. On
// success r holds the pair and p moves to the line after the last one used,
// so that the rest of that line is ignored. False when the data end first
// or a field is not a number.
bool readpair(std::string_view d, std::size_t& p, onepair& r)
{
    float v[2] = {0.0f, 0.0f};
    int i = 0;
    // A comma here closes an empty field: true until the first field.
    bool comma = true;
    bool begun = false;
    bool split = false;
    std::size_t ls = p;  // start of the line of q
    std::size_t first = p;
    std::size_t q = p;
    while (i < 2) {
        while (q < d.size() && (isgap(d[q]) || isend(d[q]))) {
            if (isgap(d[q])) {
                ++q;
                continue;
            }
            q = ls = next_line(d, q);
            if (begun)
                split = true;
        }
        if (q == d.size())
            return false;
        if (d[q] == '/')
            break;
        if (!begun) {
            begun = true;
            first = ls;
        }
        if (d[q] == ',') {
            if (comma)
                ++i;
            comma = true;
            ++q;
            continue;
        }
        // Most fields are one number in the plain form, read where it
        // stands: the number's end is the field's when a separator or the
        // end of the data follows it. Anything else takes the field whole.
        const char* b = d.data() + q;
        const char* end = d.data() + d.size();
        float y = 0.0f;
        if (i == 1 && !comma)
            r.blank = true;
        const char* t = plain_real(b, end, y);
        if (t != b && (t == end || issep(*t))) {
            if (i == 0)
                r.ttext = std::string_view(b, static_cast<std::size_t>(t - b));
            v[i++] = y;
            comma = false;
            q = static_cast<std::size_t>(t - d.data());
            continue;
        }
        std::size_t e = q;
        while (e < d.size() && !issep(d[e]))
            ++e;
        if (!takefield(d.substr(q, e - q), v, i, r.ttext))
            return false;
        comma = false;
        q = e;
    }
    r.t = v[0];
    r.x = v[1];
    r.line = first;
    r.split = split;
    p = next_line(d, q);
    return true;
}

// After a pair that could not be read from position p on: when non-empty
// lines remain from the line where its reading began, one warning naming
// that line (its content cut to 80 characters) and the number of non-empty
// lines not read. Lines of blanks and tabs count as empty.
void warn_unread(std::string_view d, std::size_t p, std::string_view name, diagnostics& diag)
{
    std::size_t first = none;
    long n = 0;
    for (std::size_t q = p; q < d.size(); q = line_after(d, q)) {
        if (content(d, q).find_first_not_of(" \t") == none)
            continue;
        if (n == 0)
            first = q;
        ++n;
    }
    if (n == 0)
        return;
    diag.warnings.push_back("warning: " + std::string(name) + ": the series ends before line " +
                std::to_string(line_number(d, first)) + " \"" +
                std::string(content(d, first).substr(0, quotewidth)) + "\": " +
                std::to_string(n) + (n == 1 ? " non-empty line" : " non-empty lines") +
                " not read");
}

// Text after a carriage return that no line feed follows belongs to no line
// and is never read: a file from a system that ends lines with CR alone
// would be read as its first line only. One warning names the first line
// of the series, from p up to end, where such a CR hides more than blanks.
void warn_lonecr(std::string_view d, std::size_t p, std::size_t end, std::string_view name,
                 diagnostics& diag)
{
    if (d.substr(p, end - p).find('\r') == none)
        return;
    for (; p < end; p = line_after(d, p)) {
        if (!hides_text(d, p))
            continue;
        diag.warnings.push_back("warning: " + std::string(name) + ": line " + std::to_string(line_number(d, p)) +
                    " holds a carriage return that does not end it; what follows that"
                    " carriage return up to the next line feed is not read");
        return;
    }
}

// The pairs whose value stands on a later line than their time: a line
// that holds a single number takes the next number as its value, which is
// right for a file of one number per line and a slip anywhere else. One
// warning names the line where the first of the n pairs begins (its content
// cut to 80 characters) and counts them.
void warn_split(std::string_view d, std::size_t first, long n, std::string_view name,
                diagnostics& diag)
{
    if (n == 0)
        return;
    diag.warnings.push_back("warning: " + std::string(name) + ": the pair that begins on line " +
                std::to_string(line_number(d, first)) + " \"" +
                std::string(content(d, first).substr(0, quotewidth)) +
                "\" takes its value from a later line: " + std::to_string(n) +
                (n == 1 ? " pair" : " pairs") + " made from two lines");
}

// Whether the line starting at p holds a comma between two digits.
bool digit_comma(std::string_view d, std::size_t p)
{
    const std::string_view c = content(d, p);
    const auto digit = [](char ch) { return ch >= '0' && ch <= '9'; };
    for (std::size_t q = c.find(','); q != none; q = c.find(',', q + 1))
        if (q > 0 && q + 1 < c.size() && digit(c[q - 1]) && digit(c[q + 1]))
            return true;
    return false;
}

} // namespace

std::string comma_warning(std::string_view name, long long lines, long long first,
                          std::string_view text)
{
    std::string w = "warning: " + std::string(name) + ": line " + std::to_string(first) +
                    " \"" + std::string(text.substr(0, quotewidth)) +
                    "\" holds a comma between two digits, which the reader takes for a"
                    " separator, not a decimal comma (1,5 reads as 1 and 5): write decimals with"
                    " a point";
    if (lines > 1)
        w += "; " + std::to_string(lines - 1) +
             (lines == 2 ? " more line like it" : " more lines like it");
    return w;
}

readend parse_series_text(std::string_view d, std::string_view name, const readopts& o,
                          series& s, diagnostics& diag)
{
    s.t.clear();
    s.x.clear();
    if (o.times)
        o.times->clear();
    diag.missing = 0;
    diag.first_missing_line = 0;

    // Comment lines count only at the top, and only a "#" in the very first
    // column makes one; an empty line ends them like a data line.
    std::size_t p = 0;
    while (p < d.size() && d[p] == '#')
        p = line_after(d, p);
    if (p == d.size()) {
        diag.warnings.push_back("warning: " + std::string(name) +
                             ": end of file before the first data line; the series is empty");
        return readend::done;
    }

    const std::size_t first = p;
    long nsplit = 0;
    std::size_t split = 0;  // the line where the first split pair begins
    long long ncomma = 0;
    std::size_t comma = 0;  // the first line that looks like a decimal comma
    for (std::size_t pairs = 0;;) {
        std::size_t start = p;
        onepair r;
        if (!readpair(d, p, r)) {
            warn_lonecr(d, first, start, name, diag);
            warn_split(d, split, nsplit, name, diag);
            if (ncomma > 0)
                diag.warnings.push_back(comma_warning(name, ncomma, line_number(d, comma),
                                                      content(d, comma)));
            warn_unread(d, start, name, diag);
            return readend::done;
        }
        if (o.warn_comma && r.blank && !r.split && digit_comma(d, r.line) && ncomma++ == 0)
            comma = r.line;
        // Only a pair that could be read proves the file too long, so a
        // file of exactly the capacity is read whole.
        if (pairs == o.capacity)
            return readend::toomany;
        ++pairs;
        if (r.split && nsplit++ == 0)
            split = r.line;
        // The line of a missing value is counted only for the first one:
        // counting lines is a pass over the text so far.
        if (!std::isfinite(r.t) || !std::isfinite(r.x)) {
            if (diag.missing++ == 0)
                diag.first_missing_line = line_number(d, r.line);
            if (o.drop_missing)
                continue;
        }
        s.t.push_back(r.t);
        s.x.push_back(r.x);
        if (o.times) {
            double t = 0.0;
            if (!r.ttext.empty())
                to_real(r.ttext, t);
            o.times->push_back(t);
        }
    }
}

std::string missing_warning(std::string_view name, const diagnostics& d, bool dropped)
{
    if (d.missing == 0)
        return {};
    const bool one = d.missing == 1;
    std::string w = "warning: " + std::string(name) + ": " + std::to_string(d.missing) +
                    (one ? " pair has" : " pairs have") +
                    " a time or value that is not a finite number, the first on line " +
                    std::to_string(d.first_missing_line);
    if (dropped)
        return w + (one ? "; it is left out as a missing value"
                        : "; they are left out as missing values");
    return w + "; the windows that hold " + (one ? "it" : "them") +
           " give no sensible result";
}

series parse_series(std::string_view text, diagnostics& d, bool drop_missing,
                    std::string_view name)
{
    series s;
    readopts o;
    o.drop_missing = drop_missing;
    o.warn_comma = true;
    parse_series_text(text, name, o, s, d);
    std::string w = missing_warning(name, d, drop_missing);
    if (!w.empty())
        d.warnings.push_back(std::move(w));
    return s;
}

} // namespace tolmarin
