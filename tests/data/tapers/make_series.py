#!/usr/bin/env python3
"""Writes series.txt, the series of the whole runs with every taper.

130 points with times 0.55 to 1.45 apart, a sinusoid of period 10 and
amplitude 3 on an offset of 7, one of period 3.7 and amplitude 1.5, and
uniform noise of width 2. The noise makes the fit depend on the taper's
weights in their last bits. A fixed linear congruential generator makes the
same file on every machine and Python.

    /usr/bin/python3 make_series.py > series.txt
"""
import math

state = 20261224


def uniform():
    """The next number of the generator, in [0, 1)."""
    global state
    state = (state * 1103515245 + 12345) % 2**31
    return state / 2**31


print("# Uneven times 0.55 to 1.45 apart, a sinusoid of period 10 on an offset of")
print("# 7, one of period 3.7 and noise: the whole runs of every taper.")
t = 0.0
for i in range(130):
    t += 0.55 + 0.9 * uniform()
    x = (3 * math.sin(2 * math.pi * t / 10 + 0.4) + 1.5 * math.sin(2 * math.pi * t / 3.7)
         + 2 * (uniform() - 0.5) + 7)
    print("%.3f %.4f" % (t, x))
