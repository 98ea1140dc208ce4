// Taper windows: the five weight shapes that make a window's edge points
// count less in the harmonic fit. Weights follow each point's place in time,
// not its index, and are normalised to add up to the number of points.
#pragma once

// Multiplies xw[0..m-1] in place by the normalised weights of shape iwin
// (0 rectangular, 1 parabolic, 2 raised cosine, 3 triangular, 4 three-term
// cosine) for the strictly increasing times tw[0..m-1], m >= 2. wt is the
// caller's work array with room for m floats; it is left holding the
// normalised weights. iwin must be 0 to 4 (the configuration admits nothing
// else). Raw weights adding up to zero (the raised cosine on two points) give
// an infinite scale and not-a-number values; that is returned, not trapped.
void taper(const float* tw, float* xw, int m, int iwin, float* wt);

// The first half of taper: wt[0..m-1] receives the raw weights, and the
// result is the scale g = M / S that normalises them. taper then stores
// wt[i] = g * wt[i] and multiplies xw[i] by it, each rounded to single
// precision; a caller that does the same may fold other work into that pass.
float rawweights(const float* tw, int m, int iwin, float* wt);
