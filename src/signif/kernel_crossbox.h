// The cross's smoothing of the surrogate pairs (src/coherence/
// significance.cpp): a block's running sums of the four terms of its cells,
// Re and Im of Z_A conj(Z_B), |Z_A|^2 and |Z_B|^2, and each box's coherence
// from the difference of two rows of them, lane by lane as terms_of and
// coherence_of form them. Not a header of its own: included once, by
// kernel_body.h.

// One row of running sums: p1 = p0 + the terms of z (rows of 4 colblock:
// re, im, pa, pb; z of 4 colblock floats: aA, bA, aB, bB), or p0 + 0 when
// the cell is not tested.
void cross_sums(const float* z, bool tested, const double* p0, double* p1)
{
#pragma GCC unroll 16
    for (int q = 0; q < nv; ++q) {
        vd re = splat(0.0), im = re, pa = re, pb = re;
        if (tested) {
            const vd aA = widen(z + q * nd), bA = widen(z + colblock + q * nd);
            const vd aB = widen(z + 2 * colblock + q * nd), bB = widen(z + 3 * colblock + q * nd);
            re = bA * bB + aA * aB;
            im = aA * bB - bA * aB;
            pa = bA * bA + aA * aA;
            pb = bB * bB + aB * aB;
        }
        store(p1 + q * nd, load(p0 + q * nd) + re);
        store(p1 + colblock + q * nd, load(p0 + colblock + q * nd) + im);
        store(p1 + 2 * colblock + q * nd, load(p0 + 2 * colblock + q * nd) + pa);
        store(p1 + 3 * colblock + q * nd, load(p0 + 3 * colblock + q * nd) + pb);
    }
}

// The coherence of the box whose sums are p1 - p0 (rows as cross_sums'):
// NaN unless both powers are positive, at most 1; into out as float (0 for
// NaN), and added to mean.
void cross_coherence(const double* p0, const double* p1, float* out, double* mean)
{
    const vd zero = splat(0.0), one = splat(1.0), nan = splat(__builtin_nan(""));
#pragma GCC unroll 16
    for (int q = 0; q < nv; ++q) {
        const vd re = load(p1 + q * nd) - load(p0 + q * nd);
        const vd im = load(p1 + colblock + q * nd) - load(p0 + colblock + q * nd);
        const vd pa = load(p1 + 2 * colblock + q * nd) - load(p0 + 2 * colblock + q * nd);
        const vd pb = load(p1 + 3 * colblock + q * nd) - load(p0 + 3 * colblock + q * nd);
        const vd c = (re * re + im * im) / (pa * pb);
        // std::min(1.0, c) is c only where c < 1 (1 for NaN).
        const vd m = c < one ? c : one;
        const vd v = ((pa > zero) & (pb > zero)) ? m : nan;
        const vd w = v == v ? v : zero;
        const vf f = __builtin_convertvector(w, vf);
        __builtin_memcpy(out + q * nd, &f, sizeof f);
        store(mean + q * nd, load(mean + q * nd) + v);
    }
}

// A cross window's weighted-fit functionals from its m points' weights
// (in fa on entry), cosines c and sines s: with k = {cbar, sbar, Scc, Sss,
// Ssc, det}, fa[i] = u (Sss cc - Ssc ss) / det and fb[i] = u (Scc ss - Ssc
// cc) / det, cc = c[i] - cbar and ss = s[i] - sbar, lane by lane over the
// points (src/coherence/windows.cpp), the points after the last whole
// vector one at a time, alike.
void cross_functionals(const double* c, const double* s, int m, const double* k, double* fa,
                       double* fb)
{
    const vd cbar = splat(k[0]), sbar = splat(k[1]), Scc = splat(k[2]), Sss = splat(k[3]);
    const vd Ssc = splat(k[4]), det = splat(k[5]);
    int i = 0;
    for (; i + nd <= m; i += nd) {
        const vd u = load(fa + i);
        const vd cc = load(c + i) - cbar, ss = load(s + i) - sbar;
        store(fa + i, u * (Sss * cc - Ssc * ss) / det);
        store(fb + i, u * (Scc * ss - Ssc * cc) / det);
    }
    for (; i < m; ++i) {
        const double u = fa[i];
        const double cc = c[i] - k[0], ss = s[i] - k[1];
        fa[i] = u * (k[3] * cc - k[4] * ss) / k[5];
        fb[i] = u * (k[2] * ss - k[4] * cc) / k[5];
    }
}
