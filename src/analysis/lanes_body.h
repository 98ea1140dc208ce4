// The body of the sweep's vector kernels, written once for every instruction
// set: each lane's window runs in its own point order, and every value is
// rounded to float where the scalar window loop rounds it. The file that
// includes it defines nl (float lanes), the vector types vf (nl floats) and
// vd (nl/2 doubles), and these operations:
//   lo(v), hi(v)   the first and second half of v widened to doubles
//   join(a, b)     a and b rounded to floats, a in the first half
//   rnd(v)         each double rounded to float and widened back
//   pick(a, b, m)  b in the lanes where the sign bit of m is set, else a
//   anylane(m)     whether any lane of a mask of double lanes is set
//   root(v)        the square root of each double
// Every loop over the two halves is unrolled, so that the halves of the
// running sums stay in registers.

namespace {

constexpr int nd = nl / 2;  // double lanes in each half

vf splatf(float a)
{
    vf v;
    for (int j = 0; j < nl; ++j)
        v[j] = a;
    return v;
}

vd splatd(double a)
{
    vd v;
    for (int j = 0; j < nd; ++j)
        v[j] = a;
    return v;
}

vf loadf(const float* p)
{
    vf v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

vd loadd(const double* p)
{
    vd v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

void storef(float* p, vf v)
{
    __builtin_memcpy(p, &v, sizeof v);
}

vd half(vf v, int h)
{
    return h == 0 ? lo(v) : hi(v);
}

// The bits of each double lane as a 64-bit integer, and back; also the
// type of a comparison's mask.
typedef decltype(vd{} < vd{}) vl;

vl bitsof(vd v)
{
    return reinterpret_cast<vl>(v);
}

vd fromb(vl b)
{
    return reinterpret_cast<vd>(b);
}

vd vabs(vd v)
{
    return fromb(bitsof(v) & 0x7fffffffffffffffLL);
}

// What each lane's window holds, widened to doubles in two halves.
struct consts {
    vf nwf;      // points, exact as floats
    vd nwd[2];   // and as doubles
    vd t0[2];    // first time
    vd mm[2];    // the taper's M, M - 1, centre, inverse half-width,
    vd mm1[2];   // angular step and twice that, and span
    vd c[2];
    vd h[2];
    vd p[2];
    vd p2[2];
    vd span[2];
    vd ispan[2];  // 1 / span and 1 / (M - 1), rounded
    vd imm1[2];
};

consts make_consts(const lanejob& job)
{
    vf nwf, t0, mm, c, h, p, span;
    for (int j = 0; j < nl; ++j) {
        nwf[j] = static_cast<float>(job.nw[j]);
        t0[j] = job.t[j];
        mm[j] = job.sh[j].mm;
        c[j] = job.sh[j].c;
        h[j] = job.sh[j].h;
        p[j] = job.sh[j].p;
        span[j] = job.sh[j].span;
    }
    consts k;
    k.nwf = nwf;
    #pragma GCC unroll 2
    for (int i = 0; i < 2; ++i) {
        k.nwd[i] = half(nwf, i);
        k.t0[i] = half(t0, i);
        k.mm[i] = half(mm, i);
        k.mm1[i] = k.mm[i] - 1.0;
        k.c[i] = half(c, i);
        k.h[i] = half(h, i);
        k.p[i] = half(p, i);
        k.p2[i] = 2.0 * k.p[i];
        k.span[i] = half(span, i);
        k.ispan[i] = 1.0 / k.span[i];
        k.imm1[i] = 1.0 / k.mm1[i];
    }
    return k;
}

// The taper's cosine of the floats x (half a group, widened to double),
// rounded to float and widened again: crcos's fast path for arguments below
// trigk::nearlimit (elem/trigk.h), step for step in double lanes, the
// polynomials of both columns blended by q & 1. A lane whose rounding test
// fails is set in bad, and its cosine is not to be used. The taper's
// arguments lie in 0 .. 8 pi (1 + 2^-22) (lanes_take), so only lanes past
// their own window reach beyond the range; lanecos does not look.
[[gnu::always_inline]] inline vd lanecos(vd x, vl& bad)
{
    using namespace trigk;
    const vd t = x * invpio2 + shift;
    const vd k = t - shift;
    const vl q = bitsof(t) + 1;  // the cosine: off = 1; only q & 3 counts
    const vd r = (x - k * near_1) - k * near_2;
    // Bit 0 and bit 1 of q in the sign bit, which is all pick reads.
    const vl odd = q << 63;
    const vl neg = q << 62;
    // r, 1, -r, -1 for q & 3 = 0 .. 3: the bits (r & mand[q]) ^ mxor[q].
    const vl sign = vl{} + static_cast<long long>(0x8000000000000000ULL);
    const vd m = fromb(bitsof(pick(r, splatd(1.0), odd)) ^ (neg & sign));
    const vd p0 = pick(splatd(s1), splatd(c1), odd);
    const vd p1 = pick(splatd(s2), splatd(c2), odd);
    const vd p2 = pick(splatd(s3), splatd(c3), odd);
    const vd p3 = pick(splatd(s4), splatd(c4), odd);
    const vd p4 = pick(splatd(s5), splatd(c5), odd);
    const vd z = r * r;
    const vd z2 = z * z;
    const vd e0 = 1.0 + z * p0;
    const vd e1 = p1 + z * p2;
    const vd e2 = p3 + z * p4;
    const vd y = m * ((e0 + z2 * e1) + (z2 * z2) * e2);
    const vl d = (bitsof(y) + static_cast<long long>(testoff)) & static_cast<long long>(testmask);
    bad |= d <= static_cast<long long>(testwidth);
    return rnd(y);
}

// lanecos over a[0..n-1], n a multiple of nl, into c, with crcos for the
// lanes it leaves undecided and for arguments beyond its range, which fast
// marks 0.
void cosines(const float* a, float* c, unsigned char* fast, int n)
{
    for (int i = 0; i < n; i += nl) {
        const vf af = loadf(a + i);
        vl bad[2] = {};
        vd ch[2];
        #pragma GCC unroll 2
        for (int h = 0; h < 2; ++h) {
            ch[h] = lanecos(half(af, h), bad[h]);
            bad[h] |= ~(vabs(half(af, h)) < double(trigk::nearlimit));
        }
        vf cf = join(ch[0], ch[1]);
        for (int j = 0; j < nl; ++j) {
            const bool decided = !bad[j / nd][j % nd];
            fast[i + j] = decided ? 1 : 0;
            if (!decided)
                cf[j] = crcos(af[j]);
        }
        storef(c + i, cf);
    }
}

// The quotient n / d of a position or a cosine's argument, which the scalar
// code divides in double and rounds to float; the result is to be rounded to
// float the same way. With divide, the same division. Otherwise the product
// of n and inv, 1 / d rounded, which lies within 2.5 units in the last place
// of the exact quotient and so within 3 of its double rounding: where it lies
// more than 16 units from every float midpoint (the low 29 bits of its
// significand against 2^28), both round to the same float. Other lanes are
// set in slow, and then the caller divides. The quotients of the windows
// that lanes_take takes are 0 or normal floats far from the subnormal ones
// and from the largest.
template <bool divide>
[[gnu::always_inline]] inline vd quotient(vd n, vd d, vd inv, vl& slow)
{
    if constexpr (divide) {
        return n / d;
    } else {
        const vd q = n * inv;
        const vl low = (bitsof(q) + (16 - 0x10000000LL)) & 0x1fffffffLL;
        slow |= low <= 32;
        return q;
    }
}

// The positions x of point i of every lane, and for the raised cosine the
// cosine's arguments a, before their rounding to float (the arguments from
// the rounded positions); false (without divide) when a quotient must be
// divided.
template <int iwin, bool divide>
[[gnu::always_inline]] inline bool places(const lanejob& job, const consts& k, int i, vd* x,
                                          vd* a)
{
    vl slow[2] = {};
    #pragma GCC unroll 2
    for (int h = 0; h < 2; ++h) {
        const vd n = (loadd(job.td + i + h * nd) - k.t0[h]) * k.mm[h];
        x[h] = quotient<divide>(n, k.span[h], k.ispan[h], slow[h]);
        if constexpr (iwin == 2)
            a[h] = quotient<divide>(double(twopi) * rnd(x[h]), k.mm1[h], k.imm1[h], slow[h]);
    }
    if constexpr (divide)
        return true;
    else
        return !anylane(slow[0] | slow[1]);
}

// The raw weights of the shapes without a cosine (taper.cpp's rawweight) at
// the positions x in half h of the group, before their rounding to float.
template <int iwin>
[[gnu::always_inline]] inline vd plainweight(vd x, const consts& k, int h)
{
    if constexpr (iwin == 0) {
        return splatd(1.0);
    } else if constexpr (iwin == 1) {
        const vd u = (x - k.c[h]) * k.h[h];
        return 1.0 - u * u;
    } else {
        const vd u = (x - k.c[h]) * k.h[h];
        return 1.0 - vabs(u);
    }
}

// The running sums of the first pass: the raw weights' float sum S and the
// double sum of the values. Each pass keeps its own copy, so that they stay
// in registers while the weights are stored.
struct rawsums {
    vf S;
    vd sum[2];
};

// Adds the raw weights w and the values of point i to the sums; in the tail
// (i at or beyond some lane's length) a lane past its own window keeps its
// sums.
template <bool tail>
[[gnu::always_inline]] inline void addraw(const lanejob& job, const consts& k, int i, vf w,
                                          rawsums& r)
{
    if constexpr (tail) {
        auto in = splatf(static_cast<float>(i)) < k.nwf;
        r.S = in ? r.S + w : r.S;
        #pragma GCC unroll 2
        for (int h = 0; h < 2; ++h) {
            auto inh = splatd(double(i)) < k.nwd[h];
            r.sum[h] = inh ? r.sum[h] + loadd(job.xd + i + h * nd) : r.sum[h];
        }
    } else {
        r.S = r.S + w;
        #pragma GCC unroll 2
        for (int h = 0; h < 2; ++h)
            r.sum[h] = r.sum[h] + loadd(job.xd + i + h * nd);
    }
}

// The first pass for the shapes without a cosine, points i0 .. i1-1: raw
// weights into job.wt and their sums.
template <int iwin, bool tail>
rawsums plainpass(const lanejob& job, const consts& k, int i0, int i1, rawsums r)
{
    for (int i = i0; i < i1; ++i) {
        vd x[2];
        if (!places<iwin, false>(job, k, i, x, nullptr))
            places<iwin, true>(job, k, i, x, nullptr);
        const vf w =
            join(plainweight<iwin>(rnd(x[0]), k, 0), plainweight<iwin>(rnd(x[1]), k, 1));
        storef(job.wt + i * nl, w);
        addraw<tail>(job, k, i, w, r);
    }
    return r;
}

// The first pass for the cosine shapes in two loops, so that each point's
// chain of dependent steps is shorter and more points are in flight at once.
// The first loop, over points i0 .. i1-1: the cosines' arguments of the
// raised cosine, or the positions of the three-term shape, into job.wt.
template <int iwin>
void argpass(const lanejob& job, const consts& k, int i0, int i1)
{
    for (int i = i0; i < i1; ++i) {
        vd x[2], a[2];
        if (!places<iwin, false>(job, k, i, x, a))
            places<iwin, true>(job, k, i, x, a);
        if constexpr (iwin == 2)
            storef(job.wt + i * nl, join(a[0], a[1]));
        else
            storef(job.wt + i * nl, join(x[0], x[1]));
    }
}

// The raw weights (taper.cpp's rawweight) of point i of every lane from the
// positions or arguments that the first loop left in job.wt, into w; false
// when some lane's cosine is not decided, which bad then marks.
template <int iwin>
[[gnu::always_inline]] inline bool cospoint(const lanejob& job, const consts& k, int i, vf& w,
                                            vl* bad)
{
    const vf in = loadf(job.wt + i * nl);
    vd wd[2];
    bad[0] = bad[1] = vl{};
    #pragma GCC unroll 2
    for (int h = 0; h < 2; ++h) {
        if constexpr (iwin == 2) {
            const vd c = lanecos(half(in, h), bad[h]);
            wd[h] = 0.5 * (1.0 - c);
        } else {
            const vd x = half(in, h);
            const vd c1v = lanecos(rnd(k.p[h] * x), bad[h]);
            const vd c2v = lanecos(rnd(k.p2[h] * x), bad[h]);
            wd[h] = (double(nut0) - double(nut1) * c1v) + double(nut2) * c2v;
        }
    }
    w = join(wd[0], wd[1]);
    return !anylane(bad[0] | bad[1]);
}

// The second loop from point i0 on, as long as every lane's cosine is
// decided: the raw weights into job.wt and their sums into r. Returns the
// point where it stopped, i1 or the first one with a cosine undecided, whose
// weights are neither stored nor added. No call in the loop, so that the
// sums stay in registers.
template <int iwin, bool tail>
[[gnu::always_inline]] inline int cosloop(const lanejob& job, const consts& k, int i0, int i1,
                                          rawsums& r)
{
    rawsums s = r;
    int i = i0;
    for (; i < i1; ++i) {
        vf w;
        vl bad[2];
        if (!cospoint<iwin>(job, k, i, w, bad))
            break;
        storef(job.wt + i * nl, w);
        addraw<tail>(job, k, i, w, s);
    }
    r = s;
    return i;
}

// The raw weights of point i of the lanes set in bad, from the scalar code;
// the other lanes keep theirs from w.
[[gnu::noinline]] vf rawfix(const lanejob& job, int i, vl bad0, vl bad1, vf w)
{
    for (int j = 0; j < nl; ++j) {
        if ((j < nd ? bad0 : bad1)[j % nd])
            w[j] = taper_raw(job.iwin, taper_pos(job.t + j, i, job.sh[j]), job.sh[j]);
    }
    return w;
}

// The second loop: the cosines and the raw weights into job.wt, and their
// sums; a point with a cosine the lanes leave undecided takes those weights
// from the scalar code.
template <int iwin, bool tail>
rawsums cospass(const lanejob& job, const consts& k, int i0, int i1, rawsums r)
{
    for (int i = i0; (i = cosloop<iwin, tail>(job, k, i, i1, r)) < i1; ++i) {
        vf w;
        vl bad[2];
        cospoint<iwin>(job, k, i, w, bad);
        w = rawfix(job, i, bad[0], bad[1], w);
        storef(job.wt + i * nl, w);
        addraw<tail>(job, k, i, w, r);
    }
    return r;
}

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

template <int iwin>
rawsums rawpasses(const lanejob& job, const consts& k, int shortest, int longest)
{
    rawsums r;
    r.S = splatf(0.0f);
    r.sum[0] = r.sum[1] = splatd(0.0);
    if constexpr (iwin == 2 || iwin == 4) {
        argpass<iwin>(job, k, 0, longest);
        r = cospass<iwin, false>(job, k, 0, shortest, r);
        return cospass<iwin, true>(job, k, shortest, longest, r);
    } else {
        r = plainpass<iwin, false>(job, k, 0, shortest, r);
        return plainpass<iwin, true>(job, k, shortest, longest, r);
    }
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
    vd amp, a, b;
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
    return {rnd(vabs(c0) + r), a, b};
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
    switch (job.iwin) {
    case 0:
        r = rawpasses<0>(job, k, shortest, longest);
        break;
    case 1:
        r = rawpasses<1>(job, k, shortest, longest);
        break;
    case 2:
        r = rawpasses<2>(job, k, shortest, longest);
        break;
    case 3:
        r = rawpasses<3>(job, k, shortest, longest);
        break;
    default:
        r = rawpasses<4>(job, k, shortest, longest);
        break;
    }
    // mean = sum / nw and g = M / S, each rounded once.
    const vf mean = join(r.sum[0] / k.nwd[0], r.sum[1] / k.nwd[1]);
    const vf g = join(k.mm[0] / lo(r.S), k.mm[1] / hi(r.S));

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
        }
    }
}

} // namespace
