// A result row's signal from its time, amplitude and phase.
#include "analysis/signal.h"

#include "elem/trig.h"

namespace tolmarin {

namespace {

constexpr float radians = 0.017453292f;  // pi / 180

} // namespace

float signal_theta(float filtfrq, float tout, float phase)
{
    const float omega = static_cast<float>(double(filtfrq) * double(twopi));
    return static_cast<float>(double(omega) * double(tout) + double(radians) * double(phase));
}

float signal_at(float theta, float amp)
{
    return static_cast<float>(double(amp) * double(fsin(theta)));
}

float signal_of(float filtfrq, float tout, float amp, float phase)
{
    return signal_at(signal_theta(filtfrq, tout, phase), amp);
}

} // namespace tolmarin
