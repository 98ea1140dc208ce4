// The cross's windows by the expansion's sums (kernel_body.h): the sums
// moved from window to window as expand moves them, each tested window's a
// and b handed back rather than its amplitude, for the cross to form its
// products from (src/coherence/sliding.cpp). Not a header of its own:
// included once, by kernel_body.h, after kernel_expand.h.

void expand_ab(const float* x, const double* T, int R, const expandstep* steps, int nwin,
               double* st, double* out)
{
    vd x0[nv];
    for (int q = 0; q < nv; ++q)
        x0[q] = widen(x + q * nd);
    for (int h = 0; h < nwin; ++h) {
        const expandstep& z = steps[h];
        vd a[nv], b[nv];
        for (int q = 0; q < nv; ++q)
            a[q] = b[q] = splat(0.0);
        expand_move(x, x0, T, R, z, st, a, b);
        if (!z.tested)
            continue;
        double* o = out + std::size_t(h) * 2 * colblock;
        for (int q = 0; q < nv; ++q) {
            store(o + q * nd, a[q]);
            store(o + colblock + q * nd, b[q]);
        }
    }
}
