"""A scan's map as an ``xarray.Dataset`` and drawn with matplotlib, as
``tolmarin-scan``'s plot script draws it: each window's box from halfway to
the window before it to halfway to the one after it, skipped windows grey,
the windows significant at the first level outlined."""

from __future__ import annotations

from typing import Any, Optional

import numpy as np

#: Skipped windows on the map, distinct from data and from the white where
#: a period has no window at all (the plot script's grey).
SKIPPED_GREY = "#c8c8c8"

# The plot script's rule for the outline: patches of at least this share of
# the time axis and, on a grid of GRID_BANDS periods or more, two periods.
PATCH_SHARE = 0.01
GRID_BANDS = 10


def _pad(values: np.ndarray, starts: np.ndarray, windows: np.ndarray, width: int, fill):
    """Rows of one column as (periods, width), the rest filled."""
    shape = (len(windows), width) + values.shape[1:]
    out = np.full(shape, fill, dtype=values.dtype if fill is not np.nan else np.result_type(
        values.dtype, np.float32))
    for i, (a, n) in enumerate(zip(starts, windows)):
        out[i, :n] = values[a:a + n]
    return out


def to_xarray(r) -> Any:
    """The Dataset of a ScanResult (see ``ScanResult.to_xarray``)."""
    try:
        import xarray as xr
    except ImportError as e:  # pragma: no cover - depends on the machine
        raise ImportError("to_xarray needs xarray (apt-get install python3-xarray)") from e
    windows = np.asarray(r.windows, dtype=np.int64)
    starts = np.concatenate([[0], np.cumsum(windows)[:-1]]).astype(np.int64)
    width = int(windows.max()) if len(windows) else 0
    dims = ("period", "window")
    data = {}
    for name in ("time", "amplitude", "phase", "signal", "harmonic", "max_gap", "conditioning"):
        col = np.asarray(getattr(r, name))
        data[name] = (dims, _pad(col, starts, windows, width, np.nan))
    data["fitted"] = (dims, _pad(np.asarray(r.fitted, np.int8), starts, windows, width,
                                 np.int8(-1)))
    data["skipped_by"] = (dims, _pad(np.asarray(r.skip_codes, np.int8), starts, windows, width,
                                     np.int8(-1)))
    data["windows"] = (("period",), windows)
    coords = {"period": np.asarray(r.periods), "window": np.arange(width, dtype=np.int64)}
    if r.surrogates:
        coords["level"] = np.asarray(r.levels, np.float64)
        data["p_value"] = (dims, _pad(np.asarray(r.p_value), starts, windows, width, np.nan))
        data["threshold"] = (dims + ("level",),
                             _pad(np.asarray(r.threshold), starts, windows, width, np.nan))
        data["above_global"] = (dims + ("level",),
                                _pad(np.asarray(r.above_global, np.int8), starts, windows, width,
                                     np.int8(-1)))
        data["global_threshold"] = (("period", "level"), np.asarray(r.global_threshold))
        data["above_map"] = (dims + ("level",),
                             _pad(np.asarray(r.above_map, np.int8), starts, windows, width,
                                  np.int8(-1)))
        data["map_threshold"] = (("period", "level"), np.asarray(r.map_threshold))
        data["mean_threshold"] = (("period", "level"), np.asarray(r.mean_threshold))
    ds = xr.Dataset(data, coords=coords)
    ds["fitted"].attrs = {"meaning": "1 fitted, 0 skipped, -1 no window (padding)"}
    ds["skipped_by"].attrs = {"meaning": "0 none, 1 nyquist, 2 gap, 3 conditioning,"
                                             " -1 no window (padding)"}
    ds["time"].attrs = {"meaning": "the window's centre; NaN where the period has no window"}
    if r.surrogates:
        ds["above_global"].attrs = {"meaning": "1 above the period's global threshold, 0 not,"
                                               " -1 no window (padding)"}
        ds["above_map"].attrs = {"meaning": "1 above the period's map-wide threshold, 0 not,"
                                            " -1 no window (padding)"}
    attrs = {"source": "tolmarin.scan", "version": _version()}
    for k, v in (getattr(r, "settings", None) or {}).items():
        if v is None:
            continue
        attrs[k] = int(v) if isinstance(v, bool) else v
    if r.surrogates:
        attrs.update(surrogates=int(r.surrogates), seed=int(r.seed), tau=float(r.tau),
                     tau_estimated=int(bool(r.tau_estimated)))
    ds.attrs = attrs
    return ds


def _version() -> str:
    from . import __version__
    return __version__


def _box_edges(t: np.ndarray, half: float) -> np.ndarray:
    """The edges of a period's boxes: halfway between neighbouring windows,
    the first and last mirroring their one neighbour (half each side for a
    lone window)."""
    t = np.asarray(t, np.float64)
    if len(t) == 1:
        return np.array([t[0] - half, t[0] + half])
    mid = (t[1:] + t[:-1]) / 2
    return np.concatenate([[t[0] - (mid[0] - t[0])], mid, [t[-1] + (t[-1] - mid[-1])]])


def _band_edges(periods: np.ndarray, log: bool):
    """Each period's band on the period axis, as the plot script makes it."""
    p = np.asarray(periods, np.float64)
    if len(p) == 1:
        return np.array([p[0] * 0.95]), np.array([p[0] * 1.05])
    mid = np.sqrt(p[1:] * p[:-1]) if log else (p[1:] + p[:-1]) / 2
    lo = np.concatenate([[p[0] * p[0] / mid[0] if log else 2 * p[0] - mid[0]], mid])
    hi = np.concatenate([mid, [p[-1] * p[-1] / mid[-1] if log else 2 * p[-1] - mid[-1]]])
    if lo[0] <= 0:
        lo[0] = 0.5 * p[0]
    return lo, hi


def _spans(edges: np.ndarray, sig: np.ndarray):
    """The time spans of runs of significant windows."""
    out = []
    k = 0
    n = len(sig)
    while k < n:
        if not sig[k]:
            k += 1
            continue
        j = k
        while j + 1 < n and sig[j + 1]:
            j += 1
        out.append((edges[k], edges[j + 1]))
        k = j + 1
    return out


def _keep_patches(spans):
    """Only the patches that can be seen (the plot script's rule)."""
    flat = [(i, a) for i, s in enumerate(spans) for a in s]
    if not flat:
        return spans
    root = list(range(len(flat)))

    def find(j):
        while root[j] != j:
            root[j] = root[root[j]]
            j = root[j]
        return j

    index = {}
    for j, (i, a) in enumerate(flat):
        index.setdefault(i, []).append(j)
    for i in range(len(spans) - 1):
        for j in index.get(i, []):
            for m in index.get(i + 1, []):
                a, b = flat[j][1], flat[m][1]
                if a[0] < b[1] and b[0] < a[1]:
                    root[find(j)] = find(m)
    lo = min(a[0] for _, a in flat)
    hi = max(a[1] for _, a in flat)
    patch = {}
    for j, (i, a) in enumerate(flat):
        q = patch.setdefault(find(j), [np.inf, -np.inf, set()])
        q[0] = min(q[0], a[0])
        q[1] = max(q[1], a[1])
        q[2].add(i)
    bands = 2 if len(spans) >= GRID_BANDS else 1
    keep = [[] for _ in spans]
    for j, (i, a) in enumerate(flat):
        q = patch[find(j)]
        if q[1] - q[0] >= PATCH_SHARE * (hi - lo) and len(q[2]) >= bands:
            keep[i].append(a)
    return keep


def _either_not_both(a, b):
    """The time covered by one of two sets of spans but not by both."""
    ends = sorted([(x, 0) for s in a for x in s] + [(x, 1) for s in b for x in s])
    inside = [False, False]
    out = []
    for i, (x, which) in enumerate(ends):
        inside[which] = not inside[which]
        if i + 1 == len(ends) or inside[0] == inside[1] or ends[i + 1][0] <= x:
            continue
        if out and out[-1][1] == x:
            out[-1] = (out[-1][0], ends[i + 1][0])
        else:
            out.append((x, ends[i + 1][0]))
    return out


def plot_scan(r, ax=None, *, log: bool = True, cmap: str = "turbo", quantile: float = 0.99):
    """Draws a ScanResult's amplitude map on ``ax`` (a new figure's when
    None) as ``tolmarin-scan``'s plot script does: time across, period up
    (logarithmic unless ``log=False``), each window's box from halfway to
    the window before it to halfway to the one after it on its period's
    band, skipped windows grey, white where a period has no window; the
    colour scale from 0 to the ``quantile`` of the fitted amplitudes. With
    surrogates, the windows with p <= 1 - L (L the first level) are outlined
    in white, around the patches large enough to be seen. Returns the axes.
    """
    import matplotlib.pyplot as plt
    from matplotlib.collections import LineCollection
    from matplotlib.colors import ListedColormap

    if ax is None:
        _, ax = plt.subplots(figsize=(9, 5), constrained_layout=True)
    windows = np.asarray(r.windows, np.int64)
    starts = np.concatenate([[0], np.cumsum(windows)[:-1]]).astype(np.int64)
    lo, hi = _band_edges(r.periods, log)
    time = np.asarray(r.time, np.float64)
    amp = np.asarray(r.amplitude, np.float64)
    fitted = np.asarray(r.fitted, bool)
    finite = amp[fitted & np.isfinite(amp)]
    top = float(np.quantile(finite, quantile)) if len(finite) else 1.0
    if not top > 0:
        top = 1.0
    steps = np.diff(time[np.isfinite(time)])
    half = 0.5 * float(np.median(steps[steps > 0])) if (steps > 0).any() else 0.5
    grey = ListedColormap([SKIPPED_GREY])
    mesh = None
    level = r.levels[0] if r.surrogates else None
    spans = []
    for i, (a, n) in enumerate(zip(starts, windows)):
        if n == 0:
            spans.append([])
            continue
        e = _box_edges(time[a:a + n], half)
        y = [lo[i], hi[i]]
        skipped = np.where(fitted[a:a + n], np.nan, 1.0)
        ax.pcolormesh(e, y, skipped[None, :], cmap=grey, vmin=0, vmax=2, shading="flat")
        mesh = ax.pcolormesh(e, y, np.ma.masked_invalid(amp[a:a + n])[None, :], cmap=cmap,
                             vmin=0, vmax=top, shading="flat")
        if level is not None:
            p = np.asarray(r.p_value[a:a + n], np.float64)
            spans.append(_spans(e, p <= (1 - level) * (1 + 1e-9)))
    if level is not None:
        spans = _keep_patches(spans)
        seg = []
        below = []
        for i in range(len(spans) + 1):
            here = spans[i] if i < len(spans) else []
            edge = lo[i] if i < len(spans) else hi[-1]
            seg += [[(x0, edge), (x1, edge)] for x0, x1 in _either_not_both(below, here)]
            for x0, x1 in here:
                seg += [[(x0, lo[i]), (x0, hi[i])], [(x1, lo[i]), (x1, hi[i])]]
            below = here
        if seg:
            ax.add_collection(LineCollection(seg, colors="white", linewidths=1.0, alpha=0.8))
    if log:
        ax.set_yscale("log")
    ax.set_ylim(lo[0], hi[-1])
    if np.isfinite(time).any():
        ax.set_xlim(np.nanmin(time) - half, np.nanmax(time) + half)
    ax.set_xlabel("Time; grey: windows skipped, white: no window")
    ax.set_ylabel("Period")
    title = f"Amplitude (colour scale to {top:.4g}, the {quantile * 100:g}th percentile)"
    if level is not None:
        title += f"; white outline: p <= {1 - level:.4g}"
    ax.set_title(title)
    if mesh is not None:
        ax.figure.colorbar(mesh, ax=ax, label="Amplitude")
    return ax
