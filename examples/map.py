#!/usr/bin/python3
"""The amplitude map of the yearly sunspot numbers from 5 to 60 years.

    map.py [SERIES] [-o PICTURE.png] [--periods MIN:MAX] [--count N]

Reads the series (the bundled sunspots_yearly.txt by default), scans it
with tolmarin on every core and draws the amplitude of each window over
time (x) and period (y, logarithmic) with matplotlib; windows skipped by the
local Nyquist test stay blank.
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


def edges(centres, log):
    """Cell edges halfway between neighbouring centres (geometric halfway
    on a log axis), the outer ones as far out as the inner ones."""
    c = np.log(centres) if log else np.asarray(centres, np.float64)
    if len(c) == 1:
        half = np.array([0.05 if log else 0.05 * abs(c[0]) or 0.5])
        e = np.array([c[0] - half[0], c[0] + half[0]])
    else:
        mid = (c[1:] + c[:-1]) / 2
        e = np.concatenate([[2 * c[0] - mid[0]], mid, [2 * c[-1] - mid[-1]]])
    return np.exp(e) if log else e


def main(argv):
    ap = argparse.ArgumentParser(description="Draw tolmarin's amplitude map of a series.")
    ap.add_argument("series", nargs="?", default=HERE / "sunspots_yearly.txt")
    ap.add_argument("-o", "--output", default="sunspots_map_py.png")
    ap.add_argument("--periods", default="5:60", help="MIN:MAX (default 5:60)")
    ap.add_argument("--count", type=int, default=100)
    a = ap.parse_args(argv)
    lo, hi = (float(v) for v in a.periods.split(":"))

    s = tolmarin.read_series(a.series)
    periods = tolmarin.period_grid(lo, hi, a.count)
    m = tolmarin.scan(s.t, s.x, periods)

    fig, ax = plt.subplots(figsize=(9, 5), constrained_layout=True)
    band = edges(m.periods, log=True)
    end = np.cumsum(m.windows)
    top = np.nanmax(m.amplitude) if np.isfinite(m.amplitude).any() else 1.0
    mesh = None
    for k, (k0, k1) in enumerate(zip(end - m.windows, end)):
        if k1 == k0:
            continue
        amp = np.ma.masked_invalid(m.amplitude[k0:k1])
        mesh = ax.pcolormesh(edges(m.time[k0:k1], log=False), band[k:k + 2], amp[None, :],
                             cmap="viridis", vmin=0, vmax=top, shading="flat")
    ax.set_yscale("log")
    ax.set_ylim(band[0], band[-1])
    ax.set_xlim(float(s.t[0]), float(s.t[-1]))
    ticks = [p for p in (5, 7, 11, 15, 22, 30, 44, 60, 90) if band[0] <= p <= band[-1]]
    ax.set_yticks(ticks, [str(p) for p in ticks])
    ax.set_xlabel("time (window centre)")
    ax.set_ylabel("period")
    ax.set_title(f"{pathlib.Path(a.series).name}: amplitude, wfac 3, raised-cosine taper")
    if mesh is not None:
        fig.colorbar(mesh, ax=ax, label="amplitude")
    fig.savefig(a.output, dpi=100)
    print(f"map.py: {len(m)} windows of {len(periods)} periods, picture in {a.output}")


if __name__ == "__main__":
    main(sys.argv[1:])
