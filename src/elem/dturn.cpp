// The turn is cut into quarters exactly (4u and its fraction are exact in
// binary), each quarter folded about its middle, so the polynomials only see
// angles up to pi/4, where the Taylor series to the 19th power leaves an
// error far below the last place.
#include "elem/dturn.h"

namespace tolmarin {

namespace {

constexpr double halfpi = 1.5707963267948966;

// sin x and cos x for |x| <= pi/4, by Horner's rule on the Taylor series.
double sin_small(double x)
{
    const double z = x * x;
    double p = 1.0 / 121645100408832000.0;  // 1/19!
    p = p * -z + 1.0 / 355687428096000.0;   // 1/17!
    p = p * -z + 1.0 / 1307674368000.0;     // 1/15!
    p = p * -z + 1.0 / 6227020800.0;        // 1/13!
    p = p * -z + 1.0 / 39916800.0;          // 1/11!
    p = p * -z + 1.0 / 362880.0;            // 1/9!
    p = p * -z + 1.0 / 5040.0;              // 1/7!
    p = p * -z + 1.0 / 120.0;               // 1/5!
    p = p * -z + 1.0 / 6.0;                 // 1/3!
    return x - x * z * p;
}

double cos_small(double x)
{
    const double z = x * x;
    double p = 1.0 / 6402373705728000.0;    // 1/18!
    p = p * -z + 1.0 / 20922789888000.0;    // 1/16!
    p = p * -z + 1.0 / 87178291200.0;       // 1/14!
    p = p * -z + 1.0 / 479001600.0;         // 1/12!
    p = p * -z + 1.0 / 3628800.0;           // 1/10!
    p = p * -z + 1.0 / 40320.0;             // 1/8!
    p = p * -z + 1.0 / 720.0;               // 1/6!
    p = p * -z + 1.0 / 24.0;                // 1/4!
    p = p * -z + 0.5;                       // 1/2!
    return 1.0 - z * p;
}

// The quarter q (0 .. 3) of the turn u and cos and sin of the angle within
// it, 2 pi u - q pi/2.
void quarter(double u, int& q, double& c, double& s)
{
    const double v = 4.0 * u;
    q = static_cast<int>(v);
    const double f = v - double(q);
    if (f <= 0.5) {
        const double x = f * halfpi;
        c = cos_small(x);
        s = sin_small(x);
    } else {
        const double x = (1.0 - f) * halfpi;
        c = sin_small(x);
        s = cos_small(x);
    }
}

} // namespace

double dcos_turn(double u)
{
    int q = 0;
    double c = 0.0, s = 0.0;
    quarter(u, q, c, s);
    switch (q & 3) {
    case 0:
        return c;
    case 1:
        return -s;
    case 2:
        return -c;
    default:
        return s;
    }
}

double dsin_turn(double u)
{
    int q = 0;
    double c = 0.0, s = 0.0;
    quarter(u, q, c, s);
    switch (q & 3) {
    case 0:
        return s;
    case 1:
        return c;
    case 2:
        return -s;
    default:
        return -c;
    }
}

} // namespace tolmarin

namespace tolmarin {

void dsincos_turn(double u, double& s, double& c)
{
    int q = 0;
    double cq = 0.0, sq = 0.0;
    quarter(u, q, cq, sq);
    switch (q & 3) {
    case 0:
        c = cq;
        s = sq;
        break;
    case 1:
        c = -sq;
        s = cq;
        break;
    case 2:
        c = -cq;
        s = -sq;
        break;
    default:
        c = sq;
        s = -cq;
        break;
    }
}

} // namespace tolmarin
