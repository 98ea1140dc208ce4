// The surrogates of both series of tolmarin-cross and the test's warnings,
// in the scan's words, named by series.
#include "cross/nulls.h"

#include <string>
#include <vector>

#include "output/messages.h"
#include "periods/significance.h"
#include "signif/surrogate.h"

namespace tolmarin {

namespace {

// The test's warnings of one series (its tau's estimate at its bound,
// heavy-tailed innovations), in the scan's words, naming the series and its
// own tau option.
std::vector<std::string> series_sig_warnings(const sigmap& m, int i, const std::string& label)
{
    sigmap one = m;
    one.surrogates = 0; // the levels' warning is the pair's, said once
    std::vector<std::string> w;
    for (const std::string& line : sig_warnings(one))
        w.push_back(series_warning(line, label, i == 0 ? "--tau-a" : "--tau-b"));
    return w;
}

// The levels that K surrogate pairs cannot serve, in the scan's words.
std::vector<std::string> levels_warnings(int K, const std::vector<double>& levels)
{
    sigmap m;
    m.surrogates = K;
    m.levels = levels;
    return sig_warnings(m);
}

} // namespace

// The surrogates of both series (with K = 0 the data alone): each its own
// null on its own times (tau given, or estimated, bounded and corrected as
// the scan's), rescaled to its standard deviation; each one's persistence
// time said on stderr, then the test's warnings naming the series.
void make_both(const crossopts& o, const series& a, const series& b, console& con, surrogates& sa,
               surrogates& sb)
{
    const int K = o.sig.surrogates;
    if (K == 0) {
        make_surrogates(a, nullmodel{}, 0, o.sig.seed, o.threads, sa);
        make_surrogates(b, nullmodel{}, 0, o.sig.seed, o.threads, sb);
        return;
    }
    std::uint32_t seeds[2] = {o.sig.seed, o.sig.seed};
    cross_seeds(a, b, o.sig.seed, seeds[0], seeds[1]);
    const series* ss[2] = {&a, &b};
    const double given[2] = {o.tau_a, o.tau_b};
    const std::string* names[2] = {&o.series_a, &o.series_b};
    surrogates* out[2] = {&sa, &sb};
    std::vector<std::string> said;
    for (int i = 0; i < 2; ++i) {
        significance_settings so = o.sig;
        so.tau = given[i];
        so.seed = seeds[i];
        sigmap m;
        resolve_tau(*ss[i], so, o.threads, m);
        const std::string label =
            std::string("series ") + (i == 0 ? "A" : "B") + " (" + *names[i] + ")";
        put_line(con.out, con.prog + ": " + label + ": " + tau_line(*ss[i], m));
        for (const std::string& w : series_sig_warnings(m, i, label))
            said.push_back(w);
        nullmodel nm;
        make_null(*ss[i], m.tau, o.sig.null, nm);
        make_surrogates(*ss[i], nm, K, seeds[i], o.threads, *out[i]);
    }
    flush_out(con.out);
    for (const std::string& w : said)
        warn(con, w);
    for (const std::string& w : levels_warnings(K, o.sig.levels))
        warn(con, w);
}

} // namespace tolmarin
