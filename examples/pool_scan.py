#!/usr/bin/python3
"""Scans every record of a folder with tolmarin on the cores of this machine.

    pool_scan.py FOLDER --periods MIN:MAX [--count N] [--workers N] [-o OUT]

The same work as dask_scan.py, on a concurrent.futures pool of processes:
each series file FOLDER/NAME.txt is read and scanned with one thread, its
map saved as OUT/NAME.npz. A ThreadPoolExecutor works as well, for a scan
runs without the interpreter's lock; for one large record, a single scan on
every core (threads=None) is the better choice.
"""

import argparse
import pathlib
import sys
from concurrent.futures import ProcessPoolExecutor

import numpy as np

import tolmarin


def scan_record(path, periods, wfac, taper):
    s = tolmarin.read_series(path)
    r = tolmarin.scan(s.t, s.x, periods, wfac, taper, threads=1)
    cols = {name: getattr(r, name) for name in tolmarin.ScanResult.columns}
    cols["periods"], cols["windows"] = r.periods, r.windows
    return pathlib.Path(path).stem, cols


def main(argv):
    ap = argparse.ArgumentParser(description="Scan every record of a folder on a process pool.")
    ap.add_argument("folder", type=pathlib.Path)
    ap.add_argument("--periods", required=True, help="MIN:MAX")
    ap.add_argument("--count", type=int, default=100)
    ap.add_argument("--wfac", type=float, default=3.0)
    ap.add_argument("--taper", default="hann")
    ap.add_argument("--workers", type=int, default=None)
    ap.add_argument("-o", "--out", type=pathlib.Path, default=pathlib.Path("maps"))
    a = ap.parse_args(argv)
    lo, hi = (float(v) for v in a.periods.split(":"))
    periods = tolmarin.period_grid(lo, hi, a.count)
    records = sorted(str(p) for p in a.folder.glob("*.txt"))
    if not records:
        sys.exit(f"pool_scan.py: no records (*.txt) in {a.folder}")
    a.out.mkdir(parents=True, exist_ok=True)
    n = len(records)
    with ProcessPoolExecutor(a.workers) as pool:
        done = pool.map(scan_record, records, [periods] * n, [a.wfac] * n, [a.taper] * n,
                        chunksize=8)
        for name, cols in done:
            np.savez(a.out / f"{name}.npz", **cols)
    print(f"pool_scan.py: {n} maps in {a.out}")


if __name__ == "__main__":
    main(sys.argv[1:])
