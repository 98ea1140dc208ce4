// The signal of a result row: the fitted harmonic at the row's time,
// as tolmarin's result file, tolmarin-scan's table and the library give it.
#pragma once

namespace tolmarin {

// The argument of a result row's signal: omega * tout + phase in radians,
// with omega = filtfrq * 2 pi, each step rounded to single precision.
float signal_theta(float filtfrq, float tout, float phase);

// A result row's signal, amp * fsin(signal_theta(filtfrq, tout, phase))
// rounded to single precision: the result file and the period scan both
// compute it here. The sine of an argument of 823,000 radians or more is a
// not-a-number (see elem/trig.h).
float signal_of(float filtfrq, float tout, float amp, float phase);

// The same signal from the row's argument theta = signal_theta(...), for a
// caller that needs the argument too.
float signal_at(float theta, float amp);

} // namespace tolmarin
