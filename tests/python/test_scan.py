"""tolmarin.scan and tolmarin.period_grid: tolmarin-scan's table and grid,
bit for bit, on any number of threads."""

import math
import signal
import threading
import warnings
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest

import tolmarin
from conftest import EXAMPLES, bits, f32, read_table, run, sparse_series, write_series

COLUMNS = ["period", "time", "amplitude", "phase", "signal", "fitted", "harmonic", "max_gap",
           "skipped_by"]


def program_table(exe, workdir, series, args):
    p = run([exe, series, *args, "-o", "map"], workdir)
    assert p.returncode in (0, 2), p.stderr
    return read_table(workdir / "map.tsv")


def assert_same_table(r, names, cols):
    # The table's columns are the record's, in its order.
    assert list(r.table_columns) == names
    assert len(r) == len(cols["period"])
    for name in names:
        mine = getattr(r, name)
        if name == "fitted":
            assert mine.astype(int).tolist() == [int(v) for v in cols[name]]
        elif name == "skipped_by":
            assert mine.tolist() == cols[name]
        else:
            assert bits(mine).tolist() == bits([f32(v) for v in cols[name]]).tolist(), name


# Series and options: the bundled records with their defaults, and the
# sparse series (Nyquist skips) with every other choice of the scan.
CASES = [
    # series, tolmarin-scan's options, the same for scan()
    ("sunspots_yearly.txt", ["--periods", "5:60", "--count", "24"],
     dict(grid=(5, 60, 24))),
    ("proxy_record.txt", ["--periods", "20:120", "--count", "9", "--linear"],
     dict(grid=(20, 120, 9, "linear"))),
    ("sparse.txt", ["--periods", "4:40", "--count", "30", "--taper", "three-term", "--wfac",
                    "2.5", "--no-unwrap"],
     dict(grid=(4, 40, 30), taper="three-term", wfac=2.5, unwrap=False)),
    ("sparse.txt", ["--periods", "41,7.5,11,11.0,22", "--taper", "rect"],
     dict(grid=([41, 7.5, 11, 11.0, 22],), taper=0)),
    ("sparse.txt", ["--periods", "3:300", "--count", "7", "--taper", "1", "--wfac", "1.25"],
     dict(grid=(3, 300, 7), taper="parabolic", wfac=1.25)),
    ("sparse.txt", ["--periods", "4:40", "--count", "12", "--fit", "weighted", "--max-gap",
                    "0.4"],
     dict(grid=(4, 40, 12), fit="weighted", max_gap=0.4)),
    ("sunspots_yearly.txt", ["--periods", "5:60", "--count", "8", "--max-gap", "inf"],
     dict(grid=(5, 60, 8), max_gap=float("inf"))),
]


def grid_of(args):
    if len(args) == 1:
        return tolmarin.period_grid(args[0])
    if len(args) == 4:
        return tolmarin.period_grid(*args[:3], spacing=args[3])
    return tolmarin.period_grid(*args)


def load(workdir, series):
    if series == "sparse.txt":
        t, x = sparse_series()
        write_series(workdir / series, t, x)
        return t, x
    (workdir / series).write_bytes((EXAMPLES / series).read_bytes())
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", tolmarin.TolmarinWarning)
        return tolmarin.read_series(workdir / series)


@pytest.mark.parametrize("series,args,call", CASES)
def test_scan_gives_the_program_table(scan_exe, workdir, series, args, call):
    t, x = load(workdir, series)
    names, cols = program_table(scan_exe, workdir, series, args)
    call = dict(call)
    grid = grid_of(call.pop("grid"))
    r = tolmarin.scan(t, x, grid, **call)
    assert_same_table(r, names, cols)
    # The grid is the program's, period for period (a period without a
    # window has no row).
    assert bits(r.periods[r.windows > 0]).tolist() == bits(sorted({f32(p) for p in cols["period"]})).tolist()
    assert r.windows.sum() == len(r)
    if series == "sparse.txt" and grid[0] < 16:
        assert not r.fitted.all()


def test_the_frame_is_the_table_as_pandas_reads_it(scan_exe, workdir):
    pd = pytest.importorskip("pandas")
    t, x = load(workdir, "sparse.txt")
    program_table(scan_exe, workdir, "sparse.txt", ["--periods", "5:20", "--count", "6"])
    frame = tolmarin.scan(t, x, tolmarin.period_grid(5, 20, 6), as_frame=True)
    table = pd.read_csv(workdir / "map.tsv", sep="\t")
    assert list(frame.columns) == COLUMNS + ["conditioning"]
    assert list(table.columns) == list(frame.columns[:len(table.columns)])
    for name in table.columns:
        if name == "fitted":
            assert (table[name] == frame[name].astype(int)).all()
        elif name == "skipped_by":
            assert (table[name] == frame[name].astype(str)).all()
        else:
            # pandas reads doubles; each is the float32's shortest form.
            mine = frame[name].to_numpy()
            assert mine.dtype == np.float32
            assert bits(table[name].to_numpy(np.float64).astype(np.float32)).tolist() \
                == bits(mine).tolist()


def test_each_period_is_the_sweep_of_that_period():
    t, x = sparse_series()
    grid = tolmarin.period_grid(6, 25, 5)
    r = tolmarin.scan(t, x, grid, wfac=2.0, taper="triangle")
    end = np.cumsum(r.windows)
    for p, k0, k1 in zip(grid, end - r.windows, end):
        # The scan's gap test is on by default, as in tolmarin-scan.
        one = tolmarin.sweep(t, x, p, 2.0, "triangle", max_gap=1.0)
        fitted = r.fitted[k0:k1]
        assert (r.period[k0:k1] == p).all()
        for name in ("time", "amplitude", "phase", "signal"):
            assert bits(getattr(r, name)[k0:k1][fitted]).tolist() \
                == bits(getattr(one, name)).tolist()
        assert bits(r.time[k0:k1][~fitted]).tolist() == bits(one.skipped_time).tolist()
        assert np.isnan(r.amplitude[k0:k1][~fitted]).all()


def test_the_result_does_not_depend_on_the_threads():
    t, x = sparse_series()
    grid = tolmarin.period_grid(3, 80, 40)
    ref = tolmarin.scan(t, x, grid, threads=1)
    for n in (2, 7, None):
        r = tolmarin.scan(t, x, grid, threads=n)
        for name in COLUMNS:
            a, b = getattr(r, name), getattr(ref, name)
            same = (bits(a) == bits(b)) if a.dtype == np.float32 else (a == b)
            assert same.all(), (n, name)


def test_scans_run_side_by_side_in_python_threads():
    # The lock is released while a scan runs: scans started from several
    # Python threads at once all finish, each with the sequential result.
    t, x = sparse_series()
    grids = [tolmarin.period_grid(3 + k, 60, 12) for k in range(4)]
    ref = [tolmarin.scan(t, x, g, threads=1).amplitude for g in grids]
    with ThreadPoolExecutor(4) as pool:
        got = list(pool.map(lambda g: tolmarin.scan(t, x, g, threads=2).amplitude, grids))
    assert [bits(a).tolist() for a in got] == [bits(a).tolist() for a in ref]


def test_progress_is_reported_in_order_and_can_stop_the_scan():
    t, x = sparse_series()
    grid = tolmarin.period_grid(3, 80, 20)
    seen = []
    tolmarin.scan(t, x, grid, progress=seen.append)
    assert len(seen) == len(grid)
    assert seen == sorted(seen) and seen[-1] == pytest.approx(1.0)

    class Stop(Exception):
        pass

    def stop(done):
        if done > 0.3:
            raise Stop("enough")

    with pytest.raises(Stop, match="enough"):
        tolmarin.scan(t, x, grid, progress=stop)


def test_period_grids_are_the_program_grids(scan_exe, workdir):
    t, x = sparse_series()
    write_series(workdir / "s.txt", t, x)
    grids = [
        # --periods and the rest, period_grid's arguments
        (["1:300", "--count", "97"], dict(start=1, stop=300, count=97)),
        (["0.3:7", "--count", "50", "--linear"], dict(start=0.3, stop=7, count=50,
                                                       spacing="linear")),
        # Neighbours that round to the same float32 are kept once.
        (["10:10.00001", "--count", "40"], dict(start=10, stop=10.00001, count=40)),
        (["12"], dict(start=[12])),
        (["12:12", "--count", "1"], dict(start=12, stop=12, count=1)),
        (["9,3,27,3.0000001"], dict(start=[9, 3, 27, 3.0000001])),
    ]
    # Every period of these grids has windows, so each is in the table.
    for args, call in grids:
        p = run([scan_exe, "s.txt", "--periods", *args, "--wfac", "0.25", "-o", "g"], workdir)
        assert p.returncode in (0, 2), p.stderr
        _, cols = read_table(workdir / "g.tsv")
        want = sorted({f32(v) for v in cols["period"]})
        got = tolmarin.period_grid(**call)
        assert got.dtype == np.float32
        assert bits(got).tolist() == bits(want).tolist(), args


BAD = [
    # what, scan's arguments, the message's words
    ("threads zero", dict(threads=0), "threads must be 1 to 1024"),
    ("threads many", dict(threads=2000), "threads must be 1 to 1024"),
    ("threads float", dict(threads=2.0), "threads must be"),
    ("no periods", dict(periods=[]), "empty"),
    ("negative period", dict(periods=[5, -1]), "positive finite"),
    ("NaN period", dict(periods=[5, math.nan]), "positive finite"),
    ("grid of grids", dict(periods=[[5, 6]]), "one-dimensional"),
    ("wfac", dict(wfac=-3), "wfac must be a positive"),
    ("taper", dict(taper="hamming"), "unknown taper"),
    ("lengths", dict(x=[1.0, 2.0, 3.0]), "differ in length"),
]


@pytest.mark.parametrize("what,args,words", BAD, ids=[b[0] for b in BAD])
def test_bad_scans_are_value_errors(what, args, words):
    t, x = sparse_series()
    call = dict(t=t, x=x, periods=[11.0])
    call.update(args)
    with pytest.raises(ValueError, match=words):
        tolmarin.scan(**call)


@pytest.mark.parametrize("args,words", [
    ((0, 10), "min must be a positive"),
    ((5, math.inf), "max must be a positive"),
    ((60, 5), ""),
    ((5, 60, 0), "count must be 1 to 100000"),
    ((5, 60, 100001), "count must be 1 to 100000"),
    ((5, 60, 2.5), "count must be a whole number"),
    ((5,), "min and max, or a list"),
])
def test_bad_grids_are_value_errors(args, words):
    with pytest.raises(ValueError, match=words):
        tolmarin.period_grid(*args)
    with pytest.raises(ValueError, match="spacing"):
        tolmarin.period_grid(5, 60, spacing="geometric")


def test_ctrl_c_stops_the_scan():
    # The progress callback runs on a worker; the interrupt is raised where
    # Python answers signals. The callback waits until the handler has run,
    # so the scan is still going when it is interrupted.
    t, x = sparse_series()
    grid = tolmarin.period_grid(3, 80, 300)
    handled = threading.Event()
    calls = []

    def handler(signum, frame):
        handled.set()
        raise KeyboardInterrupt

    def progress(done):
        calls.append(done)
        if len(calls) == 3:
            signal.raise_signal(signal.SIGINT)
            assert handled.wait(60)

    old = signal.signal(signal.SIGINT, handler)
    try:
        with pytest.raises(KeyboardInterrupt):
            tolmarin.scan(t, x, grid, threads=2, progress=progress)
    finally:
        signal.signal(signal.SIGINT, old)
    assert handled.is_set()
    assert len(calls) < len(grid)
