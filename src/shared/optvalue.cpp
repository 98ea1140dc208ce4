// The values of the options of tolmarin-scan and tolmarin-cross: numbers
// read with std::from_chars, whole, and the checks each option makes of its
// value; the tapers' names and the levels' text.
#include "shared/optvalue.h"

#include <charconv>
#include <cmath>

#include "periods/limits.h"
#include "signif/engine.h"

namespace tolmarin {

namespace {

// Turns the text of each option into a checked setting. The take_ functions share one pattern: the
// whole text is read, its value is checked, and a refusal writes one line to err and returns false
// with the target unchanged; only a value that has passed every check is stored. Numbers go
// through whole_real or to_long, and words are compared with the accepted names. A name's place in
// tapers is its taper value, which taper_of and taper_name both rely on, so the order must not
// change.
constexpr std::string_view tapers[] = {"rect", "parabolic", "hann", "triangle", "three-term"};

} // namespace

std::optional<long> to_long(std::string_view v)
{
    long n = 0;
    auto r = std::from_chars(v.data(), v.data() + v.size(), n);
    // On overflow from_chars still moves ptr past the digits. So 99999999999999999999 becomes
    // 2^40, for the caller's range check to refuse, while the same digits followed by a letter
    // give no value at all.
    if (r.ec == std::errc::result_out_of_range && r.ptr == v.data() + v.size())
        return v.substr(0, 1) == "-" ? -1L : long(1) << 40;  // far out of any range
    if (r.ec != std::errc() || r.ptr != v.data() + v.size())
        return std::nullopt;
    return n;
}

std::string inquotes(std::string_view v)
{
    return "'" + std::string(v) + "'";
}

bool positive_finite(float f)
{
    return std::isfinite(f) && f > 0.0f;
}

// --periods MIN:MAX or P1,P2,...
bool take_periods(std::string_view v, gridopts& g, std::string& err)
{
    // A colon anywhere makes the value a range; without one it is a list, even with a single
    // period.
    const std::size_t colon = v.find(':');
    if (colon != std::string_view::npos) {
        // Only the first colon splits: in 10:20:30 the second part is 20:30, which whole_real
        // refuses.
        auto lo = whole_real<float>(v.substr(0, colon));
        auto hi = whole_real<float>(v.substr(colon + 1));
        if (!lo || !hi) {
            err = "--periods " + inquotes(v) + ": MIN:MAX must be two numbers";
            return false;
        }
        if (!positive_finite(*lo) || !positive_finite(*hi)) {
            err = "--periods " + inquotes(v) + ": periods must be positive and finite";
            return false;
        }
        // Equal ends pass, so 41:41 is a valid range.
        if (*lo > *hi) {
            err = "--periods " + inquotes(v) + ": MIN is greater than MAX";
            return false;
        }
        // Stored only now that both ends have passed; a list from an earlier value is cleared.
        g.list = false;
        g.min = *lo;
        g.max = *hi;
        g.periods.clear();
        return true;
    }
    std::vector<float> ps;
    std::size_t b = 0;
    for (;;) {
        const std::size_t e = v.find(',', b);
        // The last item runs to the end of the text. A closing comma, as in 11,22, leaves an empty
        // last item, which is refused as not a number.
        const std::string_view item = v.substr(b, e == std::string_view::npos ? v.npos : e - b);
        auto p = whole_real<float>(item);
        if (!p) {
            err = "--periods " + inquotes(v) + ": " + inquotes(item) +
                  " is not a number (give MIN:MAX or a list such as 11,22,41)";
            return false;
        }
        if (!positive_finite(*p)) {
            err = "--periods " + inquotes(v) + ": periods must be positive and finite";
            return false;
        }
        // Tested before the append, so exactly maxperiods periods are accepted and the next one is
        // refused.
        if (ps.size() == static_cast<std::size_t>(maxperiods)) {
            err = "--periods lists more than " + std::to_string(maxperiods) + " periods";
            return false;
        }
        ps.push_back(*p);
        if (e == std::string_view::npos)
            break;
        b = e + 1;
    }
    // min and max keep their former values here; list tells the two forms apart.
    g.list = true;
    g.periods = std::move(ps);
    return true;
}

// A whole number from lo to hi for --count and --threads.
bool take_whole(std::string_view what, std::string_view v, long lo, long hi,
                std::string_view range, int& to, std::string& err)
{
    auto n = to_long(v);
    if (!n) {
        err = std::string(what) + ": not a whole number";
        return false;
    }
    if (*n < lo || *n > hi) {
        err = std::string(what) + ": " + std::string(range);
        return false;
    }
    // lo and hi must themselves fit an int for this conversion to keep the value.
    to = static_cast<int>(*n);
    return true;
}

// --max-gap: a positive number of periods, or inf.
bool take_maxgap(std::string_view what, std::string_view v, fitopts& f, std::string& err)
{
    auto g = whole_real<double>(v);
    // Infinity passes, as from_chars reads inf and it is greater than 0; NaN, zero and negative
    // numbers do not.
    if (!g || std::isnan(*g) || !(*g > 0.0)) {
        err = std::string(what) + ": the largest gap is a positive number of periods, or inf";
        return false;
    }
    f.maxgap = *g;
    return true;
}

bool take_mincond(std::string_view what, std::string_view v, fitopts& f, std::string& err)
{
    auto q = whole_real<double>(v);
    // Written as a negated range so that NaN, which fails both comparisons, is refused; 0 and 1
    // themselves are allowed.
    if (!q || !(*q >= 0.0 && *q <= 1.0)) {
        err = std::string(what) + ": the least conditioning is a number from 0 to 1";
        return false;
    }
    f.mincond = *q;
    return true;
}

// --level L or a list L1,L2,...: each in (0, 1), each once.
bool take_levels(std::string_view what, std::string_view v, significance_settings& g, std::string& err)
{
    std::vector<double> ls;
    std::size_t b = 0;
    for (;;) {
        const std::size_t e = v.find(',', b);
        const std::string_view item = v.substr(b, e == std::string_view::npos ? v.npos : e - b);
        auto l = whole_real<double>(item);
        // Here both ends are excluded: 0 and 1 are refused, as is NaN.
        if (!l || !(*l > 0.0 && *l < 1.0)) {
            err = std::string(what) + ": " + inquotes(item) +
                  " is not a level between 0 and 1 (give L or a list such as 0.9,0.95,0.99)";
            return false;
        }
        // Compares the values and not the texts, so 0.9 and 0.90 are the same level.
        for (double x : ls)
            if (x == *l) {
                err = std::string(what) + ": the level " + inquotes(item) + " is given twice";
                return false;
            }
        // A repeated level has been refused by now, so the limit counts distinct levels.
        if (ls.size() == static_cast<std::size_t>(maxlevels)) {
            err = std::string(what) + ": at most " + std::to_string(maxlevels) + " levels";
            return false;
        }
        ls.push_back(*l);
        if (e == std::string_view::npos)
            break;
        b = e + 1;
    }
    g.levels = std::move(ls);
    return true;
}

// --tau: a positive, finite persistence time.
bool take_tau(std::string_view what, std::string_view v, significance_settings& g, std::string& err)
{
    auto t = whole_real<double>(v);
    // Unlike the largest gap, inf is not accepted here.
    if (!t || !std::isfinite(*t) || !(*t > 0.0)) {
        err = std::string(what) + ": the persistence time must be a positive, finite number";
        return false;
    }
    g.tau = *t;
    return true;
}

// --wfac: a positive, finite window factor.
bool take_wfac(std::string_view what, std::string_view v, float& wfac, std::string& err)
{
    auto w = whole_real<float>(v);
    // Read directly as float, so a number beyond float's range, such as 1e39, is refused here and
    // does not become infinity.
    if (!w || !positive_finite(*w)) {
        err = std::string(what) + ": the window factor must be a positive, finite number";
        return false;
    }
    wfac = *w;
    return true;
}

// --taper: 0 to 4 or rect, parabolic, hann, triangle, three-term.
bool take_taper(std::string_view what, std::string_view v, taper& shape, std::string& err)
{
    const std::optional<taper> t = taper_of(v);
    if (!t) {
        err = std::string(what) +
              ": the taper is 0 to 4 or rect, parabolic, hann, triangle, three-term";
        return false;
    }
    shape = *t;
    return true;
}

// --null: ar1 or bootstrap.
bool take_null(std::string_view what, std::string_view v, significance_settings& g, std::string& err)
{
    if (v != "ar1" && v != "bootstrap") {
        err = std::string(what) + ": the null is ar1 or bootstrap";
        return false;
    }
    // Only the two names get this far, so anything but ar1 is bootstrap.
    g.null = v == "ar1" ? null_kind::ar1 : null_kind::bootstrap;
    return true;
}

// --detrend: none or linear.
bool take_detrend(std::string_view what, std::string_view v, bool& detrend, std::string& err)
{
    if (v != "none" && v != "linear") {
        err = std::string(what) + ": the detrending is none or linear";
        return false;
    }
    detrend = v == "linear";
    return true;
}

// --origin: a finite number, in the series' time unit.
bool take_origin(std::string_view what, std::string_view v, std::optional<double>& origin,
                 std::string& text, std::string& err)
{
    auto t0 = whole_real<double>(v);
    if (!t0 || !std::isfinite(*t0)) {
        err = std::string(what) +
              ": the origin must be a finite number, in the series' time unit";
        return false;
    }
    origin = *t0;
    text = std::string(v);
    return true;
}

// --time-unit: a word on one line.
bool take_timeunit(std::string_view what, std::string_view v, std::string& unit,
                   std::string& err)
{
    // Only an empty text and line breaks are refused; a unit with spaces in it passes.
    if (v.empty() || v.find_first_of("\r\n") != std::string_view::npos) {
        err = std::string(what) +
              ": the time unit must be a word such as years or days, on one line";
        return false;
    }
    unit = std::string(v);
    return true;
}

// -o NAME: the name of the results, not a folder.
bool take_name(std::string_view v, std::string& name, std::string& err)
{
    // The empty test must come first, because back() needs at least one character. out/ is refused
    // and out/run passes.
    if (v.empty() || v.back() == '/') {
        err = "-o " + inquotes(v) +
              ": NAME must name a file (NAME.tsv, NAME.periods.tsv and NAME.plt)";
        return false;
    }
    name = std::string(v);
    return true;
}

// --seed: a whole number that fits 32 bits.
bool take_seed(std::string_view what, std::string_view v, significance_settings& g, std::string& err)
{
    auto n = to_long(v);
    // The range is that of an unsigned 32-bit number, so the conversion below loses nothing; a
    // number that overflowed in to_long falls outside it on either side.
    if (!n || *n < 0 || *n > 4294967295L) {
        err = std::string(what) + ": the seed is a whole number from 0 to 4294967295";
        return false;
    }
    g.seed = static_cast<std::uint32_t>(*n);
    return true;
}

bool take_fit(std::string_view what, std::string_view v, fitopts& f, std::string& err)
{
    if (v != "tolmarin" && v != "weighted") {
        err = std::string(what) + ": the fit is tolmarin or weighted";
        return false;
    }
    // False for tolmarin, the one other name that passes the check.
    f.weighted = v == "weighted";
    return true;
}

std::optional<taper> taper_of(std::string_view v)
{
    // Just one digit counts as a number: 2 gives hann, while 02 and 5 match no name either and
    // give none.
    if (v.size() == 1 && v[0] >= '0' && v[0] <= '4')
        return static_cast<taper>(v[0] - '0');
    // The bound must match the number of names in tapers.
    for (int i = 0; i < 5; ++i)
        if (v == tapers[i])
            return static_cast<taper>(i);
    return std::nullopt;
}

std::string_view taper_name(taper shape)
{
    const int i = static_cast<int>(shape);
    // A value outside the five shapes gives a question mark and does not read past the table.
    return i >= 0 && i <= 4 ? tapers[i] : std::string_view("?");
}

std::string level_text(double level)
{
    // The shortest form of a double takes at most 24 characters, so the conversion cannot run out
    // of room and r.ec is not tested. 0.95 gives 0.95, without trailing digits.
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, level);
    return std::string(buf, r.ptr);
}

} // namespace tolmarin
