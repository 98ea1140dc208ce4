#!/usr/bin/python3
"""The Dask example against xargs -P of the program: 200 records of 5,000
uneven points (spacing 0.3 to 1.7, red noise and a cycle), 30 periods from
5 to 500, wfac 3, on every core. xargs runs one single-threaded
tolmarin-scan per record, each writing its tables beside the record as the
docs/python.md shows; dask_scan.py scans each record on a worker of a LocalCluster
and hands the maps back from the tasks. Both are timed from their first
record to their last (the cluster's start apart, as a cluster serves run
after run); the best of three rounds each, in turns. Prints the records
per second of each and the verdict against the target: at least 0.7 of
xargs.

    dask_bench.py BUILD
"""

import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np

RECORDS, POINTS, ROUNDS = 200, 5000, 3
PERIODS = ["--periods", "5:500", "--count", "30"]


def write_records(folder):
    rng = np.random.default_rng(5000)
    for k in range(RECORDS):
        t = np.cumsum(rng.uniform(0.3, 1.7, POINTS))
        a = np.zeros(POINTS)
        e = rng.normal(0, 1, POINTS)
        for i in range(1, POINTS):
            a[i] = 0.8 * a[i - 1] + e[i]
        x = a + 2 * np.sin(2 * np.pi * t / rng.uniform(20, 200))
        np.savetxt(folder / f"rec{k:03d}.txt", np.c_[t, x], fmt="%.6g")


def run_xargs(build, folder, cores):
    out = pathlib.Path(tempfile.mkdtemp(dir=folder.parent))
    try:
        names = "\n".join(str(p) for p in sorted(folder.glob("*.txt")))
        cmd = (f"xargs -P {cores} -I{{}} sh -c '\"$0\" \"$1\" " + " ".join(PERIODS) +
               f" --threads 1 -o \"$2/$(basename \"$1\" .txt)\" >/dev/null' "
               f"{build}/tolmarin-scan {{}} {out}")
        begun = time.perf_counter()
        subprocess.run(cmd, shell=True, input=names, text=True, check=True)
        return time.perf_counter() - begun
    finally:
        shutil.rmtree(out)


def run_dask(build, folder, cores):
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join([str(build / "python")] +
                                        ([env["PYTHONPATH"]] if "PYTHONPATH" in env else []))
    here = pathlib.Path(__file__).resolve().parents[1]
    p = subprocess.run([sys.executable, str(here / "examples" / "dask_scan.py"), str(folder),
                        *PERIODS, "--workers", str(cores)],
                       capture_output=True, text=True, env=env, check=True)
    m = re.search(r"in ([0-9.]+) s, ", p.stderr)
    return float(m.group(1))


def main(argv):
    build = pathlib.Path(argv[0] if argv else "build").resolve()
    try:
        import dask.distributed  # noqa: F401
    except ImportError:
        print("dask: dask.distributed is missing (apt-get install python3-distributed):"
              " no benchmark")
        return 0
    cores = os.cpu_count() or 1
    top = pathlib.Path(tempfile.mkdtemp(prefix="tolmarin-dask-"))
    try:
        folder = top / "records"
        folder.mkdir()
        write_records(folder)
        xs, ds = [], []
        for _ in range(ROUNDS):
            xs.append(run_xargs(build, folder, cores))
            ds.append(run_dask(build, folder, cores))
        x, d = min(xs), min(ds)
        ratio = x / d
        print(f"dask: {RECORDS} records of {POINTS} points, 30 periods, {cores} cores: "
              f"xargs -P {cores} {RECORDS / x:.1f} records per second ({x:.2f} s), "
              f"dask_scan.py {RECORDS / d:.1f} ({d:.2f} s): {ratio:.2f} of xargs; "
              f"target at least 0.7: {'met' if ratio >= 0.7 else 'NOT met'}")
    finally:
        shutil.rmtree(top)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
