// The program's own elementary functions of single-precision arguments:
// sine, cosine and two-argument arc tangent, each correctly rounded to
// nearest, so that results depend on the inputs alone, not on a C library.
#pragma once

namespace tolmarin {

// sin x and cos x rounded to the nearest float, for every finite float (each
// one checked against GNU MPFR; the program itself refuses |x| >= 823,000,
// see elem/trig.h). A NaN argument gives that NaN back; an infinity
// gives the default NaN of an invalid operation (sign bit set, 0xffc00000).
float crsin(float x);
float crcos(float x);

// atan2(y, x) rounded to the nearest float, for all floats, with the signed
// zeros and infinities of IEEE 754 and C. A NaN x is returned as it is, else
// a NaN y.
float cratan2(float y, float x);

} // namespace tolmarin
