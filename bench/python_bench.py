#!/usr/bin/python3
"""The Python module's cost over the library, on the capacity series.

    python_bench.py BUILD_DIR [ROUNDS]

Times, as the shortest of ROUNDS rounds: the sweep of one period over
25,000 unevenly spaced points, and the scan of 64 periods (20 to 400,
wfac 3, raised cosine) on every core, called from Python and from C++
(tolmarin_python_ref, the same calls, no table written), and tolmarin-scan
on the same series for comparison (its table written). The targets: the
Python sweep within 1.1 times the C++ sweep, the Python scan within 1.05
times the C++ scan.
"""

import os
import pathlib
import subprocess
import sys
import tempfile
import time

import numpy as np


def capacity_series(path):
    """Spacing from 0.3 to 1.7 time units, a gap of 40 units every 5,000
    points, a slow cycle and noise; the same series every time."""
    rng = np.random.default_rng(25000)
    n = 25000
    step = rng.uniform(0.3, 1.7, n) + np.where(np.arange(n) % 5000 == 4999, 40.0, 0.0)
    t = np.cumsum(step)
    x = np.sin(t / 80.0) + rng.normal(0.0, 0.3, n)
    with open(path, "w") as f:
        for a, b in zip(t.astype(np.float32), x.astype(np.float32)):
            f.write(f"{float(a):.9g} {float(b):.9g}\n")


def shortest(rounds, call):
    best = float("inf")
    for _ in range(rounds):
        t0 = time.perf_counter()
        call()
        best = min(best, (time.perf_counter() - t0) * 1e3)
    return best


def main(argv):
    build = pathlib.Path(argv[0]).resolve()
    rounds = int(argv[1]) if len(argv) > 1 else 20
    sys.path.insert(0, str(build / "python"))
    import tolmarin

    period = 100.0
    with tempfile.TemporaryDirectory() as tmp:
        series = pathlib.Path(tmp) / "capacity.txt"
        capacity_series(series)
        s = tolmarin.read_series(series)
        grid = tolmarin.period_grid(20, 400, 64)
        # Rounds of C++ and Python in turn, so that both meet the same load
        # of the machine; the shortest of each counts.
        cpp = {"sweep_ms": float("inf"), "scan_ms": float("inf")}
        py_sweep = py_scan = float("inf")
        for _ in range(rounds):
            ref = subprocess.run([build / "tolmarin_python_ref", series, str(period), "1"],
                                 capture_output=True, text=True, check=True).stdout
            got = {k: float(v) for k, v in (ln.split() for ln in ref.splitlines())}
            cpp = {k: min(cpp.get(k, v), v) for k, v in got.items()}
            py_sweep = min(py_sweep, shortest(1, lambda: tolmarin.sweep(s.t, s.x, period)))
            py_scan = min(py_scan, shortest(1, lambda: tolmarin.scan(s.t, s.x, grid)))
        prog = shortest(max(1, rounds // 2), lambda: subprocess.run(
            [build / "tolmarin-scan", series, "--periods", "20:400", "--count", "64",
             "--wfac", "3", "--taper", "2", "-o", pathlib.Path(tmp) / "map"],
            capture_output=True, check=True))
    cores = os.cpu_count()
    print(f"capacity series: {int(cpp['points'])} points; sweep of period {period:g}: "
          f"{int(cpp['windows'])} windows; scan: 64 periods on {cores} cores")
    print(f"{'':24}{'C++ ms':>10}{'Python ms':>11}{'ratio':>8}{'target':>8}")
    ok = True
    for what, c, p, target in (("sweep, one period", cpp["sweep_ms"], py_sweep, 1.10),
                               ("scan, 64 periods", cpp["scan_ms"], py_scan, 1.05)):
        ratio = p / c
        ok = ok and ratio <= target
        print(f"{what:24}{c:10.2f}{p:11.2f}{ratio:8.3f}{target:8.2f}")
    print(f"{'tolmarin-scan (table)':24}{prog:10.2f}{'':11}{py_scan / prog:8.3f}")
    if not ok:
        print("python_bench: a ratio is above its target")


if __name__ == "__main__":
    main(sys.argv[1:])
