#!/usr/bin/python3
"""The amplitude map of the yearly sunspot numbers from 5 to 60 years.

    map.py [SERIES] [-o PICTURE.png] [--periods MIN:MAX] [--count N]
           [--netcdf MAP.nc]

Reads the series (the bundled sunspots_yearly.txt by default), scans it
with tolmarin on every core, turns the result into an xarray Dataset
(period by window, each window's time beside its values) and draws the
amplitude of each window over time (x) and period (y, logarithmic) with
matplotlib's pcolormesh, each window's cell from halfway to the window
before it to halfway to the one after it; skipped windows are grey, white
is where a period has no window. With --netcdf the Dataset is written as
well (with python3-netcdf4 or scipy).
"""

import argparse
import pathlib
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import tolmarin  # noqa: E402

HERE = pathlib.Path(__file__).resolve().parent


def cell_edges(t):
    """Edges of a period's cells: halfway between neighbouring windows, the
    outer ones mirroring their one neighbour."""
    if len(t) == 1:
        return np.array([t[0] - 0.5, t[0] + 0.5])
    mid = (t[1:] + t[:-1]) / 2
    return np.concatenate([[2 * t[0] - mid[0]], mid, [2 * t[-1] - mid[-1]]])


def band_edges(p):
    """Each period's band, geometric halfway between neighbouring periods."""
    if len(p) == 1:
        return np.array([p[0] * 0.95, p[0] * 1.05])
    mid = np.sqrt(p[1:] * p[:-1])
    return np.concatenate([[p[0] ** 2 / mid[0]], mid, [p[-1] ** 2 / mid[-1]]])


def main(argv):
    ap = argparse.ArgumentParser(description="Draw tolmarin's amplitude map of a series.")
    ap.add_argument("series", nargs="?", default=HERE / "sunspots_yearly.txt")
    ap.add_argument("-o", "--output", default="sunspots_map_py.png")
    ap.add_argument("--periods", default="5:60", help="MIN:MAX (default 5:60)")
    ap.add_argument("--count", type=int, default=100)
    ap.add_argument("--netcdf", help="also write the Dataset to this netCDF file")
    a = ap.parse_args(argv)
    lo, hi = (float(v) for v in a.periods.split(":"))

    s = tolmarin.read_series(a.series)
    ds = tolmarin.scan(s.t, s.x, tolmarin.period_grid(lo, hi, a.count)).to_xarray()
    if a.netcdf:
        ds.to_netcdf(a.netcdf)

    fig, ax = plt.subplots(figsize=(9, 5), constrained_layout=True)
    band = band_edges(ds.period.values.astype(np.float64))
    amp = ds.amplitude.where(ds.fitted == 1)
    top = float(amp.quantile(0.99)) if amp.notnull().any() else 1.0
    mesh = None
    for k in range(ds.sizes["period"]):
        n = int(ds.windows[k])
        if n == 0:
            continue
        row = ds.isel(period=k, window=slice(0, n))
        x = cell_edges(row.time.values.astype(np.float64))
        y = band[k:k + 2]
        skipped = np.where(row.fitted.values == 1, np.nan, 1.0)[None, :]
        ax.pcolormesh(x, y, np.ma.masked_invalid(skipped), cmap="Greys", vmin=0, vmax=4,
                      shading="flat")
        mesh = ax.pcolormesh(x, y, np.ma.masked_invalid(amp.values[k, :n])[None, :],
                             cmap="viridis", vmin=0, vmax=top, shading="flat")
    ax.set_yscale("log")
    ax.set_ylim(band[0], band[-1])
    ax.set_xlim(float(ds.time.min()), float(ds.time.max()))
    ticks = [p for p in (5, 7, 11, 15, 22, 30, 44, 60, 90) if band[0] <= p <= band[-1]]
    ax.set_yticks(ticks, [str(p) for p in ticks])
    ax.set_xlabel("time (window centre); grey: windows skipped")
    ax.set_ylabel("period")
    ax.set_title(f"{pathlib.Path(a.series).name}: amplitude, wfac {ds.attrs['wfac']:g}, "
                 f"{ds.attrs['taper_name']} taper")
    if mesh is not None:
        fig.colorbar(mesh, ax=ax, label="amplitude")
    fig.savefig(a.output, dpi=100)
    print(f"map.py: {int(ds.windows.sum())} windows of {ds.sizes['period']} periods, "
          f"picture in {a.output}")


if __name__ == "__main__":
    main(sys.argv[1:])
