#!/usr/bin/python3
"""Scans every record of a folder with tolmarin on a Dask cluster.

    dask_scan.py FOLDER --periods MIN:MAX [--count N] [--workers N] [-o OUT]

Each series file FOLDER/NAME.txt is read and scanned on a worker process;
its map is saved as OUT/NAME.npz (the columns of tolmarin-scan's table as
numpy arrays, np.load reads them) and one line per record says the period
of its largest mean amplitude. Here the cluster is a LocalCluster of worker
processes on this machine; on a Slurm cluster or over ssh only the lines
that make `cluster` change (see the README), the rest stays as it is.
"""

import argparse
import pathlib
import sys

import numpy as np
from dask.distributed import Client, LocalCluster, as_completed

import tolmarin


def scan_record(path, periods, wfac, taper):
    """Runs on a worker: one record's map, as plain arrays. One thread per
    scan, for the workers are the parallelism."""
    s = tolmarin.read_series(path)
    r = tolmarin.scan(s.t, s.x, periods, wfac, taper, threads=1)
    cols = {name: getattr(r, name) for name in tolmarin.ScanResult.columns}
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


def main(argv):
    ap = argparse.ArgumentParser(description="Scan every record of a folder on Dask.")
    ap.add_argument("folder", type=pathlib.Path)
    ap.add_argument("--periods", required=True, help="MIN:MAX")
    ap.add_argument("--count", type=int, default=100)
    ap.add_argument("--wfac", type=float, default=3.0)
    ap.add_argument("--taper", default="hann")
    ap.add_argument("--workers", type=int, default=4)
    ap.add_argument("-o", "--out", type=pathlib.Path, default=pathlib.Path("maps"))
    a = ap.parse_args(argv)
    lo, hi = (float(v) for v in a.periods.split(":"))
    periods = tolmarin.period_grid(lo, hi, a.count)
    records = sorted(a.folder.glob("*.txt"))
    if not records:
        sys.exit(f"dask_scan.py: no records (*.txt) in {a.folder}")
    a.out.mkdir(parents=True, exist_ok=True)

    cluster = LocalCluster(n_workers=a.workers, threads_per_worker=1, processes=True,
                           dashboard_address=None)
    with cluster, Client(cluster) as client:
        grid = client.scatter(periods, broadcast=True)
        futures = client.map(scan_record, [str(p) for p in records], periods=grid,
                             wfac=a.wfac, taper=a.taper)
        for future in as_completed(futures):
            name, cols = future.result()
            np.savez(a.out / f"{name}.npz", **cols)
    for p in records:
        with np.load(a.out / f"{p.stem}.npz") as cols:
            period, amp = strongest(cols)
        print(f"{p.stem}\t{period:.6g}\t{amp:.6g}")


if __name__ == "__main__":
    main(sys.argv[1:])
