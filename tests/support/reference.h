// The per-window reference of the tests: the taper and the harmonic fit of
// one window in their plain form, each value rounded where the program
// rounds it, built on the program's own taper scale and window fit.
#pragma once

#include "series/series.h"

namespace tolmarin {

// Multiplies xw[0..m-1] in place by the normalised weights of the shape kind
// for the times tw[0..m-1]; wt is left holding the normalised weights.
void apply_taper(const float* tw, float* xw, int m, taper kind, float* wt);

// Fits the m values y at the absolute times t at frequency f; y is left
// with its mean removed.
void harmfit(float f, float* y, const float* t, int m, float& amplitude, float& phase);

// The same fit from the points' sines and cosines; y is left with its mean
// removed.
void harmfit_sc(const float* sn, const float* cs, float* y, int m, float& amplitude,
                float& phase);

} // namespace tolmarin
