// The sweep's vector kernels: a group of windows that start at consecutive
// points, one window in each lane, each lane forming its window's fit sums in
// the window's own point order with every rounding of the scalar loop.
#pragma once

#include "analysis/fit.h"
#include "analysis/taper.h"

namespace tolmarin {

// Lanes of the kernels: float lanes per vector (double lanes are half).
constexpr int sse2_lanes = 4;
constexpr int avx2_lanes = 8;
constexpr int maxlanes = avx2_lanes;

// One group of windows. Lane j holds the window of nw[j] >= 2 points that
// starts at point j of the arrays below (each begins at the group's first
// point). Every lane reads the points j .. j + L - 1, L the longest window
// of the group, so those must exist; points beyond a lane's own window do
// not change its sums.
struct lanejob {
    const float* t;    // times
    const float* x;    // values
    const double* td;  // both widened to double
    const double* xd;
    const float* sn;   // sine and cosine of each point's argument
    const float* cs;
    const double* snd; // sn and cs widened to double
    const double* csd;
    const double* cc;  // their exact products cs*cs, sn*sn and sn*cs
    const double* ss;
    const double* sc;
    taper kind;        // the taper
    bool weighted;     // the weighted fit: wout, not out and amp .. harm
    int nw[maxlanes];
    shape sh[maxlanes];  // taper_shape of each lane's window
    float* wt;         // scratch for lanes x L floats each
    float* xw;
    fitsums out[maxlanes];  // the sums of each lane's window
    float amp[maxlanes];    // each lane's amplitude, and its coefficients
    float a[maxlanes];      // of the cosine and the sine for fitphase
    float b[maxlanes];
    float harm[maxlanes];   // and R
    wfitsums wout[maxlanes];  // the weighted fit's sums of each lane
};

// The mean, taper and weighting of each lane's window, its fit sums into out
// and fitsolve's steps up to the amplitude and the coefficients into amp, a,
// b and harm (with weighted, the weighted fit's sums into wout instead, for
// wfitsolve), exactly as the scalar window loop forms them for a window whose
// times, values, sines and cosines are all finite and that lanes_take
// takes (other lanes give meaningless results). Where amp, a or b is a
// not-a-number, its sign and payload may be another operand's than in the
// scalar code: the caller solves such a window from out again. The weighted
// sums are plain sums of products of finite operands, whose only
// not-a-number is the one that arithmetic makes, and the caller solves
// them with the scalar code's wfitsolve. lanes_sse2
// fills sse2_lanes lanes, lanes_avx2 avx2_lanes; the caller checks that the
// processor has the instructions.
void lanes_sse2(lanejob& job);
void lanes_avx2(lanejob& job);

// Whether the lanes take the window tw[0..m-1] of finite, increasing times:
// its positions (tw[i] - tw[0]) * m / span rise from 0 at the first point,
// and the second one, the least above 0, must be far from the subnormal
// floats, which the lanes' quotients do not handle. (The positions never
// exceed m (1 + 2^-23), nor the cosines' arguments 8 pi (1 + 2^-22).)
inline bool lanes_take(const float* tw, int m)
{
    const double span = double(tw[m - 1]) - double(tw[0]);
    return (double(tw[1]) - double(tw[0])) * double(m) >= 0x1p-90 * span;
}

// The kernels' cosine of the taper's arguments a[0..n-1] into c (n a
// multiple of the kernel's lanes), and into fast whether the lanes decided
// the cosine (1) or left it to crcos (0): for the checks against crcos and
// its own fast path.
void lanecos_sse2(const float* a, float* c, unsigned char* fast, int n);
void lanecos_avx2(const float* a, float* c, unsigned char* fast, int n);

} // namespace tolmarin
