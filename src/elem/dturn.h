// Cosine and sine of a fraction of a full turn in double precision, for the
// normal deviates of the significance engine: plain IEEE arithmetic in a
// fixed order, so the deviates are the same on every machine. Not correctly
// rounded; within a few units in the last place of double.
#pragma once

namespace tolmarin {

// cos(2 pi u) and sin(2 pi u) for 0 <= u < 1.
double dcos_turn(double u);
double dsin_turn(double u);

// Both at once, with the same values as the two calls.
void dsincos_turn(double u, double& s, double& c);

} // namespace tolmarin
