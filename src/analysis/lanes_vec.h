// The vector kernels' common part, written once for every instruction set
// (lanes_taper.h and lanes_fit.h follow it): loads, stores and lane
// arithmetic, and what each lane's window holds. The file that includes it
// defines nl (float lanes), the vector types vf (nl floats) and vd (nl/2
// doubles), and these operations:
//   lo(v), hi(v)   the first and second half of v widened to doubles
//   join(a, b)     a and b rounded to floats, a in the first half
//   rnd(v)         each double rounded to float and widened back
//   pick(a, b, m)  b in the lanes where the sign bit of m is set, else a
//   anylane(m)     whether any lane of a mask of double lanes is set
//   root(v)        the square root of each double
// Each lane's window runs in its own point order, and every value is
// rounded to float where the scalar window loop rounds it. Every loop over
// the two halves is unrolled, so that the halves of the running sums stay
// in registers.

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
    vf nwf;          // points, exact as floats
    vd nwd[2];       // and as doubles
    vd t0[2];        // first time
    vd points[2];    // the taper's M and M - 1 (shape::points)
    vd points1[2];
    vd centre[2];    // shape::centre, invhalf and step, twice the step
    vd invhalf[2];
    vd step[2];
    vd step2[2];
    vd span[2];
    vd ispan[2];     // 1 / span and 1 / (M - 1), rounded
    vd ipoints1[2];
};

consts make_consts(const lanejob& job)
{
    vf nwf, t0, points, centre, invhalf, step, span;
    for (int j = 0; j < nl; ++j) {
        nwf[j] = static_cast<float>(job.nw[j]);
        t0[j] = job.t[j];
        points[j] = job.sh[j].points;
        centre[j] = job.sh[j].centre;
        invhalf[j] = job.sh[j].invhalf;
        step[j] = job.sh[j].step;
        span[j] = job.sh[j].span;
    }
    consts k;
    k.nwf = nwf;
    #pragma GCC unroll 2
    for (int i = 0; i < 2; ++i) {
        k.nwd[i] = half(nwf, i);
        k.t0[i] = half(t0, i);
        k.points[i] = half(points, i);
        k.points1[i] = k.points[i] - 1.0;
        k.centre[i] = half(centre, i);
        k.invhalf[i] = half(invhalf, i);
        k.step[i] = half(step, i);
        k.step2[i] = 2.0 * k.step[i];
        k.span[i] = half(span, i);
        k.ispan[i] = 1.0 / k.span[i];
        k.ipoints1[i] = 1.0 / k.points1[i];
    }
    return k;
}

} // namespace
