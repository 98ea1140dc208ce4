#!/usr/bin/python3
"""Scans every record of a folder with tolmarin on a Dask cluster.

    dask_scan.py FOLDER --periods MIN:MAX [--count N] [--workers N]
                 [--scheduler ADDRESS] [-o OUT]

Each series file FOLDER/NAME.txt is read and scanned on a worker process,
one thread per scan (the workers are the parallelism), and its map comes
back from the task as numpy arrays: no file is written or read on the way.
One line per record says the period of its largest mean amplitude, and the
run's pace goes to stderr (records per second, the cluster's start apart).
With -o OUT each map is also saved as OUT/NAME.npz (the columns of
tolmarin-scan's table; np.load reads them).

The cluster is made once and serves every record: a LocalCluster of worker
processes on this machine, or with --scheduler the running cluster at that
address (a Slurm or ssh cluster, see docs/python.md), which then serves run
after run without starting again.
"""

import argparse
import os
import pathlib
import sys
import time

import numpy as np
from dask.distributed import Client, LocalCluster, as_completed

import tolmarin


def scan_record(path, periods, wfac, taper):
    """Runs on a worker: one record's map, as plain contiguous arrays (the
    result's columns are views of one record per row; copied, they travel
    without the rest)."""
    s = tolmarin.read_series(path)
    name = pathlib.Path(path).name
    r = tolmarin.scan(s.t, s.x, periods, wfac, taper, threads=1, name=name)
    cols = {c: np.ascontiguousarray(getattr(r, c)) for c in tolmarin.ScanResult.columns}
    cols["periods"], cols["windows"] = r.periods, r.windows
    return pathlib.Path(path).stem, cols


def strongest(cols):
    """The period whose fitted windows have the largest mean amplitude."""
    best, where = -1.0, float("nan")
    end = np.cumsum(cols["windows"])
    for p, k0, k1 in zip(cols["periods"], end - cols["windows"], end):
        amp = cols["amplitude"][k0:k1][cols["fitted"][k0:k1]]
        if len(amp) and amp.mean() > best:
            best, where = float(amp.mean()), float(p)
    return where, best


def scan_all(client, records, periods, wfac, taper, out=None):
    """Every record's strongest period, from the maps the tasks hand back;
    with out, each map saved there too."""
    grid = client.scatter(periods, broadcast=True)
    futures = client.map(scan_record, [str(p) for p in records], periods=grid, wfac=wfac,
                         taper=taper)
    found = {}
    for future in as_completed(futures):
        name, cols = future.result()
        found[name] = strongest(cols)
        if out is not None:
            np.savez(out / f"{name}.npz", **cols)
        future.release()
    return found


def main(argv):
    ap = argparse.ArgumentParser(description="Scan every record of a folder on Dask.")
    ap.add_argument("folder", type=pathlib.Path)
    ap.add_argument("--periods", required=True, help="MIN:MAX")
    ap.add_argument("--count", type=int, default=100)
    ap.add_argument("--wfac", type=float, default=3.0)
    ap.add_argument("--taper", default="hann")
    ap.add_argument("--workers", type=int, default=os.cpu_count() or 1,
                    help="worker processes of the local cluster (default: the cores)")
    ap.add_argument("--scheduler", help="the address of a running cluster to use instead")
    ap.add_argument("-o", "--out", type=pathlib.Path, help="also save each map as OUT/NAME.npz")
    a = ap.parse_args(argv)
    lo, hi = (float(v) for v in a.periods.split(":"))
    periods = tolmarin.period_grid(lo, hi, a.count)
    records = sorted(a.folder.glob("*.txt"))
    if not records:
        sys.exit(f"dask_scan.py: no records (*.txt) in {a.folder}")
    if a.out is not None:
        a.out.mkdir(parents=True, exist_ok=True)

    start = time.perf_counter()
    if a.scheduler:
        cluster = None
        client = Client(a.scheduler)
    else:
        cluster = LocalCluster(n_workers=a.workers, threads_per_worker=1, processes=True,
                               dashboard_address=":0")
        client = Client(cluster)
    try:
        client.wait_for_workers(1)
        begun = time.perf_counter()
        found = scan_all(client, records, periods, a.wfac, a.taper, a.out)
        spent = time.perf_counter() - begun
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    for p in records:
        period, amp = found[p.stem]
        print(f"{p.stem}\t{period:.6g}\t{amp:.6g}")
    print(f"dask_scan.py: {len(records)} records in {spent:.2f} s, "
          f"{len(records) / spent:.1f} records per second (the cluster started in "
          f"{begun - start:.2f} s)", file=sys.stderr)


if __name__ == "__main__":
    main(sys.argv[1:])
