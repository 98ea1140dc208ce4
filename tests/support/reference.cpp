// The per-window reference: copy, mean removal, taper and fit of one window
// as separate steps, to hold the sweep's fused single pass against.
#include "support/reference.h"

#include <vector>

#include "analysis/fit.h"
#include "analysis/taper.h"
#include "elem/trig.h"

namespace tolmarin {

namespace {

// y[i] <- y[i] - mean. The sum is one expression, so it stays in double and
// only the mean is stored.
void demean(float* y, int m)
{
    double sum = 0.0;
    for (int i = 0; i < m; ++i)
        sum += double(y[i]);
    float mu = static_cast<float>(sum / double(m));
    for (int i = 0; i < m; ++i)
        y[i] = static_cast<float>(double(y[i]) - double(mu));
}

} // namespace

void apply_taper(const float* tw, float* xw, int m, taper kind, float* wt)
{
    float g = taperscale(tw, m, kind, wt);
    for (int i = 0; i < m; ++i) {
        wt[i] = static_cast<float>(double(g) * double(wt[i]));
        xw[i] = static_cast<float>(double(xw[i]) * double(wt[i]));
    }
}

void harmfit_sc(const float* sn, const float* cs, float* y, int m, float& amplitude,
                float& phase)
{
    demean(y, m);
    // y - 0 is y itself, so the values enter the sums as they stand.
    fitwindow(sn, cs, y, 0.0f, m, amplitude, phase);
}

void harmfit(float f, float* y, const float* t, int m, float& amplitude, float& phase)
{
    float omega = harmomega(f);
    std::vector<float> sn(m), cs(m);
    for (int i = 0; i < m; ++i) {
        float theta = harmtheta(omega, t[i]);
        sn[i] = fsin(theta);
        cs[i] = fcos(theta);
    }
    harmfit_sc(sn.data(), cs.data(), y, m, amplitude, phase);
}

} // namespace tolmarin
