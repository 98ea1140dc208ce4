// The vector kernels' fit (after lanes_taper.h): tolmarin's weighting and
// seven sums and fitsolve's steps, or the weighted fit's sums, per lane, and
// body, the whole group.

namespace {

// The second pass: mean removal and weighting into job.xw, and the double
// sum of the weighted values. Each step is one float operation of two
// floats, which is the float rounding of the scalar loop's double one.
template <bool tail>
void weightpass(const lanejob& job, const consts& k, int i0, int i1, vf mean, vf g, vd* tsum)
{
    vd ts[2] = {tsum[0], tsum[1]};
    for (int i = i0; i < i1; ++i) {
        vf v = loadf(job.x + i) - mean;
        vf u = g * loadf(job.wt + i * nl);
        vf xw = v * u;
        storef(job.xw + i * nl, xw);
        #pragma GCC unroll 2
        for (int h = 0; h < 2; ++h) {
            if constexpr (tail) {
                auto inh = splatd(double(i)) < k.nwd[h];
                ts[h] = inh ? ts[h] + half(xw, h) : ts[h];
            } else {
                ts[h] = ts[h] + half(xw, h);
            }
        }
    }
    tsum[0] = ts[0];
    tsum[1] = ts[1];
}

// The fit sums in lanes: Sc and Ss as floats, the others as doubles that
// hold float values.
struct lanesums {
    vf Sc, Ss;
    vd Scc[2], Sss[2], Ssc[2], Scy[2], Ssy[2];
};

// The third pass: the fit's mean removal and the seven sums (fit.cpp's
// addpoint), with the sines and cosines as doubles and their squares and
// cross product that fit_windows makes once for all its windows.
template <bool tail>
lanesums sumpass(const lanejob& job, const consts& k, int i0, int i1, vf mu, lanesums s)
{
    for (int i = i0; i < i1; ++i) {
        vf y = loadf(job.xw + i * nl) - mu;
        vf cs = loadf(job.cs + i);
        vf sn = loadf(job.sn + i);
        if constexpr (tail) {
            auto in = splatf(static_cast<float>(i)) < k.nwf;
            s.Sc = in ? s.Sc + cs : s.Sc;
            s.Ss = in ? s.Ss + sn : s.Ss;
        } else {
            s.Sc = s.Sc + cs;
            s.Ss = s.Ss + sn;
        }
        #pragma GCC unroll 2
        for (int h = 0; h < 2; ++h) {
            const int at = i + h * nd;
            vd yd = half(y, h);
            vd Scc = rnd(s.Scc[h] + loadd(job.cc + at));
            vd Sss = rnd(s.Sss[h] + loadd(job.ss + at));
            vd Ssc = rnd(s.Ssc[h] + loadd(job.sc + at));
            vd Scy = rnd(s.Scy[h] + loadd(job.csd + at) * yd);
            vd Ssy = rnd(s.Ssy[h] + loadd(job.snd + at) * yd);
            if constexpr (tail) {
                auto inh = splatd(double(i)) < k.nwd[h];
                s.Scc[h] = inh ? Scc : s.Scc[h];
                s.Sss[h] = inh ? Sss : s.Sss[h];
                s.Ssc[h] = inh ? Ssc : s.Ssc[h];
                s.Scy[h] = inh ? Scy : s.Scy[h];
                s.Ssy[h] = inh ? Ssy : s.Ssy[h];
            } else {
                s.Scc[h] = Scc;
                s.Sss[h] = Sss;
                s.Ssc[h] = Ssc;
                s.Scy[h] = Scy;
                s.Ssy[h] = Ssy;
            }
        }
    }
    return s;
}

// The single-precision square root of v rounded to float (fit.cpp's froot):
// the double root of a float, rounded to float, is the float root.
vd froot(vd v)
{
    return rnd(root(rnd(v)));
}

// fitsolve's steps up to the amplitude and the coefficients in half h of
// the group, each named step rounded to float where fitsolve rounds it.
struct coefs {
    vd amp, a, b, r;
};

coefs solve(const lanesums& s, const consts& k, int h)
{
    const vd n = k.nwd[h];
    const vd Sc = half(s.Sc, h), Ss = half(s.Ss, h);
    const vd r0 = froot(1.0 / n);
    const vd r0sq = r0 * r0;
    const vd d1 = rnd(vabs(s.Scc[h] - Sc * Sc / n));
    const vd r1 = froot(1.0 / d1);
    const vd r1sq = r1 * r1;
    const vd e = rnd(s.Ssc[h] - r0sq * Ss * Sc);
    const vd esq = e * e;
    const vd d2 = rnd(vabs((s.Sss[h] - Ss * Ss / n) - r1sq * esq));
    const vd r2 = froot(1.0 / d2);
    const vd g1 = rnd(r1 * s.Scy[h]);
    const vd g2 = rnd(r2 * s.Ssy[h] - r1 * r2 * g1 * e);
    const vd b = rnd(g2 * r2);
    const vd a = rnd(g1 * r1 - b * r1sq * e);
    const vd c0 = rnd(-r0sq * (a * Sc + b * Ss));
    const vd r = froot(a * a + b * b);
    return {rnd(vabs(c0) + r), a, b, r};
}

// The weighted fit's sums in lanes, one half of the group at a time, so
// that the nine running sums of the half stay in registers.
struct wlanesums {
    vd W, Wc, Ws, Wcc, Wss, Wsc, Wy, Wcy, Wsy;
};

// The weighted fit's sums (fit.cpp's wfitwindow) of half h over the points
// i0 .. i1-1: the weight u = g * w rounded to float (the double product of
// two floats is exact, so its rounding is the float product), the value
// less the window's mean in double, then each product and sum in double.
template <int h, bool tail>
[[gnu::always_inline]] inline wlanesums wsumpass(const lanejob& job, const consts& k, int i0,
                                                 int i1, vd g, vd mean, wlanesums s)
{
    for (int i = i0; i < i1; ++i) {
        const int at = i + h * nd;
        const vd u = rnd(g * half(loadf(job.wt + i * nl), h));
        const vd c = loadd(job.csd + at), sv = loadd(job.snd + at);
        const vd y = loadd(job.xd + at) - mean;
        const vd uc = u * c, us = u * sv;
        if constexpr (tail) {
            const auto in = splatd(double(i)) < k.nwd[h];
            s.W = in ? s.W + u : s.W;
            s.Wc = in ? s.Wc + uc : s.Wc;
            s.Ws = in ? s.Ws + us : s.Ws;
            s.Wcc = in ? s.Wcc + uc * c : s.Wcc;
            s.Wss = in ? s.Wss + us * sv : s.Wss;
            s.Wsc = in ? s.Wsc + uc * sv : s.Wsc;
            s.Wy = in ? s.Wy + u * y : s.Wy;
            s.Wcy = in ? s.Wcy + uc * y : s.Wcy;
            s.Wsy = in ? s.Wsy + us * y : s.Wsy;
        } else {
            s.W = s.W + u;
            s.Wc = s.Wc + uc;
            s.Ws = s.Ws + us;
            s.Wcc = s.Wcc + uc * c;
            s.Wss = s.Wss + us * sv;
            s.Wsc = s.Wsc + uc * sv;
            s.Wy = s.Wy + u * y;
            s.Wcy = s.Wcy + uc * y;
            s.Wsy = s.Wsy + us * y;
        }
    }
    return s;
}

template <int h>
void whalf(lanejob& job, const consts& k, int shortest, int longest, vf mean, vf g)
{
    const vd gh = half(g, h), mh = half(mean, h);
    wlanesums s;
    s.W = s.Wc = s.Ws = s.Wcc = s.Wss = s.Wsc = s.Wy = s.Wcy = s.Wsy = splatd(0.0);
    s = wsumpass<h, false>(job, k, 0, shortest, gh, mh, s);
    s = wsumpass<h, true>(job, k, shortest, longest, gh, mh, s);
    for (int l = 0; l < nd; ++l) {
        wfitsums& o = job.wout[h * nd + l];
        o.W = s.W[l];
        o.Wc = s.Wc[l];
        o.Ws = s.Ws[l];
        o.Wcc = s.Wcc[l];
        o.Wss = s.Wss[l];
        o.Wsc = s.Wsc[l];
        o.Wy = s.Wy[l];
        o.Wcy = s.Wcy[l];
        o.Wsy = s.Wsy[l];
    }
}

void weighted(lanejob& job, const consts& k, int shortest, int longest, vf mean, vf g)
{
    whalf<0>(job, k, shortest, longest, mean, g);
    whalf<1>(job, k, shortest, longest, mean, g);
}

void body(lanejob& job)
{
    const consts k = make_consts(job);
    // Every lane runs to the longest window; from the shortest window's
    // length on, lanes past their own window keep their sums.
    int shortest = job.nw[0], longest = job.nw[0];
    for (int j = 1; j < nl; ++j) {
        shortest = job.nw[j] < shortest ? job.nw[j] : shortest;
        longest = job.nw[j] > longest ? job.nw[j] : longest;
    }

    rawsums r;
    switch (job.kind) {
    case taper::rect:
        r = rawpasses<taper::rect>(job, k, shortest, longest);
        break;
    case taper::parabolic:
        r = rawpasses<taper::parabolic>(job, k, shortest, longest);
        break;
    case taper::hann:
        r = rawpasses<taper::hann>(job, k, shortest, longest);
        break;
    case taper::triangle:
        r = rawpasses<taper::triangle>(job, k, shortest, longest);
        break;
    default:
        r = rawpasses<taper::three_term>(job, k, shortest, longest);
        break;
    }
    // mean = sum / nw and g = M / S, each rounded once.
    const vf mean = join(r.sum[0] / k.nwd[0], r.sum[1] / k.nwd[1]);
    const vf g = join(k.points[0] / lo(r.S), k.points[1] / hi(r.S));

    if (job.weighted) {
        weighted(job, k, shortest, longest, mean, g);
        return;
    }

    vd tsum[2] = {splatd(0.0), splatd(0.0)};
    weightpass<false>(job, k, 0, shortest, mean, g, tsum);
    weightpass<true>(job, k, shortest, longest, mean, g, tsum);
    const vf mu = join(tsum[0] / k.nwd[0], tsum[1] / k.nwd[1]);

    lanesums s;
    s.Sc = s.Ss = splatf(0.0f);
    #pragma GCC unroll 2
    for (int h = 0; h < 2; ++h)
        s.Scc[h] = s.Sss[h] = s.Ssc[h] = s.Scy[h] = s.Ssy[h] = splatd(0.0);
    s = sumpass<false>(job, k, 0, shortest, mu, s);
    s = sumpass<true>(job, k, shortest, longest, mu, s);

    for (int j = 0; j < nl; ++j) {
        const int h = j / nd, l = j % nd;
        fitsums& o = job.out[j];
        o.Sc = s.Sc[j];
        o.Ss = s.Ss[j];
        o.Scc = static_cast<float>(s.Scc[h][l]);
        o.Sss = static_cast<float>(s.Sss[h][l]);
        o.Ssc = static_cast<float>(s.Ssc[h][l]);
        o.Scy = static_cast<float>(s.Scy[h][l]);
        o.Ssy = static_cast<float>(s.Ssy[h][l]);
    }
    #pragma GCC unroll 2
    for (int h = 0; h < 2; ++h) {
        const coefs c = solve(s, k, h);
        for (int l = 0; l < nd; ++l) {
            job.amp[h * nd + l] = static_cast<float>(c.amp[l]);
            job.a[h * nd + l] = static_cast<float>(c.a[l]);
            job.b[h * nd + l] = static_cast<float>(c.b[l]);
            job.harm[h * nd + l] = static_cast<float>(c.r[l]);
        }
    }
}

} // namespace
