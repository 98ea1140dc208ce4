#!/usr/bin/env python3
"""Writes proxy_record.txt: a made-up, proxy-like record on an age axis.

Ages run from 0 to about 400 kyr with uneven spacing (0.6 to 1.4 kyr at the
top, widening with age to 1.8 to 4.2 kyr, as in a compacted sediment core). The value is a 41-kyr cycle whose
amplitude grows with age, a weaker 23-kyr cycle and noise. One age is sampled
twice, as happens when two labs measure the same depth, so a run merges it.
The generator is seeded, so the file is the same every time it is made.

    python3 make_proxy.py > proxy_record.txt
"""
import math
import random

rng = random.Random(41023)
print("# Synthetic proxy record (made by make_proxy.py)")
print("# age_kyr  d18O_anomaly")
age = 0.0
n = 0
while age < 400.0:
    a41 = 1.0 + age / 400.0
    x = (a41 * math.sin(2 * math.pi * age / 41.0 + 0.7)
         + 0.4 * math.sin(2 * math.pi * age / 23.0)
         + rng.gauss(0.0, 0.25))
    print(f"{age:9.3f} {x:9.4f}")
    n += 1
    if n == 57:
        # The same age measured again.
        print(f"{age:9.3f} {x + rng.gauss(0.0, 0.1):9.4f}")
    age += rng.uniform(0.6, 1.4) * (1.0 + age / 200.0)
