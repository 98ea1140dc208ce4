#!/usr/bin/env python3
# Derives every constant of src/elem/: the parts of pi/2, the minimax
# polynomials of the sine and cosine kernels with their error bounds, the
# Taylor coefficients and tables of the slow paths, and the bits of 2/pi.
# Needs mpmath; prints C++ declarations to paste into src/elem/*.h.
import mpmath as mp

mp.mp.dps = 80


def hexd(v):
    """The double nearest v, as a C++ hexadecimal literal."""
    return float(v).hex()


def dd(v):
    """v as an unevaluated sum hi + lo of two doubles."""
    hi = mp.mpf(float(v))
    lo = mp.mpf(float(v - hi))
    return hi, lo


def chop(v, bits):
    """v in [1, 2) cut to its leading `bits` bits."""
    e = mp.floor(mp.log(abs(v), 2))
    s = mp.mpf(2) ** (bits - 1 - e)
    return mp.floor(v * s) / s


def remez(f, w, a, b, n, iters=25):
    """Coefficients of the degree-n polynomial minimising max |w (f - p)|."""
    m = n + 2
    xs = [(a + b) / 2 - (b - a) / 2 * mp.cos(mp.pi * i / (m - 1)) for i in range(m)]
    c = None
    for _ in range(iters):
        A = mp.matrix(m, m)
        rhs = mp.matrix(m, 1)
        for i, x in enumerate(xs):
            for j in range(n + 1):
                A[i, j] = x ** j
            A[i, n + 1] = (-1) ** i / w(x)
            rhs[i] = f(x)
        sol = mp.lu_solve(A, rhs)
        c = [sol[j] for j in range(n + 1)]
        N = 2000
        grid = [a + (b - a) * i / N for i in range(N + 1)]
        vals = [w(x) * (f(x) - mp.polyval(c[::-1], x)) for x in grid]
        cand = [0] + [i for i in range(1, N)
                      if (vals[i] - vals[i - 1]) * (vals[i + 1] - vals[i]) <= 0] + [N]
        merged = []
        for i in cand:
            x, v = grid[i], vals[i]
            if merged and mp.sign(merged[-1][1]) == mp.sign(v):
                if abs(v) > abs(merged[-1][1]):
                    merged[-1] = (x, v)
            else:
                merged.append((x, v))
        while len(merged) > m:
            merged.pop(0 if abs(merged[0][1]) < abs(merged[-1][1]) else -1)
        if len(merged) < m:
            break
        xs = [x for x, _ in merged]
    return c


def kernels():
    # Reduced arguments reach pi/4 plus a few units in the last place.
    R = mp.mpf('0.78540')
    zmax = R * R

    def S(z):
        s = mp.sqrt(z)
        return mp.mpf(-1) / 6 if z == 0 else (mp.sin(s) - s) / (z * s)

    def C(z):
        return mp.mpf(-1) / 2 if z == 0 else (mp.cos(mp.sqrt(z)) - 1) / z

    sc = [mp.mpf(float(v)) for v in remez(S, lambda z: z + zmax / 8, mp.mpf(0), zmax, 4)]
    cc = [mp.mpf(float(v)) for v in remez(C, lambda z: z / mp.cos(mp.sqrt(z)) + zmax / 8,
                                         mp.mpf(0), zmax, 4)]
    # Relative errors of r (1 + z P(z)) against sin r and of 1 + z Q(z)
    # against cos r, with the coefficients as stored, on a dense grid; the
    # error curves are smooth, with 6 extrema, so the grid's maximum is the
    # maximum to well within the printed digits.
    es = ec = mp.mpf(0)
    N = 20000
    for i in range(1, N + 1):
        r = R * i / N
        z = r * r
        es = max(es, abs(r * (1 + z * mp.polyval(sc[::-1], z)) / mp.sin(r) - 1))
        ec = max(ec, abs((1 + z * mp.polyval(cc[::-1], z)) / mp.cos(r) - 1))
    print('// sine kernel, relative error 2^%.2f' % float(mp.log(es, 2)))
    for i, v in enumerate(sc):
        print('constexpr double s%d = %s;' % (i + 1, hexd(v)))
    print('// cosine kernel, relative error 2^%.2f' % float(mp.log(ec, 2)))
    for i, v in enumerate(cc):
        print('constexpr double c%d = %s;' % (i + 1, hexd(v)))


def reduction():
    h = mp.pi / 2
    p1 = chop(h, 30)
    p2 = chop(h - p1, 30)
    p3 = chop(h - p1 - p2, 30)
    p4 = mp.mpf(float(h - p1 - p2 - p3))
    fp3 = mp.mpf(float(h - p1 - p2))
    print('// pi/2 = p1 + p2 + p3 + p4; p1..p3 hold 30 bits each')
    print('constexpr double invpio2 = %s;' % hexd(2 / mp.pi))
    for n, v in (('pio2_1', p1), ('pio2_2', p2), ('pio2_3', p3), ('pio2_4', p4)):
        print('constexpr double %s = %s;' % (n, hexd(v)))
    print('// p1 + p2 + p2t: pi/2 to 2^%.1f' % float(mp.log(abs(h - p1 - p2 - fp3), 2)))
    print('constexpr double pio2_2t = %s;' % hexd(fp3))
    print('// tail beyond p4: 2^%.1f' % float(mp.log(abs(h - p1 - p2 - p3 - p4), 2)))
    # For |x| < 32 (|k| <= 20): a 45-bit head, so that k * near_1 is exact.
    n1 = chop(h, 45)
    n2 = mp.mpf(float(h - n1))
    print('// pi/2 = near_1 + near_2 to 2^%.1f' % float(mp.log(abs(h - n1 - n2), 2)))
    print('constexpr double near_1 = %s;' % hexd(n1))
    print('constexpr double near_2 = %s;' % hexd(n2))
    # 2/pi as bits after the binary point, 64 to a word.
    with mp.workdps(200):
        v = 2 / mp.pi
        words = twoopi_words(v)
    print('constexpr std::uint64_t twoopi[] = {')
    print(',\n'.join('    0x%016xull' % w for w in words))
    print('};')


def twoopi_words(v):
    words = []
    for _ in range(8):
        v *= mp.mpf(2) ** 64
        w = int(mp.floor(v))
        words.append(w)
        v -= w
    return words


def taylor():
    print('// sine: (-1)^n / (2n+1)!, cosine: (-1)^n / (2n)!, n = 1..13, as hi, lo')
    for name, off in (('sintaylor', 1), ('costaylor', 0)):
        print('constexpr double %s[][2] = {' % name)
        for n in range(1, 14):
            hi, lo = dd(mp.mpf(-1) ** n / mp.factorial(2 * n + off))
            print('    {%s, %s},' % (hexd(hi), hexd(lo)))
        print('};')
    print('// arc tangent: (-1)^n / (2n+1), n = 1..7, as hi, lo')
    print('constexpr double atantaylor[][2] = {')
    for n in range(1, 8):
        hi, lo = dd(mp.mpf(-1) ** n / (2 * n + 1))
        print('    {%s, %s},' % (hexd(hi), hexd(lo)))
    print('};')
    print('// atan(i/64), i = 0..64, as hi, lo')
    print('constexpr double atantab[][2] = {')
    for i in range(65):
        hi, lo = dd(mp.atan(mp.mpf(i) / 64))
        print('    {%s, %s},' % (hexd(hi), hexd(lo)))
    print('};')
    for name, v in (('pi', mp.pi), ('pio2', mp.pi / 2)):
        hi, lo = dd(v)
        print('constexpr double %s_hi = %s, %s_lo = %s;' % (name, hexd(hi), name, hexd(lo)))


if __name__ == '__main__':
    reduction()
    kernels()
    taylor()
