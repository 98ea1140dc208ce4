// The cross's windows by the expansion's sums (kernel_body.h): the sums
// moved from window to window as expand moves them, each tested window's a
// and b handed back rather than its amplitude, for the cross to form its
// products from (src/coherence/sliding.cpp). Not a header of its own:
// included once, by kernel_body.h, after kernel_expand.h.

void expand_ab(const float* x, const double* T, int R, const expandstep* steps, int nwin,
               double* st, double* out)
{
    vd x0[nv];
    for (int p = 0; p < nv; ++p)
        x0[p] = widen(x + p * nd);
    for (int h = 0; h < nwin; ++h) {
        const expandstep& z = steps[h];
        vd y[3][nv];
        for (int q = 0; q < 3; ++q)
            for (int p = 0; p < nv; ++p)
                y[q][p] = splat(0.0);
        expand_move(x, x0, T, R, z, st, y);
        if (!z.tested)
            continue;
        vd a[nv], b[nv];
        window_ab(z, st, y, a, b);
        double* o = out + std::size_t(h) * 2 * colblock;
        for (int p = 0; p < nv; ++p) {
            store(o + p * nd, a[p]);
            store(o + colblock + p * nd, b[p]);
        }
    }
}
