#!/usr/bin/python3
"""The sampling test's measure q = 2 min(d1, d2) / m where it must not
skip: on the bundled records and on dense even and uneven series at
periods of at least 3 mean spacings, with both fits.

    conditioning.py BUILD_DIR

For each series and fit: the windows that pass the Nyquist test, the
smallest q, its 0.1 %, 1 % and 50 % quantiles, and how many windows the
default least conditioning (0.05) would skip (of all of them, and of those the scan's default gap test of one
period lets pass). Then the cases it is there
for: yearly values at period 2 and points on two phases of period 5.
Every series is made here with a fixed seed, so the figures repeat.
"""

import math
import pathlib
import sys
import warnings

import numpy as np


def grid(tolmarin, t, lo_spacings, count):
    """Periods from lo_spacings mean spacings to a fifth of the span."""
    spacing = (float(t[-1]) - float(t[0])) / (len(t) - 1)
    return tolmarin.period_grid(lo_spacings * spacing, (float(t[-1]) - float(t[0])) / 5.0,
                                count)


def measure(tolmarin, name, t, x, periods, **kw):
    for fit in ("tolmarin", "weighted"):
        r = tolmarin.scan(t, x, periods, fit=fit, max_gap=math.inf, min_conditioning=0, **kw)
        q = r.conditioning[r.fitted].astype(np.float64)
        q = q[np.isfinite(q)]
        if len(q) == 0:
            print(f"{name[:40]:40s} {fit:8s} no window")
            continue
        qs = np.quantile(q, [0.001, 0.01, 0.5])
        # Those that the scan's default gap test (1 period) lets pass.
        g = r.conditioning[r.fitted & (r.max_gap <= 1.0)].astype(np.float64)
        print(f"{name[:40]:40s} {fit:8s} {len(q):7d} {q.min():7.4f} {qs[0]:7.4f} {qs[1]:7.4f} "
              f"{qs[2]:7.4f} {int((q < 0.05).sum()):6d} {int((g < 0.05).sum()):6d}")


def main():
    build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build")
    sys.path.insert(0, str(build / "python"))
    import tolmarin
    warnings.simplefilter("ignore", tolmarin.TolmarinWarning)  # merged equal times

    examples = pathlib.Path(__file__).resolve().parent.parent / "examples"
    print(f"{'series':40s} {'fit':8s} {'windows':>7s} {'min q':>7s} {'0.1%':>7s} "
          f"{'1%':>7s} {'median':>7s} {'q<0.05':>6s} {'gap<=1':>6s}")
    for f in ("sunspots_yearly.txt", "proxy_record.txt", "worked.txt"):
        s = tolmarin.read_series(examples / f)
        measure(tolmarin, f + " (3 spacings on)", s.t, s.x, grid(tolmarin, s.t, 3.0, 60))
    # The bundled runs' own settings.
    for f, period, wfac in (("sunspots_yearly.txt", 11.0, 3.0), ("proxy_record.txt", 41.0, 3.0),
                            ("worked.txt", 10.0, 1.0)):
        s = tolmarin.read_series(examples / f)
        measure(tolmarin, f"{f} at {period:g}, wfac {wfac:g}", s.t, s.x, [period], wfac=wfac)

    rng = np.random.default_rng(27)
    n = 4000
    x = rng.standard_normal(n).astype(np.float32)
    even = np.arange(n, dtype=np.float32)
    cases = [
        ("even, spacing 1", even),
        ("uneven, spacings U(0.3, 1.7)", np.cumsum(rng.uniform(0.3, 1.7, n)).astype(np.float32)),
        ("uneven, spacings U(0.05, 1.95)", np.cumsum(rng.uniform(0.05, 1.95, n)).astype(np.float32)),
        ("uneven, jittered +-0.45", (even + rng.uniform(-0.45, 0.45, n)).astype(np.float32)),
        ("uneven, exponential spacings", np.cumsum(rng.exponential(1.0, n)).astype(np.float32)),
    ]
    for name, t in cases:
        for taper in ("hann", "rect"):
            measure(tolmarin, f"{name}, {taper}", t, x, grid(tolmarin, t, 3.0, 80), taper=taper)
        # Periods from the Nyquist limit up: where the test starts to bite.
        measure(tolmarin, f"{name}, 2 to 3 spacings", t, x,
                tolmarin.period_grid(2.0, 3.0, 11))

    print("\nThe cases the test is for:")
    years = np.arange(1821, 1935, dtype=np.float32)
    counts = (1000 + 900 * np.sin(years / 9.6 * 2 * np.pi)).astype(np.float32)
    measure(tolmarin, "yearly at period 2", years, counts, [2.0])
    two = np.array([y for y in range(1700, 2000) if y % 5 in (0, 2)], dtype=np.float32)
    measure(tolmarin, "years 0, 2 of every 5, period 5", two,
            rng.standard_normal(len(two)).astype(np.float32) + 1, [5.0])


if __name__ == "__main__":
    main()
