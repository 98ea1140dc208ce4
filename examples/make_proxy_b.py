#!/usr/bin/env python3
"""Writes proxy_record_b.txt: a second made-up proxy record, from another
core, on an age axis of its own, for tolmarin-cross beside proxy_record.txt.

Ages run from about 5 to 390 kyr, 1.5 to 3.5 kyr apart (a sparser core).
The value holds the same 41-kyr cycle as proxy_record.txt, shifted by 3 kyr
towards greater ages (each of its maxima lies 3 kyr older than the other
record's), with red noise (persistence 4 kyr) and white noise. Seeded, so
the file is the same every time it is made.

    python3 make_proxy_b.py > proxy_record_b.txt
"""
import math
import random

rng = random.Random(41024)
print("# Second synthetic proxy record (made by make_proxy_b.py)")
print("# age_kyr  value")
age = 5.0 + rng.uniform(0.0, 2.0)
red = 0.0
last = age
while age < 390.0:
    rho = math.exp(-(age - last) / 4.0)
    red = rho * red + math.sqrt(1.0 - rho * rho) * rng.gauss(0.0, 0.3)
    last = age
    x = 1.5 * math.sin(2 * math.pi * (age - 3.0) / 41.0 + 0.7) + red + rng.gauss(0.0, 0.2)
    print(f"{age:9.3f} {x:9.4f}")
    age += rng.uniform(1.5, 3.5)
