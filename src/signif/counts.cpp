// The counts and order statistics of each window and period: the ranks of
// the levels, the thresholds among the surrogates, each window's p-value
// and thresholds searched in bands, and what the mean amplitude's test
// keeps of each window. Comparisons, selections and sums in
// a fixed order: exact, or the same on every machine.
#include <algorithm>
#include <cmath>

#include "signif/task.h"

namespace tolmarin {

rankorder rank_order(const std::vector<double>& levels, int K)
{
    rankorder rk;
    for (std::size_t l = 0; l < levels.size(); ++l)
        rk.emplace_back(threshold_rank(levels[l], K), l);
    std::sort(rk.begin(), rk.end());
    return rk;
}

// Ranks are taken from the lowest up: once the values are split at one
// rank, the next higher rank lies among the values above it.
bool thresholds(std::vector<double>& v, int n, int K, const rankorder& rk, double* out)
{
    const int out_of_v = K - n;
    if (!rk.empty() && rk[0].first <= K && rk[0].first - out_of_v < 1)
        return false;
    int lo = 0;
    for (const auto& [r, l] : rk) {
        if (r > K) {
            out[l] = inf;
            continue;
        }
        // nth_element gives the value of rank r whatever order it leaves
        // the rest in.
        const int at = r - 1 - out_of_v;
        std::nth_element(v.begin() + lo, v.begin() + at, v.begin() + n);
        out[l] = v[std::size_t(at)];
        lo = at;
    }
    return true;
}

namespace {

// What the mean amplitude's test keeps of one tested window, from its
// amplitudes a[0 .. K] (the data's first): each column's sum of amplitudes
// over the windows in order (sums[0 .. K]).
void add_to_sums(const double* __restrict a, int K, double* __restrict sums)
{
    // Element by element, with no sum across elements, so that the compiler
    // may use vectors here with the same bits.
    for (int q = 0; q <= K; ++q)
        sums[q] = sums[q] + a[q];
}

} // namespace

// Each level's threshold is looked for in a narrow band around the
// neighbouring window's, which holds it nearly always: one pass counts the
// values above the band and gathers the few inside it, and a small
// selection among those gives the exact order statistic. Where the band
// misses, every value is searched, and the next window widens its band.
// The route never changes what is found.
void start_count(const signifkernels& kt, int K, const std::vector<double>& levels, worker& w,
                 periodsignif& out, windowcount& wc)
{
    wc.kt = &kt;
    wc.K = K;
    wc.nl = levels.size();
    wc.rk = rank_order(levels, K);
    wc.nb = std::min(wc.rk.size(), std::size_t(maxbands));
    wc.w = &w;
    wc.out = &out;
    for (std::size_t b = 0; b < wc.nb; ++b) {
        wc.lo[b] = wc.hi[b] = 0.0;
        wc.halfwidth[b] = 0.01;
        wc.have[b] = false;
    }
    w.sorted.resize(std::size_t(K) + 1); // room for the last value stored, not kept
    for (std::size_t b = 0; b < wc.nb; ++b)
        w.band[b].resize(std::size_t(K) + 4);
}

namespace {

// The thresholds th of the levels searched in their bands from the counts
// of the live bands (those of the levels of finite rank that had a
// neighbour's threshold to start from, in order) in bandv; true when some
// level must be searched among all values.
bool band_thresholds(windowcount& wc, double* const* bandv, double* th)
{
    const int K = wc.K;
    bool all = wc.rk.size() > wc.nb;
    int q = 0;
    for (std::size_t b = 0; b < wc.nb; ++b) {
        const auto [r, l] = wc.rk[b];
        if (r > K) {
            th[l] = inf;
            continue;
        }
        bool found = false;
        if (wc.have[b]) {
            // The r-th smallest is the m-th largest.
            const int m = K - r + 1;
            const int in = wc.inband[q], over = wc.cnt[q];
            if (over < m && m <= over + in) {
                double* v = bandv[q];
                const int at = in - (m - over);
                std::nth_element(v, v + at, v + in);
                th[l] = v[at];
                found = true;
                if (in > 64)
                    wc.halfwidth[b] *= 0.5;
            }
            ++q;
        }
        if (!found) {
            all = true;
            wc.halfwidth[b] = std::min(2.0 * wc.halfwidth[b], 0.25);
        }
    }
    return all;
}

} // namespace

void count_window(windowcount& wc, int k, const double* a)
{
    const int K = wc.K;
    worker& w = *wc.w;
    periodsignif& out = *wc.out;
    const double d = a[0];
    int live = 0;
    double blo[maxbands], bhi[maxbands];
    double* bandv[maxbands];
    for (std::size_t b = 0; b < wc.nb; ++b) {
        if (wc.rk[b].first > K || !wc.have[b])
            continue;
        blo[live] = wc.lo[b];
        bhi[live] = wc.hi[b];
        bandv[live] = w.band[b].data();
        ++live;
    }
    const int above = wc.kt->counts(a + 1, K, d, w.column_max.data() + 1, live, blo, bhi, wc.cnt,
                                    bandv, wc.inband);
    double* th = out.threshold.data() + std::size_t(k) * wc.nl;
    if (band_thresholds(wc, bandv, th)) {
        std::copy(a + 1, a + 1 + K, w.sorted.begin());
        thresholds(w.sorted, K, K, wc.rk, th);
    }
    for (std::size_t b = 0; b < wc.nb; ++b) {
        const double t = th[wc.rk[b].second];
        wc.have[b] = std::isfinite(t) && t > 0.0;
        wc.lo[b] = t * (1.0 - wc.halfwidth[b]);
        wc.hi[b] = t * (1.0 + wc.halfwidth[b]);
    }
    out.amp[std::size_t(k)] = d;
    out.p_value[std::size_t(k)] = double(1 + above) / double(K + 1);
    add_to_sums(a, K, w.sums.data());
    ++w.tested;
}

void order_thresholds(std::vector<double>& v, const std::vector<double>& levels,
                      std::vector<double>& out)
{
    const int K = static_cast<int>(v.size());
    out.assign(levels.size(), nan);
    for (double x : v)
        if (std::isnan(x) || x == -inf)
            return;
    if (K > 0)
        thresholds(v, K, K, rank_order(levels, K), out.data());
}

int threshold_rank(double level, int K)
{
    // A level such as 0.68 is not a binary fraction, and 0.68 * 75 comes out
    // 51.00000000000001 in double: the hair is not a rank. (0.8 * 60 and
    // 0.95 * 1000 happen to round to exactly 48 and 950.)
    const double r = std::ceil(level * double(K + 1) - 1e-9);
    return r > double(K) ? K + 1 : std::max(1, static_cast<int>(r));
}

} // namespace tolmarin
