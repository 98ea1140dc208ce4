// The cross's windows by the expansion's sums (kernel_body.h): the sums
// moved from window to window as expand moves them, each tested window's a
// and b handed back rather than its amplitude, for the cross to form its
// products from (src/coherence/sliding.cpp). Not a header of its own:
// included once, by kernel_body.h, after kernel_expand.h.

void expand_ab(const float* x, const double* T, int R, const expandstep* steps, int nwin,
               double* st, double* out)
{
    expand_windows(x, T, R, steps, nwin, st,
                   [&](int h, const expandstep&, const vd* a, const vd* b)
                       __attribute__((always_inline)) {
                           double* o = out + std::size_t(h) * 2 * colblock;
                           for (int p = 0; p < nv; ++p) {
                               store(o + p * nd, a[p]);
                               store(o + colblock + p * nd, b[p]);
                           }
                       });
}
