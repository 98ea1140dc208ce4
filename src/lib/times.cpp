// The library's times in double (the shift by an origin and the warning
// when single precision does not keep the times' spacings) and the
// programs' warnings of a sweep and of a scan, in their words.
#include <charconv>
#include <string>

#include "analysis/sweep.h"
#include "output/messages.h"
#include "shared/perstats.h"
#include "series/times.h"
#include "tolmarin/tolmarin.h"

namespace tolmarin {

namespace {

// Text that reads back as the same double; 32 bytes are enough for any value in this form.
std::string shortest(double v)
{
    char buf[32];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

} // namespace

// Shifts the times by the origin, or by 0 without one, and rounds them to float, then compares the
// result with the double times. Changed spacings only add a warning to d; the times are returned
// either way, so a caller who cares must look at d.
std::vector<float> single_times(const std::vector<double>& t, std::optional<double> origin,
                                diagnostics& d, std::string_view name, option_names names)
{
    std::vector<float> f = shifted_times(t, origin.value_or(0.0));
    const timeshift ts = check_times(t, f, origin.value_or(0.0));
    if (ts.changed > 0) {
        precisionfind p;
        p.spacings = ts.spacings;
        p.changed = ts.changed;
        p.equal = ts.equal;
        p.first = ts.first;
        // Left empty when no origin was given, which keeps that case apart from a given origin of
        // 0, shown as "0".
        p.origin = origin ? shortest(*origin) : std::string();
        p.suggest = shortest(suggested_origin(t));
        d.warnings.push_back(precision_warning(
            name, p, names == option_names::keyword ? optstyle::keyword : optstyle::command));
    }
    return f;
}

namespace {

// "warning: NAME: ..." from "warning: ...", for a name that is not empty.
std::string named(std::string w, std::string_view name)
{
    // For the name "a.txt", "warning: x" becomes "warning: a.txt: x". A text without this head is
    // returned unchanged, and compare copes with one shorter than the head.
    constexpr std::string_view head = "warning: ";
    if (!name.empty() && w.compare(0, head.size(), head) == 0)
        w.insert(head.size(), std::string(name) + ": ");
    return w;
}

} // namespace

// At most one of the two warnings for a sweep without rows is given, chosen by whether the gap or
// conditioning test skipped a window. The three after them are independent, and their order here
// is the order of the output.
std::vector<std::string> sweep_warnings(const series& s, const settings& c,
                                        const sweep_result& r, std::string_view name,
                                        option_names names)
{
    std::vector<std::string> out;
    const int n = static_cast<int>(s.t.size());
    const optstyle style = names == option_names::keyword ? optstyle::keyword : optstyle::command;
    if (r.fitted == 0 && r.gap + r.conditioning > 0) {
        // Tests that tolmarin does not have skipped them (a finite max_gap,
        // a min_conditioning above 0): said by the tests' counts.
        out.push_back("warning: " + (name.empty() ? std::string("the sweep") : std::string(name)) +
                      " holds no row: every window was skipped, " + std::to_string(r.nyquist) +
                      " by the local Nyquist test, " + std::to_string(r.gap) +
                      " by the gap test (" + option_named(style, "max-gap") + ") and " +
                      std::to_string(r.conditioning) + " by the conditioning test (" +
                      option_named(style, "min-conditioning") + ")");
    } else if (r.fitted == 0) {
        // The span runs from the first time to the last but one: 0, 1, 2, 5 give 2. Below three
        // points it is 0, which also keeps n - 2 from going negative for an empty or one-point
        // series.
        const float span =
            n < 3 ? 0.0f : static_cast<float>(double(s.t[std::size_t(n - 2)]) - double(s.t[0]));
        out.push_back(norow_sweep_warning(name, r.nyquist, n, winwidth_of(c.period, c.wfac),
                                          span));
    }
    if (r.wide_gaps > 0)
        out.push_back(widegap_warning(name, r.wide_gaps, c.period, r.first_wide_gap,
                                      names == option_names::keyword ? optstyle::keyword
                                                                     : optstyle::command));
    if (r.ill > 0)
        out.push_back(illcond_warning(name.empty() ? std::string() : std::string(name) + ": ",
                                      r.ill, r.first_ill));
    // limit_warning is not given the name, so named puts it in afterwards; the calls above pass it
    // themselves.
    if (r.limit > 0)
        out.push_back(named(limit_warning(r.limit), name));
    return out;
}

std::vector<std::string> scan_warnings(const series& s, const scan_settings&,
                                       const std::vector<period_counts>& per,
                                       std::string_view name, option_names names)
{
    std::vector<periodstats> ps;
    long long big = 0;
    for (const period_counts& p : per) {
        periodstats q;
        q.period = p.period;
        q.windows = p.windows;
        q.fitted = p.fitted;
        q.nyquist = p.nyquist;
        q.gap = p.gap;
        q.conditioning = p.conditioning;
        ps.push_back(q);
        // Only the total over the periods is handed on: limits of 2, 0 and 3 arrive as 5.
        big += p.limit;
    }
    std::vector<std::string> out;
    // The warnings are built from all periods together, then each gets the name; the strings
    // belong to the temporary list, so they can be moved.
    for (std::string& w : period_warnings(ps, static_cast<int>(s.t.size()), big,
                                          names == option_names::keyword))
        out.push_back(named(std::move(w), name));
    return out;
}

} // namespace tolmarin
