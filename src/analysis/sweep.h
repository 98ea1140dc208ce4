// The sliding-window sweep: every data point in turn starts a window of fixed
// width in time; windows sampled densely enough for the analysis frequency
// are tapered and fitted, the others are skipped. Nothing here keeps state
// between calls, and a plan is only read once made, so several threads may
// fit windows of one plan, or run sweeps of their own, at the same time.
#pragma once

#include <limits>
#include <string>
#include <vector>

#include "series/series.h"

namespace tolmarin {

// The analysis frequency and the window width of the sweep that follows the
// period filtper with windows of wfac periods, each formed in double and
// rounded to single precision. The run and the period scan both form them
// here, so that a scan's period P gives exactly the rows of a run with
// filtper = P.
inline float filtfrq_of(float filtper)
{
    return static_cast<float>(1.0 / double(filtper));
}

inline float winwidth_of(float filtper, float wfac)
{
    return static_cast<float>(double(filtper) * double(wfac));
}

// Which test skipped a window.
enum class skip { none, nyquist, gap, conditioning };

// The fit of each window and the gap test: tolmarin's fit (the taper
// multiplied into the mean-removed values, an unweighted fit) or weighted
// least squares with the taper's weights, worked in double; windows whose
// largest spacing between neighbouring points exceeds maxgap periods are
// skipped (infinity: only the local Nyquist test skips, as in tolmarin).
// After both, the sampling test (fit.h's fit_conditioning): a window whose
// fit has q < mincond is skipped too (0: none is, as in tolmarin).
struct fitopts {
    bool weighted = false;
    double maxgap = std::numeric_limits<double>::infinity();
    double mincond = 0.0;
};

// The windows of each period and their fit: wfac periods wide, the taper
// and the fit options. The scan's, its significance's and the cross
// analysis' settings each hold one.
struct windowing {
    float wfac = 3.0f;
    taper shape = taper::hann;
    fitopts fit{};
};

// One window's outcome.
struct window {
    float tc = 0.0f;     // centre time: midway between first and closing point
    float amp = 0.0f;    // amplitude and phase (degrees), when fitted
    float phase = 0.0f;
    float harm = 0.0f;   // R = sqrt(a^2 + b^2), when fitted
    float step = 0.0f;   // largest spacing of neighbouring points (plan::maxstep)
    float gap = 0.0f;    // the same in periods, for every window
    bool fitted = false; // false: skipped, by the test that why names
    skip why = skip::none;
    bool beyond_limit = false;  // a sine or cosine argument reached 823,000
                                // radians
    // The sampling test of the window's fit, for every window that passes
    // the Nyquist and gap tests: q = 2 min(d1, d2) / m rounded to single
    // precision (NaN for the other windows, and where fit_conditioning
    // makes it one), and whether the fit is ill-determined (q < illcond,
    // decided on q in double). The test against mincond is made on q in
    // double as well, before it is rounded.
    float cond = std::numeric_limits<float>::quiet_NaN();
    bool ill = false;
};

// The ways the vector code can run, as TOLMARIN_KERNEL names them: the
// scalar code, which is the reference, or vectors of SSE2, AVX2 or AVX-512,
// with the same bits in every result. fit_windows runs its windows side by
// side in the lanes of SSE2 (4) or AVX2 (8) vectors, and with avx512 in
// its AVX2 lanes (it has none wider); the significance engine's kernels
// (signif/kernels.h) are the scalar code with scalar and sse2, and 256-bit
// or 512-bit vectors with avx2 and avx512.
enum class kernel { scalar, sse2, avx2, avx512 };

// True when this processor can run kernel k.
bool kernel_ok(kernel k);

// The kernel named "scalar", "sse2", "avx2" or "avx512" into k; false for
// any other name.
bool kernel_named(const char* name, kernel& k);

// The name of kernel k, as kernel_named takes it.
const char* kernel_name(kernel k);

// Why the environment's TOLMARIN_KERNEL cannot be obeyed: a message that
// names the value and what this processor runs when it names no kernel or
// one this processor lacks; empty when it is unset, empty or a kernel this
// processor runs. The programs and the library's calls ask it before they
// start, and refuse to run.
std::string kernel_refusal();

// The kernel that make_plan and the significance engine pick: the fastest
// this processor runs, unless the environment variable TOLMARIN_KERNEL
// names one (scalar, sse2, avx2, avx512), so that every kernel can be made
// to run every test. Throws std::runtime_error with kernel_refusal()'s
// message when it cannot be obeyed.
kernel best_kernel();

// What every window of one sweep shares, made once by make_plan.
struct plan {
    float winwidth = 0.0f;
    float filtfrq = 0.0f;
    taper shape = taper::rect;
    kernel kern = kernel::scalar;  // make_plan picks best_kernel(); tests may
                                   // choose another
    fitopts opts;             // the fit and the gap test
    float omega = 0.0f;       // 2 pi filtfrq in single precision
    bool any_beyond_limit = false;  // some point's argument reached the limit
    std::vector<float> sn;    // sine and cosine of omega * t of each point:
    std::vector<float> cs;    // they do not depend on the window
    std::vector<int> nans;    // nans[i]: how many of the first i times are NaN
    std::vector<int> nonfinite;  // nonfinite[i]: how many of the first i
                                 // points have a time, value, sine or cosine
                                 // that is not finite
    std::vector<int> last;    // closing point (from 0) of window k (from 0)
    std::vector<float> maxstep;  // largest t(i+1) - t(i) of window k, each
                                 // difference formed in single precision;
                                 // NaN when one of them is
};

// The window rule: the closing point (from 0) of every window of width
// winwidth, window k starting at point k, into last. A series of fewer than
// three points, or one whose first window already closes at the last point,
// has no window.
void closing_points(const series& s, float winwidth, std::vector<int>& last);

// Finds every window of the series s (strictly increasing times) and the
// per-point values its windows share. A series of fewer than three points,
// or one whose first window already closes at the last point, has no window.
// f is kept in the plan: fit_windows fits as it says.
void make_plan(const series& s, float winwidth, float filtfrq, taper shape, plan& p,
               const fitopts& f = {});

// Number of windows of the plan.
inline int nwindows(const plan& p)
{
    return static_cast<int>(p.last.size());
}

// Analyses windows k0 .. k1-1 (from 0) of the plan into w[0 .. k1-k0-1]:
// the Nyquist test, then the gap test (gap = maxstep * filtfrq, in periods,
// rounded to single precision; skipped when above p.opts.maxgap), then for
// each accepted window mean removal, taper and fit (p.opts.weighted: the
// weighted fit of fit.h, whose amplitude is R), then the sampling test of
// the fit's sums (cond and ill; a window whose q is below p.opts.mincond
// is skipped, its fit's values set to 0 as a skipped window's are).
// Infinite and not-a-number results of degenerate windows are stored like
// any other value. The windows run in the lanes of p.kern, in groups of
// windows that start at consecutive points (the scalar code when the
// processor lacks the kernel); a window holding a point that is not finite
// or with times the lanes do not take (lanes.h), the windows of the range
// after its last full group, and those near the end of the series always
// run in the scalar code. Every kernel gives the same bits.
void fit_windows(const series& s, const plan& p, int k0, int k1, window* w);

// A multiple of every kernel's lanes: a range of fit_windows that holds a
// multiple of this many windows leaves none after its last full group.
constexpr int fitgroup = 8;

// The sweep fits and gathers its windows this many at a time, so that its
// working memory stays small (fit_windows keeps the points of its range);
// the period scan fits ranges of the same size, so that its windows run the
// same way.
constexpr int fitblock = 128 * fitgroup;

// The whole sweep of tolmarin: make_plan, then fit_windows over every
// window in blocks of fitblock, then, when unwrap is true, the phases of the
// fitted windows unwrapped in order (unwrap_fitted). Every window, fitted or
// skipped, in time order.
std::vector<window> sweep_windows(const series& s, float winwidth, float filtfrq, taper shape,
                                  bool unwrap, const fitopts& f = {});

// Unwraps the phases of the fitted windows among w, in order, as the result
// rows made of them would be unwrapped (unwrap_phases).
void unwrap_fitted(std::vector<window>& w);

// Adds or removes a full turn wherever the uncorrected phase jumps by more
// than 180 degrees between neighbouring rows; the offset carries over.
void unwrap_phases(float* phase, int nout);

} // namespace tolmarin
