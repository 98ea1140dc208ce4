// The expansion's parts that its two files share: the sums and their moves
// (expansion.cpp) and each fit's coefficients of a window from them
// (expansion_coefs.cpp). Not for use outside src/signif.
#pragma once

#include "signif/task.h"

namespace tolmarin {

// Terms of the expansion at most, and rates of the taper's cosines.
constexpr int maxterms = 16;
constexpr int maxrates = 2;

// What the expansion of one task shares: its middle time and half span,
// the reference rate, each rate's terms and the first of them among all
// the rates' terms, the rows of the table, and the taper as a
// sum of cosines of the window's rate: its raw weight at time t of window
// k is c[0] + sum_h c[h] cos(2 pi h rate (t - t_k)), h = 1 .. H (the raised
// cosine: 1/2 - cos / 2; the three-term cosine: two rates).
struct expansion {
    double cmid = 0.0, h = 0.0, r0 = 0.0;
    int P[maxrates] = {1, 1};
    int first[maxrates] = {};
    int H = 1;
    int R = 9;
    double c[maxrates + 1] = {};
    bool weighted = false;
};

// Row of the table of term k (0 .. P[h-1]-1) of rate h (1 .. H) times q (0 .. 2:
// 1, cos, sin; in the moments' table cos^2, sin^2, sin cos): the real part
// of (s / h)^k / k! e^(2 pi i h r0 s) q, its imaginary part in the next
// row. Rows 0 .. 2 are q alone.
inline int term_row(const expansion& e, int h, int k, int q)
{
    return 3 + 6 * (e.first[h - 1] + k) + 2 * q;
}

// The combination of each rate's terms (gr + i gi, terms 0 .. P[h-1]-1 of rate
// h in g[h - 1]) that gives window k's sums of q cos(2 pi h rate (t -
// t_k)) from the rows of the table.
struct termweights {
    double gr[maxrates][maxterms];
    double gi[maxrates][maxterms];
};

void term_weights(const series& s, const expansion& e, int k, double rate, termweights& g);

// Window k's taper weights gamma (R, the same for every q) and its fit's
// combinations of the taper's sums (into z: A, B, mA, mB, and its offset's
// coefficients) from the times-only sums ones (over the rows of the table)
// and moments (over the rows of the moments' table, the weighted fit's),
// the cosines' and sines' plain sums d over its M points (geometry_sums);
// false when they are not finite.
bool window_coefs(const expansion& e, const termweights& g, const double* ones,
                  const double* moments, const double* d, double M, double* gamma,
                  expandstep& z);

} // namespace tolmarin
