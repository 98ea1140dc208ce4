// Taper windows: the five weight shapes that make a window's edge points
// count less in the harmonic fit. Weights follow each point's place in time,
// not its index, and are normalised to add up to the number of points.
#pragma once

// Raw weights of shape iwin (0 rectangular, 1 parabolic, 2 raised cosine,
// 3 triangular, 4 three-term cosine) for the strictly increasing times
// tw[0..m-1], m >= 2, into wt[0..m-1]; returns the scale g = M / S that
// normalises them. The taper proper is then wt[i] = g * wt[i] and
// xw[i] = xw[i] * wt[i], each rounded to single precision, which the sweep
// folds into its pass over the window. iwin must be 0 to 4 (the
// configuration admits nothing else). Raw weights adding up to zero (the
// raised cosine on two points) give an infinite scale, which is returned,
// not trapped.
float taperscale(const float* tw, int m, int iwin, float* wt);
