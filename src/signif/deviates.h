// The parts of the surrogates that the estimate of tau shares
// (surrogate.cpp, tau.cpp): the generator's streams, its normal deviates in
// pairs, e^x for x <= 0 and the standardisation. Not for use outside
// src/signif.
#pragma once

#include <cstdint>
#include <vector>

namespace tolmarin {

// The counters' second word tells the generator's streams apart, whatever
// the key: the surrogates' normal deviates, the bootstrap's draws, the
// deviates of the correction of tau.
constexpr std::uint32_t stream_normal = 0u, stream_draw = 1u, stream_tau = 2u;

// e^x for x <= 0; far below the range of dexp the result is 0 (a point a
// gap of hundreds of tau after its neighbour owes it nothing).
double expneg(double x);

// The values standardised in place (mean 0, standard deviation 1, divisor
// n - 1); false when they have no spread.
bool standardise(std::vector<double>& z);

// The deviates of points 2j and 2j + 1 of surrogate k under seed, from the
// stream given.
void normal_pair(std::uint32_t seed, std::uint32_t k, std::uint32_t j, double& z0, double& z1,
                 std::uint32_t stream = stream_normal);

} // namespace tolmarin
