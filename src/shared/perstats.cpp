// Per-period statistics, the amplitude histogram and the warnings of
// periods without a fitted row.
#include "shared/perstats.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "output/messages.h"
#include "shared/tsv.h"

namespace tolmarin {

namespace {

constexpr float nanf = std::numeric_limits<float>::quiet_NaN();
constexpr int histshift = 16;  // 31 bits of a non-negative float, 15 kept

struct trio {
    float mean = nanf, median = nanf, max = nanf;
};

// Mean, median and largest of v, which it reorders.
trio summary(std::vector<float>& v)
{
    trio t;
    if (v.empty())
        return t;
    // Summed before nth_element reorders v, since the rounding of a floating-point sum depends on
    // the order of its terms.
    double sum = 0.0;
    for (float x : v)
        sum += double(x);
    t.mean = static_cast<float>(sum / double(v.size()));
    const std::size_t mid = v.size() / 2;
    // Puts the value of sorted position mid in its place with nothing larger before it, so for an
    // even count the lower middle value is the largest of the first half. From 4, 1, 3, 2, mid is
    // 2, upper is 3, lower is 2 and the median 2.5.
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(mid), v.end());
    const float upper = v[mid];
    if (v.size() % 2 == 1) {
        t.median = upper;
    } else {
        const float lower = *std::max_element(v.begin(), v.begin() + std::ptrdiff_t(mid));
        t.median = static_cast<float>(0.5 * (double(lower) + double(upper)));
    }
    t.max = *std::max_element(v.begin(), v.end());
    return t;
}

void add_count(std::string& out, long long n)
{
    out += std::to_string(n);
}

std::string period_list(const std::vector<float>& ps)
{
    std::string s;
    const std::size_t n = ps.size();
    for (std::size_t i = 0; i < n; ++i) {
        // More than six periods are cut to the first three and the last: at i = 3 the index jumps
        // to the end, so eight periods give three values, "..." and the eighth.
        if (n > 6 && i == 3) {
            s += ", ...";
            i = n - 1;
        }
        s += i ? ", " : "";
        add_tsvnum(s, ps[i]);
    }
    return s;
}

} // namespace

periodstats period_stats(float per, const window* w, int n, std::vector<float>& scratch)
{
    periodstats p;
    p.period = per;
    p.windows = n;
    // Each window adds to at most one count: a fitted one never has its why looked at, and one
    // skipped for a reason not tested here shows in windows alone.
    for (int k = 0; k < n; ++k) {
        if (w[k].fitted)
            ++p.fitted;
        else if (w[k].why == skip::gap)
            ++p.gap;
        else if (w[k].why == skip::nyquist)
            ++p.nyquist;
        else if (w[k].why == skip::conditioning)
            ++p.conditioning;
    }
    // summary reorders its input, so scratch is refilled for each quantity. A fitted window whose
    // amplitude is not finite still counts in p.fitted but stays out of the mean, median and
    // maximum.
    scratch.clear();
    for (int k = 0; k < n; ++k)
        if (w[k].fitted && std::isfinite(w[k].amp))
            scratch.push_back(w[k].amp);
    const trio a = summary(scratch);
    scratch.clear();
    for (int k = 0; k < n; ++k)
        if (w[k].fitted && std::isfinite(w[k].harm))
            scratch.push_back(w[k].harm);
    const trio h = summary(scratch);
    p.amp_mean = a.mean;
    p.amp_median = a.median;
    p.amp_max = a.max;
    p.harm_mean = h.mean;
    p.harm_median = h.median;
    p.harm_max = h.max;
    return p;
}

void add_periodsrow(std::string& out, const periodstats& p)
{
    add_tsvnum(out, p.period);
    // The order must match the columns of periods_header. The conditioning count is left to
    // add_periodscond, because other columns can come between.
    for (long long c : {p.windows, p.fitted, p.nyquist, p.gap}) {
        out += '\t';
        add_count(out, c);
    }
    for (float v : {p.amp_mean, p.amp_median, p.amp_max, p.harm_mean, p.harm_median, p.harm_max}) {
        out += '\t';
        add_tsvnum(out, v);
    }
    out += '\n';
}

void add_periodscond(std::string& out, const periodstats& p)
{
    out += '\t';
    add_count(out, p.conditioning);
}

void add_amp(amphist& h, float v)
{
    if (!std::isfinite(v) || v < 0.0f)
        return;
    // Negative zero passes the test above; without the mask its sign bit would give index 32768,
    // one past the last bin.
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(v) & 0x7fffffffu;
    ++h.bins[bits >> histshift];
    ++h.n;
}

float amp_quantile(const amphist& h, double q)
{
    if (h.n == 0)
        return nanf;
    // The rank ceil(q n) of the product as double arithmetic rounds it, and
    // at least 1; the count is exact in double below 2^53 values.
    const double want = q * double(h.n);
    // The cast drops the fraction and the step below rounds up: q = 0.5 of 5 values wants 2.5,
    // which becomes 2 and then rank 3.
    std::uint64_t rank = static_cast<std::uint64_t>(want);
    if (double(rank) < want)
        ++rank;
    // Keeps the rank within the counted values, so that the running sum below must reach it.
    rank = std::clamp<std::uint64_t>(rank, 1, h.n);
    std::uint64_t seen = 0;
    for (std::size_t b = 0; b < h.bins.size(); ++b) {
        seen += h.bins[b];
        // Non-negative floats sort as their bit patterns do, so the first pattern of the next bin
        // is this bin's upper edge: a value of 1.0 comes back as 1.0078125. For the topmost bin of
        // finite values that edge is infinity.
        if (seen >= rank)
            return std::bit_cast<float>(static_cast<std::uint32_t>((b + 1) << histshift));
    }
    return nanf;  // not reached: the bins hold n values
}

std::vector<std::string> norow_warnings(const std::vector<periodstats>& per, bool keywords)
{
    // These values index both why and ps, and their order is the order of the warnings. The two
    // null entries are gap and conditioning, whose texts name an option and are built below; they
    // must be picked before why is read, as a std::string cannot be made from a null pointer.
    enum { nowindow, nyquist, gap, both, conditioning, mixed, reasons };
    static const char* const why[reasons] = {
        "no window closes before the last point (the series spans too few periods)",
        "every window was skipped by the local Nyquist test (too few points per period)",
        nullptr,
        "every window was skipped, by the local Nyquist test or the gap test",
        nullptr,
        "every window was skipped, by the conditioning test or the local Nyquist or gap test",
    };
    std::vector<float> ps[reasons];
    for (const periodstats& p : per) {
        if (p.fitted > 0)
            continue;
        // The first case that fits wins, so the order matters: 8 windows with 3 skipped by
        // conditioning and 5 by the gap test are mixed, and the last three cases are reached only
        // when conditioning is 0.
        const int r = p.windows == 0                       ? nowindow
                      : p.conditioning == p.windows        ? conditioning
                      : p.conditioning > 0                 ? mixed
                      : p.gap == 0                         ? nyquist
                      : p.nyquist == 0                     ? gap
                                                           : both;
        ps[r].push_back(p.period);
    }
    const std::string gapwhy =
        "every window was skipped by the gap test (neighbouring points more than " +
        option_named(keywords ? optstyle::keyword : optstyle::command, "max-gap") +
        " periods apart)";
    const std::string condwhy =
        "every window was skipped by the conditioning test (points on too few phases of the"
        " period; see " +
        option_named(keywords ? optstyle::keyword : optstyle::command, "min-conditioning") + ")";
    std::vector<std::string> out;
    for (int r = 0; r < reasons; ++r) {
        if (ps[r].empty())
            continue;
        const std::size_t n = ps[r].size();
        // One period reads "period P gave no fitted row", several read "3 periods (P, Q, R) gave
        // no fitted row".
        out.push_back("warning: " +
                      (n == 1 ? std::string("period ") : std::to_string(n) + " periods (") +
                      period_list(ps[r]) + (n == 1 ? "" : ")") + " gave no fitted row: " +
                      (r == gap            ? gapwhy
                       : r == conditioning ? condwhy
                                           : std::string(why[r])));
    }
    return out;
}

std::vector<std::string> period_warnings(const std::vector<periodstats>& per, int npoints,
                                         long long big, bool keywords)
{
    std::vector<std::string> out;
    // all_of is true for an empty list, hence the first test: without periods norow_warnings runs
    // instead and returns nothing.
    const bool nowindow = !per.empty() && std::all_of(per.begin(), per.end(), [](const periodstats& p) {
        return p.windows == 0;
    });
    if (nowindow)
        out.push_back("warning: no period of the grid has a window: the series (" +
                      std::to_string(npoints) + (npoints == 1 ? " point" : " points") +
                      ") is too short for windows of wfac times the period");
    else
        out = norow_warnings(per, keywords);
    // Stands apart from the choice above, so it can follow either kind of warning.
    if (big > 0)
        out.push_back(limit_warning(big));
    return out;
}

} // namespace tolmarin
