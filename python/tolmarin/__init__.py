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

import math
import os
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
    "CrossResult",
    "cross",
]

__version__ = _tolmarin.version

#: The tapers by name, with tolmarin's ``iwin`` numbers.
TAPERS = {"rect": 0, "parabolic": 1, "hann": 2, "triangle": 3, "three-term": 4}

_FITS = {"tolmarin": 0, "weighted": 1}

#: The names of the tests that skip a window, by their codes in the arrays.
_SKIPS = np.array(["none", "nyquist", "gap"])

# The scan's limits: periods in a grid, threads, surrogates, levels.
_MAX_PERIODS = 100000
_MAX_THREADS = 1024
_MAX_SURROGATES = 100000
_MAX_LEVELS = 16
_MAX_SEED = 4294967295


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
    ``Nyq_err.dat``: ``skipped_time``, ``skipped_by`` ("nyquist" or "gap")
    and ``skipped_max_gap``. Every array is float32 but ``skipped_by``
    (strings); ``period`` is the float32 period that was followed.
    """

    __slots__ = ("period", "time", "amplitude", "phase", "signal", "harmonic", "max_gap",
                 "limit", "skipped_time", "skipped_by", "skipped_max_gap")

    def __init__(self, d: dict):
        self.period = np.float32(d["period"])
        for name in ("time", "amplitude", "phase", "signal", "harmonic", "max_gap",
                     "skipped_time", "skipped_max_gap"):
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
    and ``skipped_by`` ("none", "nyquist" or "gap"; as small integers in
    ``skip_codes``: 0, 1, 2). The columns are views of one record per row,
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
    them. The engine works in double; these are its values rounded once
    to float32, exactly the numbers of the program's tables. Without
    surrogates they are None (``surrogates`` is 0).
    """

    __slots__ = ("period", "time", "amplitude", "phase", "signal", "fitted", "harmonic",
                 "max_gap", "skip_codes", "periods", "windows", "surrogates", "seed", "levels",
                 "p_value", "threshold", "above_global", "global_threshold", "tau",
                 "tau_estimated", "level_names")

    #: The table's columns before any significance, in its order.
    columns = ("period", "time", "amplitude", "phase", "signal", "fitted", "harmonic",
               "max_gap", "skipped_by")

    def __init__(self, d: dict, periods: np.ndarray, surrogates: int = 0, seed: int = 1,
                 levels: tuple = ()):
        rows = d["rows"]
        for name in ("time", "amplitude", "phase", "signal", "harmonic", "max_gap"):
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
        else:
            self.p_value = self.threshold = self.above_global = None
            self.global_threshold = self.tau = self.tau_estimated = None
            self.level_names = ()

    @property
    def significance_columns(self) -> tuple:
        """The table's columns after ``columns`` when surrogates were asked
        for, named as ``tolmarin-scan`` names them: p_value, threshold and
        above_global for one level, threshold_L and above_global_L for each
        level L of several (``level_names``: L as the table writes it)."""
        if not self.surrogates:
            return ()
        if len(self.level_names) == 1:
            return ("p_value", "threshold", "above_global")
        return (("p_value",) + tuple(f"threshold_{n}" for n in self.level_names)
                + tuple(f"above_global_{n}" for n in self.level_names))

    @property
    def skipped_by(self) -> np.ndarray:
        """The test that skipped each window, "none" for a fitted one (made
        from ``skip_codes``, 0 none, 1 nyquist, 2 gap, when asked for)."""
        return _SKIPS[self.skip_codes]

    def __len__(self) -> int:
        return len(self.time)

    def __repr__(self) -> str:
        sig = (f", surrogates={self.surrogates}, tau={self.tau!r}" if self.surrogates else "")
        return (f"ScanResult(periods={len(self.periods)}, rows={len(self.time)}, "
                f"fitted={int(np.count_nonzero(self.fitted))}{sig})")

    def to_frame(self):
        """The table as a pandas DataFrame: the columns of ``tolmarin-scan``'s
        ``NAME.tsv`` in its order (``columns``, then ``significance_columns``),
        float32 numbers, ``fitted`` and the above_global columns as bool and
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
        return pd.DataFrame(cols, columns=list(self.columns + self.significance_columns))


def _warn(text: str) -> None:
    """A TolmarinWarning pointed at the caller's line: the first frame
    outside this package."""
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


def _checked_series(t: Any, x: Any) -> Series:
    """The series as the sweep takes it: float32, pairs with a missing time
    or value dropped, equal times merged, at least three points, times
    strictly increasing."""
    t = _as_floats(t, "t")
    x = _as_floats(x, "x")
    if len(t) != len(x):
        raise ValueError(f"t and x differ in length: {len(t)} and {len(x)}")
    bad = ~(np.isfinite(t) & np.isfinite(x))
    if bad.any():
        n = int(np.count_nonzero(bad))
        first = int(np.flatnonzero(bad)[0])
        _warn(f"{n} pair{'s' if n != 1 else ''} with a missing (not finite) time or value "
              f"dropped, the first at index {first}")
        keep = ~bad
        t = np.ascontiguousarray(t[keep])
        x = np.ascontiguousarray(x[keep])
    d = _tolmarin.check_axis(t, x)
    _axis_findings(d)
    t, x = d["t"], d["x"]
    if len(t) < 3:
        raise ValueError(f"the series has {len(t)} point{'s' if len(t) != 1 else ''}: "
                         "a sweep needs at least three")
    return Series(t, x)


def _axis_findings(d: dict) -> None:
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
              f"point (values averaged), the first at t = {float(merged[0])!r}")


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
    warning; so is every other finding of the reader. A series whose times
    drop somewhere raises ``ValueError``; a file that cannot be read,
    ``OSError``.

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
        with open(path_or_text, "rb") as f:
            text = f.read()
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
          max_gap: float = math.inf) -> SweepResult:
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
    Nyquist test skips, as in ``tolmarin``).

    Returns a ``SweepResult``: the result file's rows (``time``,
    ``amplitude``, ``phase``, ``signal``) bit for bit, and the skipped
    windows' times. The interpreter's lock is released while it runs.
    """
    s = _checked_series(t, x)
    d = _tolmarin.sweep(s.t, s.x, _positive(period, "period"), _positive(wfac, "wfac"),
                        _taper_code(taper), bool(unwrap), _fit_code(fit), _max_gap(max_gap))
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
    return _tolmarin.grid(lo, hi, int(count), spacing == "linear")


def scan(t: Any, x: Any, periods: Any, wfac: float = 3, taper: Union[str, int] = "hann",
         unwrap: bool = True, *, fit: str = "tolmarin", max_gap: float = 1.0,
         threads: Optional[int] = None, progress: Optional[Callable[[float], Any]] = None,
         as_frame: bool = False, surrogates: int = 0, seed: Optional[int] = None,
         tau: Optional[float] = None, levels: Union[float, Sequence[float]] = 0.95):
    """Sweeps every period of a grid: ``tolmarin-scan``'s table.

    ``t``, ``x`` as for ``sweep`` (converted once to float32; missing pairs
    dropped and equal times merged with a warning). ``periods``: a grid from
    ``period_grid``, or any list of periods (sorted, each once, as
    ``--periods 11,22,41``). ``wfac``, ``taper``, ``unwrap``, ``fit`` and
    ``max_gap`` as for ``sweep``, but ``max_gap`` is 1 period by default, as
    in ``tolmarin-scan``; every period P gives exactly the windows of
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
    and each once (default 0.95). With surrogates the progress' first half
    is theirs. The results equal the program's for the same seed, on any
    number of threads; see ``ScanResult`` for the arrays.

    Returns a ``ScanResult`` (columns as arrays), or with ``as_frame=True``
    a pandas DataFrame with the columns and values of ``NAME.tsv``.
    """
    s = _checked_series(t, x)
    grid = period_grid(periods)
    if threads is None:
        n = 0
    elif isinstance(threads, (int, np.integer)) and not isinstance(threads, bool) \
            and 1 <= int(threads) <= _MAX_THREADS:
        n = int(threads)
    else:
        raise ValueError(f"threads must be 1 to {_MAX_THREADS} or None, not {threads!r}")
    k = _whole(surrogates, "surrogates", 0, _MAX_SURROGATES)
    used_seed = 1 if seed is None else _whole(seed, "seed", 0, _MAX_SEED)
    persistence = _tau(tau)
    lv = _levels(levels)
    d = _tolmarin.scan(s.t, s.x, grid, _positive(wfac, "wfac"), _taper_code(taper),
                       bool(unwrap), _fit_code(fit), _max_gap(max_gap), n, progress, k,
                       used_seed, persistence, list(lv))
    r = ScanResult(d, grid, k, used_seed, lv)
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
          levels: Union[float, Sequence[float]] = 0.95):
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

    ``surrogates``: test each cell against this many pairs of red-noise
    surrogates, each series its own AR(1) on its own times (``tau_a``,
    ``tau_b``: their persistence times, None: estimated); ``seed`` and
    ``levels`` as for ``scan``. The interpreter's lock is released while it
    runs; Ctrl-C stops it. Series that do not overlap, or whose overlap is
    shorter than one window at every period, give no cell and a
    ``TolmarinWarning``.

    Returns a ``CrossResult``, or with ``as_frame=True`` a pandas DataFrame
    with the columns and values of ``NAME.tsv``.
    """
    a = _checked_series(ta, xa)
    b = _checked_series(tb, xb)
    grid = period_grid(periods)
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
                        list(lv))
    r = CrossResult(d, k, lv)
    if not r.overlap:
        _warn(f"the two series do not overlap in time (A: {float(a.t[0])!r} to "
              f"{float(a.t[-1])!r}, B: {float(b.t[0])!r} to {float(b.t[-1])!r}): no cell")
    elif len(r) == 0:
        _warn(f"the overlap of the two series ({r.overlap_start!r} to {r.overlap_end!r}) is "
              "shorter than one window (wfac times the period) at every period: no cell")
    return r.to_frame() if as_frame else r
