"""Sliding-window harmonic fits of unevenly spaced time series.

For one period, ``sweep`` slides a window of ``wfac`` periods along the
series one data point at a time and fits an offset plus a cosine and a sine
by least squares at the window's own sample times: the rows of ``tolmarin``'s
result file. ``scan`` does so for every period of a grid on all cores: the
table of ``tolmarin-scan``. ``read_series`` reads a series file as both
programs read it. ``scan(..., surrogates=K)`` also tests every window
against K red-noise surrogates, as ``tolmarin-scan --surrogates K``.
``cross`` maps the coherence and phase difference of two series, each on
its own times: the table of ``tolmarin-cross``.

The method is single precision: every input is converted once to float32
(numpy's rounding to nearest) when it enters, and every result is float32,
bit for bit the programs' numbers for the same float32 series and settings
(the significance engine works in double; its p-values and thresholds come
rounded once to float32, as the program's tables write them, and the
persistence time tau as a Python float).

Diagnostics are Python warnings of the category ``TolmarinWarning``; bad
input raises ``ValueError``, a file that cannot be read ``OSError``.

    >>> import tolmarin
    >>> s = tolmarin.read_series("sunspots_yearly.txt")
    >>> r = tolmarin.sweep(s.t, s.x, 11.0)
    >>> r.time[:3], r.amplitude[:3]
    >>> m = tolmarin.scan(s.t, s.x, tolmarin.period_grid(5, 60), as_frame=True)
    >>> g = tolmarin.scan(s.t, s.x, tolmarin.period_grid(5, 60), surrogates=1000, seed=7)
    >>> g.p_value, g.threshold[:, 0], g.global_threshold, g.tau
"""

from __future__ import annotations

import errno
import math
import os
import stat
import sys
import warnings
from typing import Any, Callable, NamedTuple, Optional, Sequence, Union

import numpy as np

from . import _tolmarin

__all__ = [
    "Series",
    "SweepResult",
    "ScanResult",
    "TolmarinWarning",
    "TAPERS",
    "read_series",
    "sweep",
    "scan",
    "period_grid",
    "plot_scan",
    "CrossResult",
    "cross",
]

__version__ = _tolmarin.version


def __dir__() -> list:
    """The package's own names: those of ``__all__`` (not the modules and
    typing names it imports)."""
    return sorted(set(__all__) | {"__all__", "__version__", "__doc__", "__file__", "__name__"})


#: The tapers by name, with tolmarin's ``iwin`` numbers.
TAPERS = {"rect": 0, "parabolic": 1, "hann": 2, "triangle": 3, "three-term": 4}

_FITS = {"tolmarin": 0, "weighted": 1}

#: The names of the tests that skip a window, by their codes in the arrays.
_SKIPS = np.array(["none", "nyquist", "gap", "conditioning"])

# The scan's limits, the library's own: periods in a grid, threads,
# surrogates, levels; and the largest seed (32 bits).
_MAX_PERIODS = _tolmarin.max_periods
_MAX_THREADS = _tolmarin.max_threads
_MAX_SURROGATES = _tolmarin.max_surrogates
_MAX_LEVELS = _tolmarin.max_levels
_MAX_SEED = 4294967295
# The longest series file read_series reads, as tolmarin-scan: far beyond
# any series, and a device that never ends is refused before it fills the
# memory.
_MAX_SERIES_BYTES = 1 << 30

# The seed when none is given, the library's (and tolmarin-scan's).
_DEFAULT_SEED = _tolmarin.defaults["scan"]["seed"]


class TolmarinWarning(UserWarning):
    """A diagnostic of the reader, the time-axis check or the settings: the
    result is still made, but may not be what was meant."""


class Series(NamedTuple):
    """A series as the analysis takes it: float32 times ``t``, strictly
    increasing, and float32 values ``x``, of equal length."""

    t: np.ndarray
    x: np.ndarray


class SweepResult:
    """The windows of one period, as ``tolmarin`` writes them.

    The rows of the result file, one per fitted window, in time order:
    ``time`` (the window's centre), ``amplitude``, ``phase`` (degrees),
    ``signal``; beside them ``harmonic`` (the sinusoid's own amplitude,
    sqrt(a^2 + b^2)) and ``max_gap`` (the window's largest spacing between
    neighbouring points, in periods) and ``limit`` (bool: a sine or cosine
    argument of the row reached 823,000 radians, where the method's sine and
    cosine give NaN, as ``tolmarin`` warns). The skipped windows, as in
    ``Nyq_err.dat``: ``skipped_time``, ``skipped_by`` ("nyquist", "gap" or
    "conditioning") and ``skipped_max_gap``. ``conditioning`` and
    ``skipped_conditioning``: the sampling test's q = 2 min(d1, d2) / m of
    each fitted and each skipped window (near 1 for points spread over the
    cycle, near 0 for points on too few of its phases; NaN for windows
    skipped by the Nyquist or gap test). Every array is float32 but
    ``skipped_by`` (strings); ``period`` is the float32 period that was
    followed.
    """

    __slots__ = ("period", "time", "amplitude", "phase", "signal", "harmonic", "max_gap",
                 "limit", "skipped_time", "skipped_by", "skipped_max_gap", "conditioning",
                 "skipped_conditioning")

    def __init__(self, d: dict):
        self.period = np.float32(d["period"])
        for name in ("time", "amplitude", "phase", "signal", "harmonic", "max_gap",
                     "skipped_time", "skipped_max_gap", "conditioning", "skipped_conditioning"):
            setattr(self, name, d[name])
        self.skipped_by = _SKIPS[d["skipped_by"]]
        self.limit = d["limit"].view(np.bool_)

    def __len__(self) -> int:
        return len(self.time)

    def __repr__(self) -> str:
        return (f"SweepResult(period={float(self.period)!r}, fitted={len(self.time)}, "
                f"skipped={len(self.skipped_time)})")


class ScanResult:
    """The map of a scan: the columns of ``tolmarin-scan``'s table, one row
    per window per period, in grid order.

    ``period``, ``time``, ``amplitude``, ``phase``, ``signal`` (float32;
    NaN in the last three for a skipped window), ``fitted`` (bool),
    ``harmonic`` (float32, NaN when skipped), ``max_gap`` (float32, periods)
    and ``skipped_by`` ("none", "nyquist", "gap" or "conditioning"; as small
    integers in ``skip_codes``: 0, 1, 2, 3), and last ``conditioning``
    (float32, the sampling test's q; NaN for a window skipped by the Nyquist
    or gap test). The columns are views of one record per row,
    so they are not contiguous in memory. ``periods`` is the grid
    and ``windows`` the number of rows of each of its periods.
    ``to_frame()`` gives the same columns as a pandas DataFrame.

    With ``surrogates`` > 0 the significance against red noise follows, as
    in ``tolmarin-scan --surrogates``: per row ``p_value`` (float32, NaN for
    a window not tested), ``threshold`` (float32, one column per level:
    shape (rows, len(levels))) and ``above_global`` (bool, the same shape:
    the data's amplitude exceeds its period's global threshold); per period
    of the grid ``global_threshold`` (float32, shape (len(periods),
    len(levels)), NaN for a period with no tested window); ``tau``, the
    persistence time used (a float), and ``tau_estimated`` (True when it
    was estimated from the series); ``surrogates``, ``seed`` and ``levels``
    as used, ``level_names`` the levels as the table's column names write
    them. The map-wide test: per row ``above_map`` (bool, (rows,
    len(levels))): the window's amplitude exceeds its period's
    ``map_threshold`` (float32, (len(periods), len(levels))), which pure
    red noise exceeds anywhere on the map in a share at most 1 - L of maps
    (the README's "The whole map" says how it is formed). Per period
    ``mean_threshold`` (float32,
    (len(periods), len(levels))): the threshold of the period's mean
    amplitude from the surrogates' means over the same windows. The engine works in double; these are its values rounded once
    to float32, exactly the numbers of the program's tables. Without
    surrogates they are None (``surrogates`` is 0).
    """

    __slots__ = ("period", "time", "amplitude", "phase", "signal", "fitted", "harmonic",
                 "max_gap", "skip_codes", "periods", "windows", "surrogates", "seed", "levels",
                 "p_value", "threshold", "above_global", "global_threshold", "tau",
                 "tau_estimated", "level_names", "conditioning", "above_map", "map_threshold",
                 "mean_threshold", "detrend", "settings")

    #: The table's columns before any significance, in its order.
    columns = ("period", "time", "amplitude", "phase", "signal", "fitted", "harmonic",
               "max_gap", "skipped_by")

    def __init__(self, d: dict, periods: np.ndarray, surrogates: int = 0, seed: int = 1,
                 levels: tuple = (), detrend: str = "none"):
        rows = d["rows"]
        for name in ("time", "amplitude", "phase", "signal", "harmonic", "max_gap",
                     "conditioning"):
            setattr(self, name, rows[name])
        self.period = d["period"]
        self.windows = d["windows"]
        self.fitted = d["fitted"].view(np.bool_)
        self.skip_codes = rows["skipped"]
        self.periods = periods
        self.surrogates = surrogates
        self.seed = seed if surrogates else None
        self.levels = levels if surrogates else None
        if surrogates:
            self.p_value = d["p_value"]
            self.threshold = d["threshold"]
            self.above_global = d["above_global"].view(np.bool_)
            self.global_threshold = d["global_threshold"]
            self.tau = float(d["tau"])
            self.tau_estimated = bool(d["tau_estimated"])
            self.level_names = tuple(d["level_names"])
            self.above_map = d["above_map"].view(np.bool_)
            self.map_threshold = d["map_threshold"]
            self.mean_threshold = d["mean_threshold"]
        else:
            self.p_value = self.threshold = self.above_global = None
            self.global_threshold = self.tau = self.tau_estimated = None
            self.level_names = ()
            self.above_map = self.map_threshold = self.mean_threshold = None
        self.detrend = detrend
        self.settings = None  # the scan's settings, set by scan

    @property
    def significance_columns(self) -> tuple:
        """The table's columns after ``columns`` when surrogates were asked
        for, named as ``tolmarin-scan`` names them: p_value, threshold and
        above_global for one level, threshold_L and above_global_L for each
        level L of several (``level_names``: L as the table writes it)."""
        if not self.surrogates:
            return ()
        if len(self.level_names) == 1:
            return ("p_value", "threshold", "above_global", "above_map")
        return (("p_value",) + tuple(f"threshold_{n}" for n in self.level_names)
                + tuple(f"above_global_{n}" for n in self.level_names)
                + tuple(f"above_map_{n}" for n in self.level_names))

    @property
    def table_columns(self) -> tuple:
        """Every column of ``NAME.tsv`` in its order: ``columns``, then
        ``significance_columns``, then ``conditioning``."""
        return self.columns + self.significance_columns + ("conditioning",)

    @property
    def skipped_by(self) -> np.ndarray:
        """The test that skipped each window, "none" for a fitted one (made
        from ``skip_codes``, 0 none, 1 nyquist, 2 gap, 3 conditioning, when
        asked for)."""
        return _SKIPS[self.skip_codes]

    def __len__(self) -> int:
        return len(self.time)

    def __repr__(self) -> str:
        sig = (f", surrogates={self.surrogates}, tau={self.tau!r}" if self.surrogates else "")
        return (f"ScanResult(periods={len(self.periods)}, rows={len(self.time)}, "
                f"fitted={int(np.count_nonzero(self.fitted))}{sig})")

    def to_xarray(self):
        """The map as an ``xarray.Dataset`` (Debian's ``python3-xarray``):
        ``period`` a dimension, each period's windows along ``window``
        (padded with NaN, and -1 in ``fitted`` and ``skipped_by``, to the
        most windows of a period; ``windows`` says how many are real),
        ``time`` (each window's centre) and the table's columns as
        variables, with surrogates ``p_value``, ``threshold`` and
        ``above_global`` (and ``level`` a dimension) and
        ``global_threshold``; the settings as attributes. ``fitted`` and
        ``above_global`` are int8, so that ``ds.to_netcdf()`` writes it
        (with ``python3-netcdf4`` or scipy where installed)."""
        from ._maps import to_xarray
        return to_xarray(self)

    def to_frame(self):
        """The table as a pandas DataFrame: the columns of ``tolmarin-scan``'s
        ``NAME.tsv`` in its order (``table_columns``), float32 numbers, ``fitted`` and the above_global columns as bool and
        ``skipped_by`` as a categorical."""
        import pandas as pd

        cols = {name: getattr(self, name) for name in self.columns
                if name != "skipped_by"}
        cols["skipped_by"] = pd.Categorical.from_codes(self.skip_codes, categories=list(_SKIPS))
        if self.surrogates:
            names = self.significance_columns
            nl = len(self.level_names)
            cols[names[0]] = self.p_value
            for l in range(nl):
                cols[names[1 + l]] = self.threshold[:, l]
                cols[names[1 + nl + l]] = self.above_global[:, l]
                cols[names[1 + 2 * nl + l]] = self.above_map[:, l]
        cols["conditioning"] = self.conditioning
        return pd.DataFrame(cols, columns=list(self.table_columns))


def _warn(text: str, name: Optional[str] = None) -> None:
    """A TolmarinWarning pointed at the caller's line: the first frame
    outside this package; with a record's name in front when given."""
    if name:
        text = _named(text, name)
    level = 2
    frame = sys._getframe(1)
    while frame is not None and frame.f_code.co_filename == __file__:
        level += 1
        frame = frame.f_back
    warnings.warn(text, TolmarinWarning, stacklevel=level)


def _as_floats(a: Any, name: str) -> np.ndarray:
    """The one conversion to float32, refusing what is not a 1-d array of
    real numbers."""
    try:
        v = np.asarray(a)
    except Exception as e:  # ragged lists and the like
        raise ValueError(f"{name} is not an array of numbers: {e}") from None
    if v.dtype.kind not in "biuf":
        raise ValueError(f"{name} must hold real numbers, not {v.dtype}")
    if v.ndim != 1:
        raise ValueError(f"{name} must be one-dimensional, not of shape {v.shape}")
    return np.ascontiguousarray(v, dtype=np.float32)


def _named(text: str, name: str) -> str:
    """A warning of the programs with the record's name, where the programs
    put their file's: "NAME holds no row: ..." for a sweep without a row,
    "NAME: ..." for any other."""
    head = "the sweep holds no row"
    if text.startswith(head):
        return name + text[len("the sweep"):]
    return f"{name}: {text}"


def _warn_program(lines: Sequence[str], name: Optional[str]) -> None:
    """The library's warnings, in the programs' words without "warning: "
    and without the program's name, settings named as keywords."""
    for w in lines:
        _warn(w[len("warning: "):] if w.startswith("warning: ") else w, name)


def _times(t: Any, origin: Optional[float], name: Optional[str]) -> np.ndarray:
    """The times in float32: float32 times as they are; any other read in
    double, less ``origin`` when given, rounded once, with the programs'
    warning when the rounding makes distinct times equal or changes a
    spacing by more than 1%."""
    try:
        a = np.asarray(t)
    except Exception as e:  # ragged lists and the like
        raise ValueError(f"t is not an array of numbers: {e}") from None
    if origin is None and a.dtype == np.float32:
        return _as_floats(a, "t")
    if a.dtype.kind not in "biuf":
        raise ValueError(f"t must hold real numbers, not {a.dtype}")
    if a.ndim != 1:
        raise ValueError(f"t must be one-dimensional, not of shape {a.shape}")
    t0 = 0.0
    if origin is not None:
        try:
            t0 = float(origin)
        except (TypeError, ValueError):
            raise ValueError(f"origin must be a number, not {origin!r}") from None
        if not math.isfinite(t0):
            raise ValueError(f"origin must be a finite number, not {origin!r}")
    d = _tolmarin.single_times(np.ascontiguousarray(a, dtype=np.float64), origin is not None, t0)
    _warn_program(d["warnings"], name)
    return d["t"]


def _shifted(a: np.ndarray, origin: Optional[float]) -> np.ndarray:
    """Times of the result with the origin added back in double."""
    return a if origin is None else a.astype(np.float64) + float(origin)


def _scan_settings(wfac, taper, unwrap, fit, max_gap, origin, name) -> dict:
    """The settings of a scan as its Dataset's attributes."""
    code = _taper_code(taper)
    return {"wfac": float(np.float32(wfac)), "taper": code,
            "taper_name": next(k for k, v in TAPERS.items() if v == code),
            "unwrap": bool(unwrap), "fit": fit, "max_gap": float(max_gap),
            "origin": None if origin is None else float(origin), "name": name}


def plot_scan(result: "ScanResult", ax=None, **kw):
    """Draws a ``ScanResult``'s amplitude map with matplotlib as
    ``tolmarin-scan``'s plot script does: each window's box from halfway to
    its neighbours, skipped windows grey, with surrogates the windows
    significant at the first level outlined in white. ``ax``: the axes to
    draw on (None: a new figure's); ``log=False`` for a linear period
    axis, ``cmap``, ``quantile`` of the colour scale's top. Returns the
    axes."""
    from ._maps import plot_scan as draw
    return draw(result, ax, **kw)


def _record_name(name: Any) -> Optional[str]:
    if name is None or isinstance(name, str):
        return name or None
    raise ValueError(f"name must be a string, not {name!r}")


def _checked_series(t: Any, x: Any, origin: Optional[float] = None,
                    name: Optional[str] = None) -> Series:
    """The series as the sweep takes it: float32, pairs with a missing time
    or value dropped, equal times merged, at least three points, times
    strictly increasing."""
    t = _times(t, origin, name)
    x = _as_floats(x, "x")
    if len(t) != len(x):
        raise ValueError(f"t and x differ in length: {len(t)} and {len(x)}")
    bad = ~(np.isfinite(t) & np.isfinite(x))
    if bad.any():
        n = int(np.count_nonzero(bad))
        first = int(np.flatnonzero(bad)[0])
        _warn(f"{n} pair{'s' if n != 1 else ''} with a missing (not finite) time or value "
              f"dropped, the first at index {first}", name)
        keep = ~bad
        t = np.ascontiguousarray(t[keep])
        x = np.ascontiguousarray(x[keep])
    d = _tolmarin.check_axis(t, x)
    _axis_findings(d, name)
    t, x = d["t"], d["x"]
    if len(t) < 3:
        raise ValueError(f"the series has {len(t)} point{'s' if len(t) != 1 else ''}: "
                         "a sweep needs at least three")
    return Series(t, x)


def _axis_findings(d: dict, name: Optional[str] = None) -> None:
    descents = d["descents"]
    if len(descents):
        raise ValueError(f"the times are not in increasing order: they drop after "
                         f"t = {float(descents[0])!r}"
                         + (f" and in {len(descents) - 1} more place"
                            f"{'s' if len(descents) > 2 else ''}" if len(descents) > 1 else ""))
    merged = d["merged"]
    if len(merged):
        n = len(merged)
        _warn(f"merged {n} run{'s' if n != 1 else ''} of equal times into their first "
              f"point (values averaged), the first at t = {float(merged[0])!r}", name)


def _flag(v: Any, name: str) -> bool:
    """A boolean parameter: True or False (bool or numpy.bool_) and nothing
    else, so that "false" or 0.0 is not taken for a truth value."""
    if isinstance(v, (bool, np.bool_)):
        return bool(v)
    raise TypeError(f"{name} must be True or False, not {v!r} ({type(v).__name__})")


def _read_file(path: Any, name: str) -> bytes:
    """The file's bytes, opened once and read in pieces up to the limit: a
    named pipe is read, a folder raises IsADirectoryError, and a file or
    device longer than the limit (/dev/zero) ValueError."""
    limit = _MAX_SERIES_BYTES
    too_long = ValueError(f"{name}: longer than {limit:,} bytes, the most a series file may "
                          f"hold (the limit of tolmarin-scan)")
    with open(path, "rb", buffering=0) as f:
        st = os.fstat(f.fileno())
        if stat.S_ISDIR(st.st_mode):
            raise IsADirectoryError(errno.EISDIR, os.strerror(errno.EISDIR), name)
        if stat.S_ISREG(st.st_mode) and st.st_size > limit:
            raise too_long
        data = bytearray()
        while True:
            piece = f.read(min(1 << 24, limit + 1 - len(data)))
            if not piece:
                return bytes(data)
            data += piece
            if len(data) > limit:
                raise too_long


def _positive(v: Any, name: str) -> float:
    try:
        f = float(v)
    except (TypeError, ValueError):
        raise ValueError(f"{name} must be a number, not {v!r}") from None
    with np.errstate(over="ignore"):
        f32 = float(np.float32(f))
    if not (math.isfinite(f32) and f32 > 0.0):
        raise ValueError(f"{name} must be a positive finite number, not {v!r}")
    return f32


def _taper_code(taper: Union[str, int]) -> int:
    if isinstance(taper, str):
        key = taper.replace("_", "-")
        if key not in TAPERS:
            raise ValueError(f"unknown taper {taper!r}: one of {', '.join(TAPERS)} or 0 to 4")
        return TAPERS[key]
    if isinstance(taper, (int, np.integer)) and not isinstance(taper, bool) \
            and 0 <= int(taper) <= 4:
        return int(taper)
    raise ValueError(f"unknown taper {taper!r}: one of {', '.join(TAPERS)} or 0 to 4")


def _fit_code(fit: str) -> int:
    if fit not in _FITS:
        raise ValueError(f"unknown fit {fit!r}: 'tolmarin' or 'weighted'")
    return _FITS[fit]


def _max_gap(g: Any) -> float:
    try:
        f = float(g)
    except (TypeError, ValueError):
        raise ValueError(f"max_gap must be a number of periods, not {g!r}") from None
    if math.isnan(f) or f < 0.0:
        raise ValueError(f"max_gap must be zero or more periods, not {g!r}")
    return f


def _min_conditioning(q: Any) -> float:
    try:
        f = float(q)
    except (TypeError, ValueError):
        raise ValueError(f"min_conditioning must be a number from 0 to 1, not {q!r}") from None
    if not 0.0 <= f <= 1.0:
        raise ValueError(f"min_conditioning must be a number from 0 to 1, not {q!r}")
    return f


def _whole(v: Any, name: str, lo: int, hi: int) -> int:
    if isinstance(v, bool) or not isinstance(v, (int, np.integer)) or not lo <= int(v) <= hi:
        raise ValueError(f"{name} must be a whole number from {lo} to {hi}, not {v!r}")
    return int(v)


def _tau(tau: Any) -> float:
    """The persistence time, 0 for the estimate (None)."""
    if tau is None:
        return 0.0
    try:
        f = float(tau)
    except (TypeError, ValueError):
        raise ValueError(f"tau must be a number, not {tau!r}") from None
    if not (math.isfinite(f) and f > 0.0):
        raise ValueError(f"tau, the persistence time, must be a positive finite number, "
                         f"not {tau!r}")
    return f


def _levels(levels: Any) -> tuple:
    """The thresholds' levels as the scan's --level takes them: one or a
    sequence of up to 16, each between 0 and 1 (both excluded) and each
    once, as doubles."""
    if isinstance(levels, np.ndarray):
        items = list(levels.ravel())
    elif np.ndim(levels) == 0:
        items = [levels]
    else:
        items = list(levels)
    if not 1 <= len(items) <= _MAX_LEVELS:
        raise ValueError(f"levels must be 1 to {_MAX_LEVELS} levels, not {len(items)}")
    out = []
    for v in items:
        try:
            f = float(v)
        except (TypeError, ValueError):
            raise ValueError(f"a level must be a number, not {v!r}") from None
        if not 0.0 < f < 1.0:
            raise ValueError(f"the level {v!r} is not between 0 and 1")
        if f in out:
            raise ValueError(f"the level {v!r} is given twice")
        out.append(f)
    return tuple(out)


def read_series(path_or_text: Union[str, bytes, "os.PathLike[str]"]) -> Series:
    """Reads a series file as ``tolmarin`` and ``tolmarin-scan`` read it.

    ``path_or_text`` is a path (``str`` or ``os.PathLike``), or the text of
    a series itself: ``bytes``, or a ``str`` that holds a line break. The
    text: optional ``#`` lines at the top, then one time and one value per
    line in free numeric format, each read straight to float32.

    The time-axis check follows: runs of equal times are merged into their
    first point (values averaged), with a ``TolmarinWarning``; pairs whose
    time or value is not a finite number are dropped as missing, with a
    warning; so is every other finding of the reader, and a line that seems
    to hold a decimal comma ("100 1,5", which reads as 100 and 1: a comma
    separates numbers). A series whose times drop somewhere raises
    ``ValueError``, and so does a file longer than 1 GiB (2**30 bytes, the
    limit of ``tolmarin-scan``; a device that never ends, such as
    ``/dev/zero``, is refused once that much is read); a file that cannot be
    read, ``OSError``. The file is opened once, so a named pipe is read.

    Returns ``Series(t, x)``, float32 arrays, ready for ``sweep`` and
    ``scan``.
    """
    name = "series"
    if isinstance(path_or_text, bytes):
        text = path_or_text
    elif isinstance(path_or_text, str) and ("\n" in path_or_text or "\r" in path_or_text):
        text = path_or_text.encode()
    elif isinstance(path_or_text, (str, os.PathLike)):
        name = os.fsdecode(path_or_text)
        text = _read_file(path_or_text, name)
    else:
        raise TypeError(f"read_series takes a path or the text of a series, not "
                        f"{type(path_or_text).__name__}")
    d = _tolmarin.parse(text, True, name)
    for w in d["warnings"]:
        _warn(w[len("warning: "):] if w.startswith("warning: ") else w)
    _axis_findings(d)
    return Series(d["t"], d["x"])


def sweep(t: Any, x: Any, period: float, wfac: float = 3, taper: Union[str, int] = "hann",
          unwrap: bool = True, *, fit: str = "tolmarin",
          max_gap: float = math.inf, min_conditioning: float = 0.0,
          origin: Optional[float] = None, name: Optional[str] = None) -> SweepResult:
    """Follows one period through the series: ``tolmarin``'s run with
    ``filtper = period``.

    ``t``, ``x``: times and values, any array-likes of real numbers of equal
    length, converted once to float32 (the method is single precision).
    Pairs with a missing (not finite) time or value are dropped and equal
    times merged, each with a ``TolmarinWarning``; fewer than three points
    or times out of order raise ``ValueError``.

    ``period`` (rounded to float32, as ``filtper`` is); ``wfac``: the window
    width in periods; ``taper``: "rect", "parabolic", "hann" (raised cosine),
    "triangle", "three-term", or tolmarin's ``iwin`` 0 to 4; ``unwrap``:
    remove phase jumps of more than half a turn. ``fit``: "tolmarin" (the
    taper multiplied into the mean-removed values, amplitude |c0| + R) or
    "weighted" (weighted least squares with the taper's weights, amplitude
    R); ``max_gap``: windows whose largest spacing between neighbouring
    points exceeds this many periods are skipped (infinity: only the local
    Nyquist test skips, as in ``tolmarin``); ``min_conditioning``: windows
    whose conditioning q = 2 min(d1, d2) / m is below it are skipped too (0,
    the default, keeps every window, as ``tolmarin`` does; 0.05 is
    ``tolmarin-scan``'s default). A ``TolmarinWarning``, as ``tolmarin``
    warns, names the rows whose q is below 0.05: their points fall on too
    few phases of the period (two, at the Nyquist period of yearly data) to
    settle the fit, and their amplitude and phase can be far off.

    ``origin``: times of any size (Julian dates): ``t`` is read in double,
    ``origin`` subtracted before the one rounding to float32, and added back
    in double (float64) to ``time`` and ``skipped_time``, as
    ``tolmarin-scan --origin``. Times that float32 cannot hold apart are
    warned of, with or without it. ``name``: the record's name, put in its
    warnings (``"NAME: ..."``), so that the warnings of many records can be
    told apart.

    Returns a ``SweepResult``: the result file's rows (``time``,
    ``amplitude``, ``phase``, ``signal``) bit for bit, and the skipped
    windows' times. The interpreter's lock is released while it runs.
    Every warning ``tolmarin`` gives for the same sweep is a
    ``TolmarinWarning`` in its words (a sweep without a row, rows from
    windows across gaps wider than the period, rows beyond the sine's limit).
    """
    name = _record_name(name)
    s = _checked_series(t, x, origin, name)
    d = _tolmarin.sweep(s.t, s.x, _positive(period, "period"), _positive(wfac, "wfac"),
                        _taper_code(taper), _flag(unwrap, "unwrap"), _fit_code(fit), _max_gap(max_gap),
                        _min_conditioning(min_conditioning))
    _warn_program(d["warnings"], name)
    d["time"] = _shifted(d["time"], origin)
    d["skipped_time"] = _shifted(d["skipped_time"], origin)
    return SweepResult(d)


def period_grid(start: Union[float, Sequence[float], np.ndarray], stop: Optional[float] = None,
                count: int = 100, *, spacing: str = "log") -> np.ndarray:
    """The periods of a scan, exactly as ``tolmarin-scan --periods`` makes
    them (float32, ascending, each once).

    ``period_grid(min, max, count=100)``: ``count`` periods from ``min`` to
    ``max``, both included, even in log period (``spacing="log"``, the
    default) or in period (``spacing="linear"``); the k-th is
    min * (max / min)^(k / (count - 1)) or min + k (max - min) / (count - 1),
    worked in double and rounded to float32; neighbours that round to the
    same float32 are kept once. ``period_grid([11, 22, 41])``: the listed
    periods, sorted, each once, as ``--periods 11,22,41``.
    """
    if stop is None:
        if np.ndim(start) == 0:
            raise ValueError("period_grid takes min and max, or a list of periods")
        p = _as_floats(start, "periods")
        if len(p) == 0:
            raise ValueError("the list of periods is empty")
        if not (np.isfinite(p).all() and (p > 0).all()):
            raise ValueError("every period must be a positive finite number")
        p = np.unique(p)
        if len(p) > _MAX_PERIODS:
            raise ValueError(f"{len(p)} periods: a grid holds at most {_MAX_PERIODS}")
        return p
    if spacing not in ("log", "linear"):
        raise ValueError(f"unknown spacing {spacing!r}: 'log' or 'linear'")
    if isinstance(count, bool) or not isinstance(count, (int, np.integer)):
        raise ValueError(f"count must be a whole number, not {count!r}")
    if not 1 <= int(count) <= _MAX_PERIODS:
        raise ValueError(f"count must be 1 to {_MAX_PERIODS}, not {count}")
    lo = _positive(start, "min")
    hi = _positive(stop, "max")
    g = _tolmarin.grid(lo, hi, int(count), spacing == "linear")
    if lo != hi and len(g) < int(count):
        # Neighbours that round to one float32 are kept once.
        _warn(f"the grid holds {len(g)} distinct period{'s' if len(g) != 1 else ''}, not "
              f"the {int(count)} asked for (count): single precision holds no more from "
              f"{str(np.float32(lo))} to {str(np.float32(hi))}")
    return g


def scan(t: Any, x: Any, periods: Any, wfac: float = 3, taper: Union[str, int] = "hann",
         unwrap: bool = True, *, fit: str = "tolmarin", max_gap: float = 1.0,
         threads: Optional[int] = None, progress: Optional[Callable[[float], Any]] = None,
         as_frame: bool = False, surrogates: int = 0, seed: Optional[int] = None,
         tau: Optional[float] = None, levels: Union[float, Sequence[float]] = 0.95,
         min_conditioning: float = 0.05, null: str = "ar1", detrend: str = "none",
         origin: Optional[float] = None, name: Optional[str] = None):
    """Sweeps every period of a grid: ``tolmarin-scan``'s table.

    ``t``, ``x`` as for ``sweep`` (converted once to float32; missing pairs
    dropped and equal times merged with a warning). ``periods``: a grid from
    ``period_grid``, or any list of periods (sorted, each once, as
    ``--periods 11,22,41``). ``wfac``, ``taper``, ``unwrap``, ``fit`` and
    ``max_gap`` as for ``sweep``, but ``max_gap`` is 1 period by default, as
    in ``tolmarin-scan``, and ``min_conditioning`` 0.05, as its
    ``--min-conditioning`` (0 keeps every window; the significance tests
    exactly the windows fitted); every period P gives exactly the windows of
    ``sweep`` with ``period=P`` and the same settings, the skipped ones among
    them.

    ``threads``: the threads to use (None: every core); the result does not
    depend on it. The interpreter's lock is released while the scan runs,
    so other Python threads go on; ``progress``, when given, is called with
    the fraction done after each period, in grid order, from one of the
    scan's threads holding the lock. Ctrl-C, or an exception of
    ``progress``, stops the scan and is raised.

    ``surrogates``: test every window against this many red-noise (AR(1))
    surrogates on the series' own times, as ``tolmarin-scan --surrogates``
    (0, the default, is no test; 1,000 are recommended; at most 100,000);
    ``seed``: their seed, 0 to 4294967295 (None: 1, the program's default);
    ``tau``: the red noise's persistence time in the series' time unit,
    positive (None: estimated from the series by least squares, Mudelsee
    2002; the value used is ``tau`` of the result); ``levels``: the level of
    the thresholds, or a sequence of up to 16 levels, each between 0 and 1
    and each once (default 0.95); ``null``: ``"ar1"`` (default), normal
    innovations, or ``"bootstrap"``, the series' own standardised
    innovations drawn with replacement, for spiky or skewed series (as
    ``--null``). Each surrogate is rescaled to the series' standard
    deviation; an estimated tau is corrected for its bias on short series
    and bounded by the record's span. The test's warnings (tau's estimate
    at that bound, heavy-tailed innovations under ``"ar1"``, levels too high
    for the surrogates) come as ``TolmarinWarning``, worded as the
    program's. With surrogates the progress counts their pass, then the data's, by the
    model of their work that ``tolmarin-scan``'s progress bar uses. The results equal the program's for the same seed, on any
    number of threads; see ``ScanResult`` for the arrays.

    ``detrend``: "none" (the default) or "linear": the least-squares line
    over the series' times (in double) removed from the values before the
    scan, the estimate of tau and the surrogates, as ``--detrend linear``.

    ``origin`` and ``name`` as for ``sweep``: with an origin, ``time`` is
    float64, the window's time plus the origin, as ``tolmarin-scan
    --origin`` writes it. Every warning ``tolmarin-scan`` gives for the same
    scan is a ``TolmarinWarning`` in its words (periods without a fitted
    row, rows beyond the sine's limit), settings named as keywords.

    Returns a ``ScanResult`` (columns as arrays), or with ``as_frame=True``
    a pandas DataFrame with the columns and values of ``NAME.tsv``.
    """
    unwrap = _flag(unwrap, "unwrap")
    as_frame = _flag(as_frame, "as_frame")
    name = _record_name(name)
    s = _checked_series(t, x, origin, name)
    grid = period_grid(periods)
    if threads is None:
        n = 0
    elif isinstance(threads, (int, np.integer)) and not isinstance(threads, bool) \
            and 1 <= int(threads) <= _MAX_THREADS:
        n = int(threads)
    else:
        raise ValueError(f"threads must be 1 to {_MAX_THREADS} or None, not {threads!r}")
    k = _whole(surrogates, "surrogates", 0, _MAX_SURROGATES)
    used_seed = _DEFAULT_SEED if seed is None else _whole(seed, "seed", 0, _MAX_SEED)
    persistence = _tau(tau)
    lv = _levels(levels)
    if not isinstance(null, str) or null not in ("ar1", "bootstrap"):
        raise ValueError(f"null must be 'ar1' or 'bootstrap', not {null!r}")
    if not isinstance(detrend, str) or detrend not in ("none", "linear"):
        raise ValueError(f"detrend must be 'none' or 'linear', not {detrend!r}")
    d = _tolmarin.scan(s.t, s.x, grid, _positive(wfac, "wfac"), _taper_code(taper),
                       _flag(unwrap, "unwrap"), _fit_code(fit), _max_gap(max_gap), n, progress, k,
                       used_seed, persistence, list(lv), _min_conditioning(min_conditioning),
                       null=1 if null == "bootstrap" else 0,
                       detrend=1 if detrend == "linear" else 0)
    _warn_program(d["warnings"], name)
    r = ScanResult(d, grid, k, used_seed, lv, detrend)
    r.settings = _scan_settings(wfac, taper, unwrap, fit, max_gap, origin, name)
    r.settings.update(min_conditioning=float(min_conditioning), null=null, detrend=detrend)
    if origin is not None:
        r.time = _shifted(r.time, origin)
    return r.to_frame() if as_frame else r


# ---------------------------------------------------------------------------
# Two series, each on its own times: tolmarin-cross.

class CrossResult:
    """The cells of ``tolmarin.cross``, as ``tolmarin-cross``'s ``NAME.tsv``
    holds them: one entry per cell (period, then time), float32 numbers as
    the table writes them. ``columns`` and ``significance_columns`` name
    them in the table's order; ``periods`` is ``NAME.periods.tsv`` as a
    dict of arrays (``periods_frame()`` as a DataFrame). With surrogates,
    ``coherence_p`` and ``coherence_threshold`` (one column per level), and
    ``tau_a``, ``tau_b``, ``seed_a``, ``seed_b`` say what the red noise was.
    ``overlap`` is False when the series do not overlap in time (no cell).
    """

    columns = ("period", "time", "coherence", "phase_diff", "lag", "phase_ci",
               "amplitude_a", "phase_a", "skipped_a", "amplitude_b", "phase_b", "skipped_b")
    __slots__ = ("surrogates", "levels", "period", "time", "coherence", "phase_diff", "lag",
                 "phase_ci", "amplitude_a", "phase_a", "amplitude_b", "phase_b",
                 "skip_codes_a", "skip_codes_b", "skipped_a", "skipped_b", "periods", "overlap",
                 "overlap_start", "overlap_end", "time_step", "tau_a", "tau_b",
                 "tau_a_estimated", "tau_b_estimated", "seed_a", "seed_b", "level_names",
                 "coherence_p", "coherence_threshold", "significance_columns",
                 "periods_significance_columns")

    def __init__(self, d: dict, surrogates: int, levels: tuple):
        self.surrogates = surrogates
        self.levels = levels
        for name in self.columns:
            if name not in ("skipped_a", "skipped_b"):
                setattr(self, name, d[name])
        self.skip_codes_a = d["skipped_a"]
        self.skip_codes_b = d["skipped_b"]
        self.skipped_a = _SKIPS[self.skip_codes_a]
        self.skipped_b = _SKIPS[self.skip_codes_b]
        self.periods = dict(d["periods"])
        for key in ("overlap", "overlap_start", "overlap_end", "time_step", "tau_a", "tau_b",
                    "tau_a_estimated", "tau_b_estimated", "seed_a", "seed_b"):
            setattr(self, key, d[key])
        if surrogates:
            self.level_names = list(d["level_names"])
            self.coherence_p = d["coherence_p"]
            self.coherence_threshold = d["coherence_threshold"]
            one = len(self.level_names) == 1
            self.significance_columns = ("coherence_p",) + tuple(
                "coherence_threshold" + ("" if one else "_" + n) for n in self.level_names)
            self.periods_significance_columns = ("mean_coherence_p",) + tuple(
                "mean_coherence_threshold" + ("" if one else "_" + n) for n in self.level_names)
        else:
            self.level_names = []
            self.coherence_p = np.empty(0, np.float32)
            self.coherence_threshold = np.empty((0, 0), np.float32)
            self.significance_columns = ()
            self.periods_significance_columns = ()

    def __len__(self) -> int:
        return len(self.time)

    def to_frame(self):
        """The table as a pandas DataFrame: ``NAME.tsv``'s columns in its
        order, float32 numbers, the skip columns as categoricals."""
        import pandas as pd

        cols = {name: getattr(self, name) for name in self.columns
                if name not in ("skipped_a", "skipped_b")}
        cols["skipped_a"] = pd.Categorical.from_codes(self.skip_codes_a, categories=list(_SKIPS))
        cols["skipped_b"] = pd.Categorical.from_codes(self.skip_codes_b, categories=list(_SKIPS))
        if self.surrogates:
            cols["coherence_p"] = self.coherence_p
            for l, name in enumerate(self.significance_columns[1:]):
                cols[name] = self.coherence_threshold[:, l]
        return pd.DataFrame(cols, columns=list(self.columns + self.significance_columns))

    def periods_frame(self):
        """``NAME.periods.tsv`` as a pandas DataFrame."""
        import pandas as pd

        names = ("period", "cells", "tested", "mean_coherence", "mean_phase_diff", "mean_lag")
        cols = {name: self.periods[name] for name in names}
        if self.surrogates:
            cols["mean_coherence_p"] = self.periods["mean_coherence_p"]
            for l, name in enumerate(self.periods_significance_columns[1:]):
                cols[name] = self.periods["mean_coherence_threshold"][:, l]
        return pd.DataFrame(cols, columns=list(names + self.periods_significance_columns))


def _optional_positive(v: Any, name: str) -> float:
    """A positive finite number, 0 for None (the default)."""
    if v is None:
        return 0.0
    try:
        f = float(v)
    except (TypeError, ValueError):
        raise ValueError(f"{name} must be a number, not {v!r}") from None
    if not (math.isfinite(f) and f > 0.0):
        raise ValueError(f"{name} must be a positive finite number, not {v!r}")
    return f


def cross(ta: Any, xa: Any, tb: Any, xb: Any, periods: Any, wfac: float = 3,
          taper: Union[str, int] = "hann", *, fit: str = "weighted", max_gap: float = 1.0,
          time_step: Optional[float] = None, smooth: Optional[float] = None,
          threads: Optional[int] = None, progress: Optional[Callable[[float], Any]] = None,
          as_frame: bool = False, surrogates: int = 0, seed: Optional[int] = None,
          tau_a: Optional[float] = None, tau_b: Optional[float] = None,
          levels: Union[float, Sequence[float]] = 0.95, min_conditioning: float = 0.05,
          null: str = "ar1", detrend: str = "none", origin: Optional[float] = None,
          name: Optional[str] = None):
    """Coherence and phase difference of two series, each on its own times:
    ``tolmarin-cross``'s table.

    ``ta``, ``xa`` and ``tb``, ``xb``: the two series, each checked as
    ``scan`` checks its one. ``periods``, ``wfac``, ``taper``, ``max_gap``,
    ``threads``, ``progress`` as for ``scan``; ``fit`` is ``"weighted"`` by
    default (exact for a sinusoid on any sampling). ``time_step``: the
    spacing of the evaluation times over the overlap (None: the larger of
    the two median spacings); ``smooth``: the box of the cross products in
    periods (None: ``wfac``). The phase difference is phi_A - phi_B in
    degrees in (-180, 180], positive when A leads (B follows it later in
    time); ``lag`` = phase_diff / 360 * period.

    ``min_conditioning``: the sampling test of each window, as for ``scan``
    (default 0.05; 0 keeps every window): a cell is tested when both of its
    windows pass, else its ``skipped_a`` or ``skipped_b`` is
    ``"conditioning"``.

    ``surrogates``: test each cell against this many pairs of red-noise
    surrogates, each series its own AR(1) on its own times (``tau_a``,
    ``tau_b``: their persistence times, None: estimated, corrected for the
    bias and bounded by the record's span as for ``scan``), each surrogate
    rescaled to its series' standard deviation; ``seed``, ``levels`` and
    ``null`` (``"ar1"`` or ``"bootstrap"``, each series' own innovations
    drawn again) as for ``scan``. The test's warnings come as
    ``TolmarinWarning`` in ``tolmarin-cross``'s words, naming the series
    (``"series A: ..."``). ``detrend``: ``"none"`` or ``"linear"``, each
    series' least-squares line removed from its values before everything
    else. ``origin``: subtracted in double from both series' times before
    they are rounded to float32 (as ``--origin``); ``time`` is then float64,
    the cell's time plus the origin. ``name``: the record's name put in
    front of the warnings. The interpreter's lock is released while it
    runs; Ctrl-C stops it. Series that do not overlap, or whose overlap is
    shorter than one window at every period, give no cell and a
    ``TolmarinWarning``.

    Returns a ``CrossResult``, or with ``as_frame=True`` a pandas DataFrame
    with the columns and values of ``NAME.tsv``.
    """
    name = _record_name(name)
    a = _checked_series(ta, xa, origin, "series A" if name is None else f"{name}: series A")
    b = _checked_series(tb, xb, origin, "series B" if name is None else f"{name}: series B")
    grid = period_grid(periods)
    if not isinstance(null, str) or null not in ("ar1", "bootstrap"):
        raise ValueError(f"null must be 'ar1' or 'bootstrap', not {null!r}")
    if not isinstance(detrend, str) or detrend not in ("none", "linear"):
        raise ValueError(f"detrend must be 'none' or 'linear', not {detrend!r}")
    if threads is None:
        n = 0
    elif isinstance(threads, (int, np.integer)) and not isinstance(threads, bool) \
            and 1 <= int(threads) <= _MAX_THREADS:
        n = int(threads)
    else:
        raise ValueError(f"threads must be 1 to {_MAX_THREADS} or None, not {threads!r}")
    k = _whole(surrogates, "surrogates", 0, _MAX_SURROGATES)
    used_seed = 1 if seed is None else _whole(seed, "seed", 0, _MAX_SEED)
    lv = _levels(levels)
    d = _tolmarin.cross(a.t, a.x, b.t, b.x, grid, _positive(wfac, "wfac"), _taper_code(taper),
                        _fit_code(fit), _max_gap(max_gap),
                        _optional_positive(time_step, "time_step"),
                        _optional_positive(smooth, "smooth"), n, progress, k, used_seed,
                        _optional_positive(tau_a, "tau_a"), _optional_positive(tau_b, "tau_b"),
                        list(lv), _min_conditioning(min_conditioning),
                        1 if null == "bootstrap" else 0, 1 if detrend == "linear" else 0)
    _warn_program(d["warnings"], name)
    t0 = 0.0
    if origin is not None:
        t0 = float(origin)
        d["time"] = d["time64"] + t0
    r = CrossResult(d, k, lv)
    if not r.overlap:
        _warn(f"the two series do not overlap in time (A: {float(a.t[0]) + t0!r} to "
              f"{float(a.t[-1]) + t0!r}, B: {float(b.t[0]) + t0!r} to {float(b.t[-1]) + t0!r}): "
              "no cell", name)
    elif len(r) == 0:
        _warn(f"the overlap of the two series ({r.overlap_start + t0!r} to "
              f"{r.overlap_end + t0!r}) is shorter than one window (wfac times the period) at "
              "every period: no cell", name)
    return r.to_frame() if as_frame else r
