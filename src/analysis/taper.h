// Taper windows: the five weight shapes that make a window's edge points
// count less in the harmonic fit. Weights follow each point's place in time,
// not its index, and are normalised to add up to the number of points.
#pragma once

#include "series/series.h"

namespace tolmarin {

// Nuttall's minimum-sidelobe coefficients of the three-term shape, held as
// the program's single-precision constants.
constexpr float nut0 = 0.4243801f;
constexpr float nut1 = 0.4973406f;
constexpr float nut2 = 0.0782793f;

// Raw weights of the shape kind (taper::rect, parabolic, hann: the raised
// cosine, triangle, three_term: the three-term cosine) for the strictly increasing times
// tw[0..m-1], m >= 2, into wt[0..m-1]; returns the scale g = M / S that
// normalises them. The taper proper is then wt[i] = g * wt[i] and
// xw[i] = xw[i] * wt[i], each rounded to single precision, which the sweep
// folds into its pass over the window. kind must be one of the five (the
// configuration admits nothing else). Raw weights adding up to zero (the
// raised cosine on two points) give an infinite scale, which is returned,
// not trapped.
float taperscale(const float* tw, int m, taper kind, float* wt);

// The per-window quantities of the shapes, each stored in single precision.
struct shape {
    float points;   // M, the number of points as a real
    float centre;   // M/2 - 0.5
    float invhalf;  // inverse half-width 1 / (M/2 + 0.5)
    float step;     // angular step 2 pi / (M - 1)
    float span;     // tw[m-1] - tw[0]
};

// The quantities of the window tw[0..m-1], as taperscale forms them. Each
// raw weight follows from the point's position in the window (taper_pos),
// x = (tw[i] - tw[0]) * points / span, every step in double and x rounded once.
shape taper_shape(const float* tw, int m);

// The position of point i in the window tw[0..m-1] whose quantities s are,
// as taperscale forms it: 0 for the first point, M for the last.
float taper_pos(const float* tw, int i, const shape& s);

// The raw weight of the shape kind at the position x in the window whose
// quantities s are, as taperscale forms it; the vector sweep's lanes take it
// from here where their cosine cannot decide.
float taper_raw(taper kind, float x, const shape& s);

} // namespace tolmarin
