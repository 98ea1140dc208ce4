// The vector kernels' first pass (after lanes_vec.h): each lane's taper
// weights, their sum and the sum of the values, with the taper's cosine in
// double lanes where it is decided and crcos where not.

namespace {

// The taper's cosine of the floats x (half a group, widened to double),
// rounded to float and widened again: crcos's fast path for arguments below
// trigk::nearlimit (elem/trigk.invhalf), step for step in double lanes, the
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
template <taper kind, bool divide>
[[gnu::always_inline]] inline bool places(const lanejob& job, const consts& k, int i, vd* x,
                                          vd* a)
{
    vl slow[2] = {};
    #pragma GCC unroll 2
    for (int h = 0; h < 2; ++h) {
        const vd n = (loadd(job.td + i + h * nd) - k.t0[h]) * k.points[h];
        x[h] = quotient<divide>(n, k.span[h], k.ispan[h], slow[h]);
        if constexpr (kind == taper::hann)
            a[h] = quotient<divide>(double(twopi) * rnd(x[h]), k.points1[h], k.ipoints1[h],
                                    slow[h]);
    }
    if constexpr (divide)
        return true;
    else
        return !anylane(slow[0] | slow[1]);
}

// The raw weights of the shapes without a cosine (taper.cpp's rawweight) at
// the positions x in half h of the group, before their rounding to float.
template <taper kind>
[[gnu::always_inline]] inline vd plainweight(vd x, const consts& k, int h)
{
    if constexpr (kind == taper::rect) {
        return splatd(1.0);
    } else if constexpr (kind == taper::parabolic) {
        const vd u = (x - k.centre[h]) * k.invhalf[h];
        return 1.0 - u * u;
    } else {
        const vd u = (x - k.centre[h]) * k.invhalf[h];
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
template <taper kind, bool tail>
rawsums plainpass(const lanejob& job, const consts& k, int i0, int i1, rawsums r)
{
    for (int i = i0; i < i1; ++i) {
        vd x[2];
        if (!places<kind, false>(job, k, i, x, nullptr))
            places<kind, true>(job, k, i, x, nullptr);
        const vf w =
            join(plainweight<kind>(rnd(x[0]), k, 0), plainweight<kind>(rnd(x[1]), k, 1));
        storef(job.wt + i * nl, w);
        addraw<tail>(job, k, i, w, r);
    }
    return r;
}

// The first pass for the cosine shapes in two loops, so that each point's
// chain of dependent steps is shorter and more points are in flight at once.
// The first loop, over points i0 .. i1-1: the cosines' arguments of the
// raised cosine, or the positions of the three-term shape, into job.wt.
template <taper kind>
void argpass(const lanejob& job, const consts& k, int i0, int i1)
{
    for (int i = i0; i < i1; ++i) {
        vd x[2], a[2];
        if (!places<kind, false>(job, k, i, x, a))
            places<kind, true>(job, k, i, x, a);
        if constexpr (kind == taper::hann)
            storef(job.wt + i * nl, join(a[0], a[1]));
        else
            storef(job.wt + i * nl, join(x[0], x[1]));
    }
}

// The raw weights (taper.cpp's rawweight) of point i of every lane from the
// positions or arguments that the first loop left in job.wt, into w; false
// when some lane's cosine is not decided, which bad then marks.
template <taper kind>
[[gnu::always_inline]] inline bool cospoint(const lanejob& job, const consts& k, int i, vf& w,
                                            vl* bad)
{
    const vf in = loadf(job.wt + i * nl);
    vd wd[2];
    bad[0] = bad[1] = vl{};
    #pragma GCC unroll 2
    for (int h = 0; h < 2; ++h) {
        if constexpr (kind == taper::hann) {
            const vd c = lanecos(half(in, h), bad[h]);
            wd[h] = 0.5 * (1.0 - c);
        } else {
            const vd x = half(in, h);
            const vd c1v = lanecos(rnd(k.step[h] * x), bad[h]);
            const vd c2v = lanecos(rnd(k.step2[h] * x), bad[h]);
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
template <taper kind, bool tail>
[[gnu::always_inline]] inline int cosloop(const lanejob& job, const consts& k, int i0, int i1,
                                          rawsums& r)
{
    rawsums s = r;
    int i = i0;
    for (; i < i1; ++i) {
        vf w;
        vl bad[2];
        if (!cospoint<kind>(job, k, i, w, bad))
            break;
        storef(job.wt + i * nl, w);
        addraw<tail>(job, k, i, w, s);
    }
    r = s;
    return i;
}

// The raw weights of point i of the lanes whose bit is set in fix, from the
// scalar code, into w (the point's row of job.wt); the other lanes keep
// theirs. The lanes come as bits and the weights through memory: with the
// masks and weights passed by value, GCC 12 with UndefinedBehaviorSanitizer
// was seen to lose a lane's mark, and the lane kept the lanes' cosine.
[[gnu::noinline]] void rawfix(const lanejob& job, int i, unsigned fix, float* w)
{
    for (int j = 0; j < nl; ++j) {
        if ((fix >> j & 1u) != 0)
            w[j] = taper_raw(job.kind, taper_pos(job.t + j, i, job.sh[j]), job.sh[j]);
    }
}

// The second loop: the cosines and the raw weights into job.wt, and their
// sums; a point with a cosine the lanes leave undecided takes those weights
// from the scalar code.
template <taper kind, bool tail>
rawsums cospass(const lanejob& job, const consts& k, int i0, int i1, rawsums r)
{
    for (int i = i0; (i = cosloop<kind, tail>(job, k, i, i1, r)) < i1; ++i) {
        vf w;
        vl bad[2];
        cospoint<kind>(job, k, i, w, bad);
        unsigned fix = 0;
        for (int j = 0; j < nl; ++j)
            fix |= (bad[j / nd][j % nd] != 0 ? 1u : 0u) << j;
        float* row = job.wt + i * nl;
        storef(row, w);
        rawfix(job, i, fix, row);
        addraw<tail>(job, k, i, loadf(row), r);
    }
    return r;
}

template <taper kind>
rawsums rawpasses(const lanejob& job, const consts& k, int shortest, int longest)
{
    rawsums r;
    r.S = splatf(0.0f);
    r.sum[0] = r.sum[1] = splatd(0.0);
    if constexpr (kind == taper::hann || kind == taper::three_term) {
        argpass<kind>(job, k, 0, longest);
        r = cospass<kind, false>(job, k, 0, shortest, r);
        return cospass<kind, true>(job, k, shortest, longest, r);
    } else {
        r = plainpass<kind, false>(job, k, 0, shortest, r);
        return plainpass<kind, true>(job, k, shortest, longest, r);
    }
}

} // namespace
