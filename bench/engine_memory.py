#!/usr/bin/env python3
"""The scan's peak memory: the peak resident set (ru_maxrss of the child,
taken by os.wait4) of whole tolmarin-scan runs, all cores, wfac 3, taper 2,
tolmarin's fit, tau estimated, each against its target:

  a  a million uneven points, 16 log periods 20..400, no surrogates:
     below 200 MiB
  b  a million uneven points, 4 log periods 20..400, K = 1,000: below 1 GiB
  c  the capacity series (25,000 uneven points, bench/capacity.h),
     64 log periods 20..400, K = 1,000: at most 231 MiB (the peak measured
     before the surrogates were made where they are used)

A MiB is 2^20 bytes (ru_maxrss is in KiB), the unit of the docs' figures.
The million points are made by million_series below (fixed seed, the
capacity series' spacing and gaps, carried on) in a temporary folder that
is removed after, as are the tables (a's is about 1.5 GB).

b is run only with --memory-big: the program that kept every surrogate
whole needed about 4.2 GB there. Even then it runs only when the machine
has --memory-cap GiB available (default 3) and the child runs under an
address-space limit (RLIMIT_AS) of that much, or of this process's own
limit if lower; the scan reckons its memory before it allocates and refuses
a run that would need more, and then b is reported as missing its target
with the program's own estimate.

usage: engine_memory.py BUILD [--cases a,c] [--memory-big] [--memory-cap GIB]
                        [--repeats N]
`make bench` runs a and c; `make bench-memory` all three (MEMORY_BIG=1 adds
--memory-big).
"""
import argparse
import math
import os
import random
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

MIB = 1 << 20
GIB = 1 << 30
MILLION = 1000000

# name: (what, series file, periods, K, target in bytes)
CASES = {
    "a": ("1e6 points, 16 periods, no surrogates", "million.txt", 16, 0, 200 * MIB),
    "b": ("1e6 points, 4 periods, K = 1000", "million.txt", 4, 1000, 1 * GIB),
    "c": ("capacity (25000 points), 64 periods, K = 1000", "cap.txt", 64, 1000, 231 * MIB),
}
# What a row of b says when it is not run.
BIG_SKIPPED = ("skipped: it needed about 4.2 GB when every surrogate was kept whole;"
               " run it with --memory-big (make bench-memory MEMORY_BIG=1)")


def million_series(path, n=MILLION, seed=1000000):
    """n uneven points: steps of 0.3 to 1.7 time units and a gap of 40
    every 5,000 points, a sine of period 160 pi in noise of spread 0.3,
    the same series every time (Python's Mersenne Twister, fixed seed).
    The times are whole sixteenths, which single precision holds exactly
    up to 2^20 (the last is about 1,008,000), so that the program reads
    the spacings as they were made."""
    rng = random.Random(seed)
    ticks = 0
    lines = []
    for i in range(n):
        ticks += round(16 * rng.uniform(0.3, 1.7)) + (16 * 40 if i % 5000 == 4999 else 0)
        t = ticks / 16
        lines.append("%.4f %.9g\n" % (t, math.sin(t / 80.0) + rng.gauss(0.0, 0.3)))
    with open(path, "w") as f:
        f.writelines(lines)


def available():
    """The machine's available memory in bytes (MemAvailable)."""
    with open("/proc/meminfo") as f:
        for line in f:
            if line.startswith("MemAvailable:"):
                return int(line.split()[1]) * 1024
    return 0


def big_guard(cap):
    """The address-space limit for b, or None and why b is not run."""
    soft, _ = resource.getrlimit(resource.RLIMIT_AS)
    limit = cap if soft == resource.RLIM_INFINITY else min(cap, soft)
    avail = available()
    if avail < limit:
        return None, ("skipped: the machine has %.2f GiB available, below the %.2f GiB it may"
                      " take (--memory-cap)" % (avail / GIB, limit / GIB))
    return limit, None


def run(exe, folder, series, periods, k, limit=None):
    """Peak resident bytes, CPU seconds, wall seconds and stderr of one run;
    the run's exit status is 0 or 2 (warnings) and its table whole, or
    peak is None."""
    args = [exe, series, "--periods", "20:400", "--count", str(periods), "--wfac", "3",
            "--taper", "2", "--fit", "tolmarin", "-o", "out"]
    if k > 0:
        args += ["--surrogates", str(k)]

    def cap():
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

    start = time.monotonic()
    with open(os.devnull, "wb") as null:
        child = subprocess.Popen(args, cwd=folder, stdin=subprocess.DEVNULL, stdout=null,
                                 stderr=subprocess.PIPE, preexec_fn=cap if limit else None)
        err = child.stderr.read().decode(errors="replace")
        _, status, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - start
    code = os.waitstatus_to_exitcode(status)
    written = os.path.isfile(os.path.join(folder, "out.tsv"))
    for name in os.listdir(folder):
        if name.startswith("out"):
            os.remove(os.path.join(folder, name))
    peak = usage.ru_maxrss * 1024 if code in (0, 2) and written else None
    if peak is None and limit is None:
        sys.exit("engine_memory: %s failed (exit %d): %s" % (" ".join(args), code, err.strip()))
    return peak, usage.ru_utime + usage.ru_stime, wall, err


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("build", help="the build folder (tolmarin-scan, tolmarin_capacity_series)")
    ap.add_argument("--cases", default="a,c", help="of a, b, c (default a,c; b needs --memory-big)")
    ap.add_argument("--memory-big", action="store_true",
                    help="also run b (a million points, K = 1000), guarded")
    ap.add_argument("--memory-cap", type=float, default=3.0,
                    help="GiB b may take, its address-space limit (default 3)")
    ap.add_argument("--repeats", type=int, default=1, help="runs of each case, interleaved;"
                    " the median is reported (default 1)")
    a = ap.parse_args()
    cases = a.cases.split(",")
    if a.memory_big and "b" not in cases:
        cases.append("b")
    if any(c not in CASES for c in cases) or a.repeats < 1 or not a.memory_cap >= 2:
        sys.exit("engine_memory: --cases takes a, b, c; --repeats is positive; --memory-cap"
                 " is at least 2 (b's target, 1 GiB, and the address space its threads reserve)")
    cases = sorted(set(cases))
    exe = os.path.abspath(os.path.join(a.build, "tolmarin-scan"))
    skipped = {}
    limit = None
    if "b" in cases:
        if a.memory_big:
            limit, why = big_guard(int(a.memory_cap * GIB))
            if why:
                skipped["b"] = why
        else:
            skipped["b"] = BIG_SKIPPED
    load = os.getloadavg()[0]
    folder = tempfile.mkdtemp(prefix="tolmarin-memory-")
    got = {c: [] for c in cases if c not in skipped}
    try:
        if "c" in got:
            subprocess.run([os.path.join(a.build, "tolmarin_capacity_series"),
                            os.path.join(folder, "cap.txt")], check=True)
        if "a" in got or "b" in got:
            million_series(os.path.join(folder, "million.txt"))
        for r in range(a.repeats):
            for c in got:
                _, series, periods, k, _ = CASES[c]
                got[c].append(run(exe, folder, series, periods, k, limit if c == "b" else None))
            print("engine_memory: round %d of %d done" % (r + 1, a.repeats), file=sys.stderr)
    finally:
        shutil.rmtree(folder, ignore_errors=True)

    print("\npeak memory of tolmarin-scan (ru_maxrss), all %d cores, wfac 3, taper 2,"
          " tolmarin's fit, tau estimated; median of %d run(s); MiB = 2^20 bytes\n(%s)"
          % (len(os.sched_getaffinity(0)), a.repeats, a.build))
    print("(the machine's load, one-minute average, %.1f before the runs, %.1f after)"
          % (load, os.getloadavg()[0]))
    print("%-4s %-46s %10s %8s %8s  %s" % ("case", "run", "peak", "CPU", "wall", "verdict"))
    for c in cases:
        what, _, _, _, target = CASES[c]
        aim = "below %g MiB" % (target / MIB) if c != "c" else "at most %g MiB" % (target / MIB)
        if c in skipped:
            print("%-4s %-46s %10s %8s %8s  %s" % (c, what, "-", "-", "-", skipped[c]))
            continue
        runs = got[c]
        if any(p is None for p, _, _, _ in runs):
            err = [e for p, _, _, e in runs if p is None][0].strip().splitlines()
            print("%-4s %-46s %10s %8s %8s  misses (%s): not run to the end under an"
                  " address-space limit of %.2f GiB: %s" % (
                      c, what, "-", "-", "-", aim, limit / GIB, err[-1] if err else "no message"))
            continue
        peak = statistics.median(p for p, _, _, _ in runs)
        cpu = statistics.median(x for _, x, _, _ in runs)
        wall = statistics.median(w for _, _, w, _ in runs)
        meets = peak <= target if c == "c" else peak < target
        spread = ("; runs %.0f-%.0f MiB" % (min(p for p, _, _, _ in runs) / MIB,
                                            max(p for p, _, _, _ in runs) / MIB)
                  if len(runs) > 1 else "")
        print("%-4s %-46s %6.0f MiB %7.2fs %7.2fs  %s (%s%s)" % (
            c, what, peak / MIB, cpu, wall, "meets" if meets else "misses", aim, spread))


if __name__ == "__main__":
    main()
