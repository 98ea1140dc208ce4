// The polynomial tapers' moments in the kernels' body (kernel_body.h): the
// window's rows moved as the expansion's are (kernel_expand.h), the rows of
// the part before the window's centre beside them for the taper in two
// halves, and a tested window's a and b from both. Not a header of its
// own: included once, by kernel_body.h, after kernel_expand.h, whose
// operations it uses.

// The points i0 .. i1-1 taken away from every row of the sums st, one
// after another, each row's sums losing them in their order.
void moment_leave(double* st, const double* T, int R, const float* x, const vd* x0, int i0, int i1)
{
    const expandstep none;
    vd v[nv];
    for (int i = i0; i < i1; ++i) {
        less_first(x + std::size_t(i) * colblock, x0, v);
        expand_rows<true, false>(st, T + std::size_t(i) * std::size_t(R), R, v, none, nullptr,
                                 nullptr);
    }
}

// The part before the centre moved: the points that come in or leave it,
// then the window's leaving point.
void moment_half(double* st, const double* T, int R, const float* x, const vd* x0,
                 const momentstep& z)
{
    if (z.hto > z.hfrom)
        fill_points(st, T, R, x, x0, z.hfrom, z.hto);
    else if (z.hto < z.hfrom)
        moment_leave(st, T, R, x, x0, z.hto, z.hfrom);
    if (z.win.leave >= 0)
        moment_leave(st, T, R, x, x0, z.win.leave, z.win.leave + 1);
}

void moments(const float* x, const double* T, int R, int H, const momentstep* steps, int nwin,
             double* st, double* out, std::size_t stride)
{
    vd x0[nv];
    for (int q = 0; q < nv; ++q)
        x0[q] = widen(x + q * nd);
    double* half = st + std::size_t(R) * colblock;
    for (int h = 0; h < nwin; ++h) {
        const momentstep& z = steps[h];
        vd a[nv], b[nv];
        for (int q = 0; q < nv; ++q)
            a[q] = b[q] = splat(0.0);
        if (H > 0)
            moment_half(half, T, R, x, x0, z);
        expand_move(x, x0, T, R, z.win, st, a, b);
        if (!z.win.tested)
            continue;
        if (H > 0) {
            expandstep rest = z.win;
            rest.alpha = z.win.alpha + R;
            rest.beta = z.win.beta + R;
            expand_coefs(half, R, rest, a, b);
        }
        const vd ca = splat(z.win.ca), cb = splat(z.win.cb);
        double* o = out + std::size_t(h) * stride;
        for (int q = 0; q < nv; ++q)
            store(o + q * nd, amplitude(a[q], b[q], ca, cb, true));
    }
}
