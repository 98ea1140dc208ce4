#!/usr/bin/env python3
"""The significance engine's budget: the CPU time (user + system) of a whole
tolmarin-scan run with K surrogates over the same run without them, on the
capacity series (25,000 uneven points, bench/capacity.h), 64 log periods
from 20 to 400, wfac 3, all cores, tau estimated, for each taper and fit.

The target: K = 1,000 costs at most 8 data scans of CPU (stretch: 5).
Runs are interleaved (each round runs every case once, without and with
surrogates) and the median of the rounds is reported, CPU and wall both.

usage: engine_budget.py BUILD [--repeats N] [--quick] [--tapers 0,2,4]
                        [--fits tolmarin,weighted] [-K 1000] [--against BUILD2]
--quick: taper 2, both fits, one round (what `make bench` runs).
--against: BUILD2's tolmarin-scan (an earlier commit's) timed in the same
rounds, interleaved with BUILD's, and its table printed first.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

TARGET = 8.0
STRETCH = 5.0


def run(exe, folder, taper, fit, k):
    """CPU seconds (user + system) and wall seconds of one run."""
    args = [exe, "cap.txt", "--periods", "20:400", "--count", "64", "--wfac", "3",
            "--taper", str(taper), "--fit", fit, "-o", "out"]
    if k > 0:
        args += ["--surrogates", str(k)]
    start = time.monotonic()
    with open(os.devnull, "wb") as null:
        child = subprocess.Popen(args, cwd=folder, stdin=subprocess.DEVNULL,
                                 stdout=null, stderr=subprocess.PIPE)
        err = child.stderr.read()
        _, status, usage = os.wait4(child.pid, 0)
        child.returncode = os.waitstatus_to_exitcode(status)
    wall = time.monotonic() - start
    written = os.path.isfile(os.path.join(folder, "out.tsv"))
    for name in os.listdir(folder):
        if name.startswith("out"):
            os.remove(os.path.join(folder, name))
    # 2: completed with warnings (the capacity series' innovations are
    # heavy-tailed for normal surrogates), the table written whole.
    if child.returncode not in (0, 2) or not written:
        sys.exit("engine_budget: %s failed (exit %d): %s"
                 % (" ".join(args), child.returncode, err.decode(errors="replace").strip()))
    return usage.ru_utime + usage.ru_stime, wall


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("build", help="the build folder (tolmarin-scan, tolmarin_capacity_series)")
    ap.add_argument("--repeats", type=int, default=5, help="rounds (default 5)")
    ap.add_argument("--quick", action="store_true", help="taper 2, both fits, one round")
    ap.add_argument("--tapers", default="0,1,2,3,4", help="tapers (default 0,1,2,3,4)")
    ap.add_argument("--fits", default="tolmarin,weighted", help="fits (default both)")
    ap.add_argument("-K", type=int, default=1000, help="surrogates (default 1000)")
    ap.add_argument("--against", help="another build folder, timed in the same rounds")
    a = ap.parse_args()
    if a.quick:
        a.tapers, a.repeats = "2", 1
    if a.repeats < 1 or a.K < 1:
        sys.exit("engine_budget: --repeats and -K must be at least 1")
    tapers = [int(t) for t in a.tapers.split(",")]
    fits = a.fits.split(",")
    builds = ([a.against] if a.against else []) + [a.build]
    exes = [os.path.abspath(os.path.join(b, "tolmarin-scan")) for b in builds]
    maker = os.path.join(a.build, "tolmarin_capacity_series")
    cases = [(t, f) for t in tapers for f in fits]
    folder = tempfile.mkdtemp(prefix="tolmarin-budget-")
    try:
        subprocess.run([maker, os.path.join(folder, "cap.txt")], check=True)
        got = {(e, c, k): [] for e in exes for c in cases for k in (0, a.K)}
        for r in range(a.repeats):
            for c in cases:
                for e in exes:
                    for k in (0, a.K):
                        got[(e, c, k)].append(run(e, folder, c[0], c[1], k))
            print("engine_budget: round %d of %d done" % (r + 1, a.repeats), file=sys.stderr)
    finally:
        shutil.rmtree(folder, ignore_errors=True)

    for e, b in zip(exes, builds):
        report(got, e, b, cases, a)


def report(got, e, build, cases, a):
    """The table of one build's runs."""
    print("\nsignificance budget: capacity series (25000 uneven points), 64 log periods"
          " 20..400, wfac 3, all %d cores, tau estimated; K = %d against K = 0,"
          " median of %d interleaved rounds\n(%s)" % (os.cpu_count(), a.K, a.repeats, build))
    print("%-6s %-9s %9s %9s %8s %8s %8s %8s  %s" % (
        "taper", "fit", "CPU K=0", "CPU K", "CPU x", "wall K=0", "wall K", "wall x",
        "verdict (<= %g data scans; stretch %g)" % (TARGET, STRETCH)))
    for c in cases:
        c0 = statistics.median(x[0] for x in got[(e, c, 0)])
        ck = statistics.median(x[0] for x in got[(e, c, a.K)])
        w0 = statistics.median(x[1] for x in got[(e, c, 0)])
        wk = statistics.median(x[1] for x in got[(e, c, a.K)])
        ratios = sorted(x[0] / y[0] for x, y in zip(got[(e, c, a.K)], got[(e, c, 0)]))
        ratio = ck / c0
        verdict = ("meets the stretch" if ratio <= STRETCH else
                   "meets" if ratio <= TARGET else "misses")
        print("%-6d %-9s %8.2fs %8.2fs %8.2f %7.2fs %7.2fs %8.2f  %s (rounds %.2f-%.2f)" % (
            c[0], c[1], c0, ck, ratio, w0, wk, wk / w0, verdict, ratios[0], ratios[-1]))


if __name__ == "__main__":
    main()
