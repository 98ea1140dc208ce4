#!/usr/bin/env python3
"""The significance engine's budget: the CPU time (user + system) of a whole
tolmarin-scan run with K surrogates over the same run without them, on the
capacity series (25,000 uneven points, bench/capacity.h), 64 log periods
from 20 to 400, wfac 3, all cores, for each taper (0 to 4) and fit; and
the scan's speed-up on all cores against one thread at K surrogates.

The target: K = 1,000 costs at most 8 data scans of CPU (stretch: 5).
Runs are interleaved (each round runs every case once, without and with
surrogates) and the median of the rounds is reported, CPU and wall both.

Everything the significance does by default is in the runs with
surrogates: the command line gives no --tau, so tau is estimated, and
corrected for its bias where the program does so (on series of up to
20,000 points: at the capacity series' 25,000 the estimate is taken as it
is; --points 20000 times the first 20,000 points, correction included);
every surrogate is rescaled to the data's standard deviation and the
map-wide test is made, which tolmarin-scan always does with --surrogates
(no option turns them off). Each run's stderr is checked for the estimate
of tau and its table for the map-wide column, and the table's heading says
what was found.

The speed-up: the wall time of taper 2 with tolmarin's fit at K surrogates
on --threads 1 over the same run on all cores, timed in the same rounds.
Target: at least 0.75 of the cores (11.25 on 15). What stays on one thread
(reading the series, estimating tau, writing the 125 MB table) holds the
whole program below the core count; 0.75 is what the engine that keeps
every surrogate whole reached (11.6 on 15 cores), so a miss means that
work in flight lost parallelism. On a machine loaded by other work the
all-core run is slowed most, and the figure with it.

usage: engine_budget.py BUILD [--repeats N] [--quick] [--tapers 0,1,2,3,4]
                        [--fits tolmarin,weighted] [-K 1000] [--points N]
                        [--no-speedup] [--against BUILD2]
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
SPEEDUP = 0.75  # of the cores


def run(exe, folder, taper, fit, k, threads=0):
    """CPU seconds (user + system), wall seconds and, with surrogates, what
    the run says of tau and whether its table has the map-wide test, of
    one run; threads 0: all cores (the default)."""
    args = [exe, "cap.txt", "--periods", "20:400", "--count", "64", "--wfac", "3",
            "--taper", str(taper), "--fit", fit, "-o", "out"]
    if k > 0:
        args += ["--surrogates", str(k)]
    if threads > 0:
        args += ["--threads", str(threads)]
    start = time.monotonic()
    with open(os.devnull, "wb") as null:
        child = subprocess.Popen(args, cwd=folder, stdin=subprocess.DEVNULL,
                                 stdout=null, stderr=subprocess.PIPE)
        err = child.stderr.read()
        _, status, usage = os.wait4(child.pid, 0)
        child.returncode = os.waitstatus_to_exitcode(status)
    wall = time.monotonic() - start
    written = os.path.isfile(os.path.join(folder, "out.tsv"))
    found = None
    if written and k > 0:
        with open(os.path.join(folder, "out.tsv")) as f:
            found = (tau_found(err.decode(errors="replace")),
                     "above_map" in f.readline().split("\t"))
    for name in os.listdir(folder):
        if name.startswith("out"):
            os.remove(os.path.join(folder, name))
    # 2: completed with warnings (the capacity series' innovations are
    # heavy-tailed for normal surrogates), the table written whole.
    if child.returncode not in (0, 2) or not written:
        sys.exit("engine_budget: %s failed (exit %d): %s"
                 % (" ".join(args), child.returncode, err.decode(errors="replace").strip()))
    return usage.ru_utime + usage.ru_stime, wall, found


def tau_found(err):
    """How the run's stderr says tau was found: given, estimated and
    corrected, estimated and taken as it is."""
    line = next((x for x in err.splitlines() if "significance:" in x), "")
    if "(given)" in line:
        return "given"
    if "corrected for its bias" in line:
        return "estimated and corrected for its bias"
    if "taken as it is" in line:
        return "estimated, taken as it is (not corrected at this length)"
    return "estimated" if "(estimated" in line else "not said"


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("build", help="the build folder (tolmarin-scan, tolmarin_capacity_series)")
    ap.add_argument("--repeats", type=int, default=5, help="rounds (default 5)")
    ap.add_argument("--quick", action="store_true", help="taper 2, both fits, one round")
    ap.add_argument("--tapers", default="0,1,2,3,4", help="tapers (default 0,1,2,3,4)")
    ap.add_argument("--fits", default="tolmarin,weighted", help="fits (default both)")
    ap.add_argument("-K", type=int, default=1000, help="surrogates (default 1000)")
    ap.add_argument("--points", type=int, default=25000,
                    help="the first N points of the capacity series (default all 25000)")
    ap.add_argument("--no-speedup", action="store_true", help="no run on one thread")
    ap.add_argument("--against", help="another build folder, timed in the same rounds")
    a = ap.parse_args()
    if a.quick:
        a.tapers, a.repeats = "2", 1
    if a.repeats < 1 or a.K < 1 or not 3 <= a.points <= 25000:
        sys.exit("engine_budget: --repeats and -K must be at least 1, --points 3 to 25000")
    tapers = [int(t) for t in a.tapers.split(",")]
    fits = a.fits.split(",")
    builds = ([a.against] if a.against else []) + [a.build]
    exes = [os.path.abspath(os.path.join(b, "tolmarin-scan")) for b in builds]
    maker = os.path.join(a.build, "tolmarin_capacity_series")
    cases = [(t, f) for t in tapers for f in fits]
    a.load = os.getloadavg()[0]
    folder = tempfile.mkdtemp(prefix="tolmarin-budget-")
    try:
        cap = os.path.join(folder, "cap.txt")
        subprocess.run([maker, cap], check=True)
        if a.points < 25000:
            with open(cap) as f:
                head = f.readlines()[:a.points]
            with open(cap, "w") as f:
                f.writelines(head)
        got = {(e, c, k): [] for e in exes for c in cases for k in (0, a.K)}
        speedup = {} if a.no_speedup else {e: [] for e in exes}
        for r in range(a.repeats):
            for c in cases:
                for e in exes:
                    for k in (0, a.K):
                        got[(e, c, k)].append(run(e, folder, c[0], c[1], k))
            for e in speedup:
                one = run(e, folder, 2, "tolmarin", a.K, threads=1)
                every = (got[(e, (2, "tolmarin"), a.K)][-1] if (2, "tolmarin") in cases
                         else run(e, folder, 2, "tolmarin", a.K))
                speedup[e].append((one[1], every[1]))
            print("engine_budget: round %d of %d done" % (r + 1, a.repeats), file=sys.stderr)
    finally:
        shutil.rmtree(folder, ignore_errors=True)

    print("\nthe machine's load (one-minute average) %.1f before the runs, %.1f after,"
          " on %d cores" % (a.load, os.getloadavg()[0], len(os.sched_getaffinity(0))))
    for e, b in zip(exes, builds):
        report(got, e, b, cases, a)
        if e in speedup:
            report_speedup(speedup[e], a)


def report(got, e, build, cases, a):
    """The table of one build's runs."""
    found = {x[2] for c in cases for x in got[(e, c, a.K)]}
    taus = "; ".join(sorted({t for t, _ in found}))
    mapwide = ("map-wide test made" if all(m for _, m in found) else
               "NO map-wide test in some tables" if any(m for _, m in found) else
               "NO map-wide test")
    print("\nsignificance budget: capacity series (%d uneven points), 64 log periods"
          " 20..400, wfac 3, all %d cores; K = %d against K = 0, median of %d interleaved"
          " rounds\n(%s; tau %s; surrogates rescaled, as always; %s)"
          % (a.points, len(os.sched_getaffinity(0)), a.K, a.repeats, build, taus, mapwide))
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


def report_speedup(runs, a):
    """The speed-up on all cores against one thread, taper 2, tolmarin's fit."""
    cores = len(os.sched_getaffinity(0))
    one = statistics.median(x[0] for x in runs)
    every = statistics.median(x[1] for x in runs)
    ratios = sorted(x[0] / x[1] for x in runs)
    speed = one / every
    print("thread speed-up, taper 2, tolmarin's fit, K = %d: wall %.2fs on 1 thread, %.2fs"
          " on all %d cores: %.2f, %.2f of the cores (rounds %.2f-%.2f)  %s (at least"
          " %.2f of the cores: %.2f)" % (
              a.K, one, every, cores, speed, speed / cores, ratios[0], ratios[-1],
              "meets" if speed >= SPEEDUP * cores else "misses", SPEEDUP, SPEEDUP * cores))


if __name__ == "__main__":
    main()
