// The model of a scan's work, from the points of each period's windows.
#include "periods/work.h"

#include "analysis/sweep.h"
#include "elem/logexp.h"

namespace tolmarin {

namespace {

// Either fit takes the same route for a taper, at the same cost (the
// weighted fit's sums of the times alone are formed once per window, not
// per column), so the fit is kept for a model that may need it.
double sigwork_of(const std::vector<int>& last, int surrogates, taper shape,
                  [[maybe_unused]] bool weighted)
{
    // The data's column joins the surrogates and the sum is rounded up to whole blocks of 16: 1000
    // surrogates make 1001 columns, charged as 63 blocks or 1008. Zero surrogates still count as
    // one block.
    const double cols = 16.0 * double((surrogates + 1 + 15) / 16);
    double work = 0.0;
    for (std::size_t k = 0; k < last.size(); ++k) {
        // Window k starts at point k and last[k] is its closing point, itself included: k = 10
        // with last[k] = 14 has 5 points. The divisions below need this to be at least 1.
        const double points = double(last[k] - int(k) + 1);
        if (shape == taper::rect)
            work += slidecost * (1.0 + slidewindow / points);
        else if (shape == taper::parabolic || shape == taper::triangle)
            work += (shape == taper::parabolic ? parabolarate : trianglerate) * slidecost *
                    (1.0 + slidewindow / points);
        else if (shape == taper::hann || shape == taper::three_term)
            work += (shape == taper::hann ? 1.0 : tworates) * expandcost *
                    (1.0 + slidewindow / points + dlog(points) / dlog(2.0));
        else
            work += productcost * (points + windowcost);
    }
    return cols * work;
}

double sweepwork_of(const std::vector<int>& last)
{
    double work = 0.0;
    for (std::size_t k = 0; k < last.size(); ++k)
        work += double(last[k] - int(k) + 1) + windowcost;
    return work;
}

} // namespace

double sweepwork(const series& s, float winwidth)
{
    std::vector<int> last;
    closing_points(s, winwidth, last);
    return sweepwork_of(last);
}

double sigwork(const series& s, float winwidth, int surrogates, taper shape, bool weighted)
{
    std::vector<int> last;
    closing_points(s, winwidth, last);
    return sigwork_of(last, surrogates, shape, weighted);
}

double surrogatework(const series& s, int surrogates)
{
    // Rounded to blocks as in sigwork_of, so that both charge the same columns; change the two
    // together.
    return makecost * 16.0 * double((surrogates + 1 + 15) / 16) * double(npoints(s));
}

scanwork scan_work(const std::vector<float>& periods, const series& s, float wfac,
                   int surrogates, taper shape, bool weighted)
{
    scanwork w;
    std::vector<int> last;
    // The vector is shared by all periods, so each pass relies on closing_points replacing what
    // the period before left in it.
    for (float p : periods) {
        closing_points(s, winwidth_of(p, wfac), last);
        const double sweep = datacost * sweepwork_of(last);
        if (surrogates > 0) {
            w.sig.push_back(sigwork_of(last, surrogates, shape, weighted) + sweep);
            w.data.push_back(datacost * rowcost * double(last.size()));
        } else {
            // Without surrogates this is still a nonzero figure for one block; progressshare
            // leaves it out of its sums.
            w.sig.push_back(sigwork_of(last, surrogates, shape, weighted));
            w.data.push_back(sweep);
        }
    }
    if (!w.sig.empty())
        w.sig[0] += surrogatework(s, surrogates);
    return w;
}

progressshare::progressshare(const std::vector<float>& periods, const series& s, float wfac,
                             int surrogates, taper shape, bool weighted, bool wanted)
{
    if (!wanted)
        return;
    scanwork w = scan_work(periods, s, wfac, surrogates, shape, weighted);
    double sum = 0.0;
    // The sum is not reset between the loops, so the data pass goes on from where the significance
    // pass ended: works of 6 and 2, then 1 and 1, give 6, 8, 9, 10 and fractions 0.6, 0.8, 0.9, 1.
    if (surrogates > 0)
        for (double v : w.sig)
            sig.push_back(sum += v);
    for (double v : w.data)
        data.push_back(sum += v);
    all = sum;
}

double progressshare::sig_done(std::size_t i) const
{
    // An index past the end, or a total of zero, gives 1 instead of a bad read or a division by
    // zero; without surrogates sig is empty, so every index does.
    return i < sig.size() && all > 0.0 ? sig[i] / all : 1.0;
}

double progressshare::data_done(std::size_t i) const
{
    return i < data.size() && all > 0.0 ? data[i] / all : 1.0;
}

} // namespace tolmarin
