// The pieces of the plot scripts that tolmarin-scan and tolmarin-cross
// share: the outline of the significant windows and gnuplot's quoting.
#include "shared/outline.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tolmarin {

namespace {

using span_t = std::pair<double, double>;

// The time spans of the significant windows of one period, runs of
// neighbours joined.
std::vector<span_t> sig_spans(const sigperiod& sp, double level, double half)
{
    std::vector<span_t> out;
    const std::size_t n = sp.time.size();
    for (std::size_t k = 0; k < n; ++k) {
        if (!significant(sp.p_value[k], level))
            continue;
        // The window's box, as the script draws it (boxes_head).
        const double t = sp.time[k];
        const double b = k + 1 < n ? 0.5 * (t + double(sp.time[k + 1]))
                         : k > 0   ? t + 0.5 * (t - double(sp.time[k - 1]))
                                   : t + half;
        const double a = k > 0 ? 0.5 * (double(sp.time[k - 1]) + t) : t - (b - t);
        if (!out.empty() && out.back().second >= a)
            out.back().second = std::max(out.back().second, b);
        else
            out.push_back({a, b});
    }
    return out;
}

// The time covered by one of a and b but not by both, as spans.
std::vector<span_t> either_not_both(const std::vector<span_t>& a, const std::vector<span_t>& b)
{
    std::vector<std::pair<double, int>> ends;  // time, which set (0 a, 1 b)
    for (const span_t& x : a) {
        ends.push_back({x.first, 0});
        ends.push_back({x.second, 0});
    }
    for (const span_t& x : b) {
        ends.push_back({x.first, 1});
        ends.push_back({x.second, 1});
    }
    std::sort(ends.begin(), ends.end());
    std::vector<span_t> out;
    bool in[2] = {false, false};
    for (std::size_t i = 0; i < ends.size(); ++i) {
        in[ends[i].second] = !in[ends[i].second];
        if (i + 1 == ends.size() || in[0] == in[1] || ends[i + 1].first <= ends[i].first)
            continue;
        if (!out.empty() && out.back().second == ends[i].first)
            out.back().second = ends[i + 1].first;
        else
            out.push_back({ends[i].first, ends[i + 1].first});
    }
    return out;
}

// Keeps of the significant spans (per period, in grid order) only the
// patches that can be seen: spans of neighbouring periods that overlap in
// time are one patch, and a patch stays when it covers at least
// patchshare of the map's time axis and, on a grid of gridbands periods or
// more, at least two periods. On long records a few percent of the cells
// are significant by chance, each in a patch of a few windows; outlined,
// they would hide the map under a mesh of tiny rings.
constexpr double patchshare = 0.01;
constexpr std::size_t gridbands = 10;

void keep_patches(std::vector<std::vector<span_t>>& spans)
{
    std::vector<std::size_t> first(spans.size() + 1, 0);  // index of period i's first span
    for (std::size_t i = 0; i < spans.size(); ++i)
        first[i + 1] = first[i] + spans[i].size();
    const std::size_t n = first.back();
    if (n == 0)
        return;
    std::vector<std::size_t> root(n);
    for (std::size_t j = 0; j < n; ++j)
        root[j] = j;
    auto find = [&root](std::size_t j) {
        while (root[j] != j)
            j = root[j] = root[root[j]];
        return j;
    };
    double tlo = INFINITY, thi = -INFINITY;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        for (const span_t& a : spans[i]) {
            tlo = std::min(tlo, a.first);
            thi = std::max(thi, a.second);
        }
        if (i + 1 == spans.size())
            break;
        // Spans of both periods are in time order: one sweep pairs them.
        std::size_t a = 0, b = 0;
        while (a < spans[i].size() && b < spans[i + 1].size()) {
            const span_t& x = spans[i][a];
            const span_t& y = spans[i + 1][b];
            if (x.first < y.second && y.first < x.second)
                root[find(first[i] + a)] = find(first[i + 1] + b);
            (x.second < y.second ? a : b) += 1;
        }
    }
    struct patch {
        double lo = INFINITY, hi = -INFINITY;
        std::size_t bands = 0, lastband = SIZE_MAX;
    };
    std::vector<patch> p(n);
    for (std::size_t i = 0; i < spans.size(); ++i)
        for (std::size_t a = 0; a < spans[i].size(); ++a) {
            patch& q = p[find(first[i] + a)];
            q.lo = std::min(q.lo, spans[i][a].first);
            q.hi = std::max(q.hi, spans[i][a].second);
            if (q.lastband != i) {
                ++q.bands;
                q.lastband = i;
            }
        }
    const double mintime = patchshare * (thi - tlo);
    const std::size_t minbands = spans.size() >= gridbands ? 2 : 1;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        std::vector<span_t> kept;
        for (std::size_t a = 0; a < spans[i].size(); ++a) {
            const patch& q = p[find(first[i] + a)];
            if (q.hi - q.lo >= mintime && q.bands >= minbands)
                kept.push_back(spans[i][a]);
        }
        spans[i] = std::move(kept);
    }
}

} // namespace

std::vector<segment> sig_outline(const sigmap& m, double level, const std::vector<double>& lo,
                                 const std::vector<double>& hi, double halfstep)
{
    std::vector<segment> out;
    const std::size_t n = std::min(m.per.size(), lo.size());
    if (n == 0)
        return out;
    std::vector<std::vector<span_t>> spans(n);
    for (std::size_t i = 0; i < n; ++i)
        spans[i] = sig_spans(m.per[i], level, halfstep);
    keep_patches(spans);
    std::vector<span_t> below;  // the spans of the period beneath
    for (std::size_t i = 0; i <= n; ++i) {
        const std::vector<span_t> here = i < n ? spans[i] : std::vector<span_t>{};
        const double edge = i < n ? lo[i] : hi[n - 1];
        for (const span_t& x : either_not_both(below, here))
            out.push_back({x.first, edge, x.second, edge});
        for (const span_t& x : here) {
            out.push_back({x.first, lo[i], x.first, hi[i]});
            out.push_back({x.second, lo[i], x.second, hi[i]});
        }
        below = here;
    }
    return out;
}

std::string gp_quote(const std::string& s)
{
    std::string r = "'";
    for (char c : s) {
        if (c == '\'')
            r += "''";
        else if (c == '\n' || c == '\r')
            r += ' ';
        else
            r += c;
    }
    return r + "'";
}

} // namespace tolmarin
