"""tolmarin.scan with surrogates: the significance columns and per-period
thresholds of tolmarin-scan --surrogates, bit for bit, on any number of
threads, and the settings it refuses."""

import math
import warnings

import numpy as np
import pytest

import tolmarin
from conftest import EXAMPLES, as_keywords, bits, f32, read_table, run, sparse_series, write_series

BASE = ["period", "time", "amplitude", "phase", "signal", "fitted", "harmonic", "max_gap",
        "skipped_by", "conditioning"]


def load(workdir, series):
    if series == "sparse.txt":
        t, x = sparse_series()
        write_series(workdir / series, t, x)
        return t, x
    (workdir / series).write_bytes((EXAMPLES / series).read_bytes())
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", tolmarin.TolmarinWarning)
        return tolmarin.read_series(workdir / series)


def program(exe, workdir, series, args):
    p = run([exe, series, *args, "-o", "map"], workdir)
    assert p.returncode in (0, 2), p.stderr  # 2: a period without a fitted row
    names, cols = read_table(workdir / "map.tsv")
    pnames, pcols = read_table(workdir / "map.periods.tsv")
    return names, cols, pnames, pcols, p.stderr


def column(r, name):
    """A column of the result by the table's name."""
    if name in BASE:
        return getattr(r, name)
    if name == "p_value":
        return r.p_value
    for l, level in enumerate(r.level_names):
        suffix = "" if len(r.level_names) == 1 else "_" + level
        if name == "threshold" + suffix:
            return r.threshold[:, l]
        if name == "above_global" + suffix:
            return r.above_global[:, l]
        if name == "above_map" + suffix:
            return r.above_map[:, l]
    raise AssertionError(f"no column {name}")


def same(mine, texts, name):
    if name in ("fitted",) or name.startswith(("above_global", "above_map")):
        assert mine.astype(int).tolist() == [int(v) for v in texts], name
    elif name == "skipped_by":
        assert mine.tolist() == list(texts), name
    else:
        assert bits(mine).tolist() == bits([f32(v) for v in texts]).tolist(), name


# Series, the program's options, the same for scan(): the default level
# and seed, a list of levels with a given tau on a series with Nyquist
# skips (untested windows), the weighted fit with a level whose rank lies
# beyond the surrogates (an infinite threshold), and a grid with periods
# longer than the series allows.
CASES = [
    ("sunspots_yearly.txt", ["--periods", "5:60", "--count", "5", "--surrogates", "40"],
     dict(grid=(5, 60, 5), surrogates=40)),
    ("sparse.txt", ["--periods", "4:40", "--count", "7", "--taper", "three-term",
                    "--surrogates", "30", "--seed", "4000000000", "--tau", "4.5",
                    "--level", "0.9,0.5,0.99,0.0001"],
     dict(grid=(4, 40, 7), taper="three-term", surrogates=30, seed=4000000000, tau=4.5,
          levels=[0.9, 0.5, 0.99, 0.0001])),
    ("proxy_record.txt", ["--periods", "20:120", "--count", "4", "--linear", "--fit",
                          "weighted", "--taper", "rect", "--surrogates", "20", "--seed", "0",
                          "--level", "0.99"],
     dict(grid=(20, 120, 4, "linear"), fit="weighted", taper="rect", surrogates=20, seed=0,
          levels=0.99)),
    ("sunspots_yearly.txt", ["--periods", "30,120,400", "--surrogates", "15", "--seed", "9",
                             "--level", "0.8,0.95"],
     dict(grid=([30, 120, 400],), surrogates=15, seed=9, levels=(0.8, 0.95))),
    ("proxy_record.txt", ["--periods", "20:120", "--count", "4", "--surrogates", "25",
                          "--null", "bootstrap"],
     dict(grid=(20, 120, 4), surrogates=25, null="bootstrap")),
    ("proxy_record.txt", ["--periods", "15:150", "--count", "6", "--surrogates", "25",
                          "--detrend", "linear", "--level", "0.9,0.95"],
     dict(grid=(15, 150, 6), surrogates=25, detrend="linear", levels=(0.9, 0.95))),
]


def grid_of(args):
    if len(args) == 1:
        return tolmarin.period_grid(args[0])
    if len(args) == 4:
        return tolmarin.period_grid(*args[:3], spacing=args[3])
    return tolmarin.period_grid(*args)


@pytest.mark.parametrize("series,args,call", CASES)
def test_the_significance_is_the_program_tables(scan_exe, workdir, series, args, call):
    t, x = load(workdir, series)
    names, cols, pnames, pcols, stderr = program(scan_exe, workdir, series, args)
    call = dict(call)
    grid = grid_of(call.pop("grid"))
    # The program's warnings, word for word, as TolmarinWarning: the test's,
    # then those of the periods.
    said = [as_keywords(line[len("tolmarin-scan: warning: "):]) for line in stderr.splitlines()
            if line.startswith("tolmarin-scan: warning: ")]
    for threads in (1, 3, None):
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            r = tolmarin.scan(t, x, grid, threads=threads, **call)
        assert [str(w.message) for w in caught
                if issubclass(w.category, tolmarin.TolmarinWarning)] == said
        assert list(r.table_columns) == names
        assert len(r) == len(cols["period"])
        for name in names:
            same(column(r, name), cols[name], name)
        # The per-period table has a line for each period of the grid.
        assert bits(r.periods).tolist() == bits([f32(p) for p in pcols["period"]]).tolist()
        assert r.windows.tolist() == [int(n) for n in pcols["windows"]]
        gnames = [n for n in pnames if n.startswith("global_threshold")]
        assert len(gnames) == len(r.levels) == r.global_threshold.shape[1]
        for l, n in enumerate(gnames):
            same(r.global_threshold[:, l], pcols[n], n)
        # The map-wide thresholds and the mean's, per period and level.
        for base, mine in (("map_threshold", r.map_threshold),
                           ("mean_threshold", r.mean_threshold)):
            mnames = [n for n in pnames if n.startswith(base)]
            assert len(mnames) == len(r.levels) == mine.shape[1]
            for l, n in enumerate(mnames):
                same(mine[:, l], pcols[n], n)
        want = call.get("detrend", "none")
        assert pcols["detrend"] == [want] * len(grid) and r.detrend == want
        # tau as used: the given one exactly, or the estimate stderr names.
        if "tau" in call:
            assert r.tau == call["tau"] and not r.tau_estimated
        else:
            assert r.tau_estimated and f"tau = {r.tau:.6g} (estimated" in stderr
        assert r.seed == call.get("seed", 1) and r.surrogates == call["surrogates"]
    # The cases reach what they are there for.
    if series == "sparse.txt":
        assert np.isnan(r.p_value[~r.fitted]).all() and not r.fitted.all()
    if "0.99" in args and len(r.levels) == 1:
        assert np.isinf(r.threshold[r.fitted]).all()
    if 0.0001 in r.levels:  # named as the table names it, not as Python writes it
        assert "threshold_1e-04" in names
    if 400 in grid:
        assert r.windows[-1] == 0 and np.isnan(r.global_threshold[-1]).all()
    if "0.99" in args or "15" in args:  # too few surrogates for a level: said once
        assert sum("too few for level" in w for w in said) == 1


def test_the_frame_is_the_table_as_pandas_reads_it(scan_exe, workdir):
    pd = pytest.importorskip("pandas")
    t, x = load(workdir, "sparse.txt")
    program(scan_exe, workdir, "sparse.txt", ["--periods", "5:20", "--count", "4",
                                              "--surrogates", "25", "--level", "0.3,0.95"])
    frame = tolmarin.scan(t, x, tolmarin.period_grid(5, 20, 4), surrogates=25,
                          levels=[0.3, 0.95], as_frame=True)
    table = pd.read_csv(workdir / "map.tsv", sep="\t")
    assert list(frame.columns) == list(table.columns)
    assert list(frame.columns[9:]) == ["p_value", "threshold_0.3", "threshold_0.95",
                                       "above_global_0.3", "above_global_0.95",
                                       "above_map_0.3", "above_map_0.95", "conditioning"]
    # The levels tell the cells apart, so a column of the wrong level shows.
    assert (frame["above_global_0.3"] != frame["above_global_0.95"]).any()
    for name in table.columns[9:]:
        if name.startswith(("above_global", "above_map")):
            assert frame[name].dtype == bool
            assert (table[name] == frame[name].astype(int)).all()
        else:
            mine = frame[name].to_numpy()
            assert mine.dtype == np.float32
            assert bits(table[name].to_numpy(np.float64).astype(np.float32)).tolist() \
                == bits(mine).tolist()


def test_without_surrogates_the_result_is_the_map_alone():
    t, x = sparse_series()
    grid = tolmarin.period_grid(5, 30, 5)
    plain = tolmarin.scan(t, x, grid)
    tested = tolmarin.scan(t, x, grid, surrogates=12, seed=3, levels=0.5)
    assert plain.surrogates == 0 and plain.significance_columns == ()
    for name in ("p_value", "threshold", "above_global", "global_threshold", "tau", "seed",
                 "levels"):
        assert getattr(plain, name) is None, name
    # The surrogates leave the windows as they are.
    for name in [n for n in BASE if n != "skipped_by"]:
        assert bits(getattr(plain, name)).tolist() == bits(getattr(tested, name)).tolist()
    # A different seed gives other surrogates.
    other = tolmarin.scan(t, x, grid, surrogates=12, seed=4, levels=0.5)
    assert bits(tested.threshold).tolist() != bits(other.threshold).tolist()
    # Every p-value is a count over K + 1.
    p = tested.p_value[tested.fitted].astype(np.float64)
    assert np.allclose(p * 13, np.round(p * 13), atol=1e-5) and (p > 0).all() and (p <= 1).all()


def test_progress_runs_through_the_surrogates_then_the_map():
    t, x = sparse_series()
    seen = []
    tolmarin.scan(t, x, tolmarin.period_grid(5, 30, 4), surrogates=10, threads=2,
                  progress=seen.append)
    assert seen == sorted(seen) and seen[-1] == 1.0
    assert any(0 < f <= 0.5 for f in seen) and any(f > 0.5 for f in seen)
    # An exception of progress while the surrogates run stops the scan.
    seen.clear()

    def stop(f):
        seen.append(f)
        if f > 0.1:
            raise KeyError("enough")

    with pytest.raises(KeyError, match="enough"):
        tolmarin.scan(t, x, tolmarin.period_grid(5, 30, 12), surrogates=50, progress=stop)
    assert seen[-1] <= 0.5


BAD = [
    (dict(surrogates=100001), "surrogates"),
    (dict(surrogates=-1), "surrogates"),
    (dict(surrogates=2.0), "surrogates"),
    (dict(surrogates=True), "surrogates"),
    (dict(surrogates=5, seed=-1), "seed"),
    (dict(surrogates=5, seed=2 ** 32), "seed"),
    (dict(surrogates=5, seed=1.5), "seed"),
    (dict(surrogates=5, tau=0), "tau"),
    (dict(surrogates=5, tau=-2.0), "tau"),
    (dict(surrogates=5, tau=math.nan), "tau"),
    (dict(surrogates=5, tau=math.inf), "tau"),
    (dict(surrogates=5, tau="long"), "tau"),
    (dict(surrogates=5, levels=0.0), "level"),
    (dict(surrogates=5, levels=1.0), "level"),
    (dict(surrogates=5, levels=[0.9, 1.5]), "level"),
    (dict(surrogates=5, levels=[0.9, math.nan]), "level"),
    (dict(surrogates=5, levels=[0.9, 0.95, 0.9]), "twice"),
    (dict(surrogates=5, levels=[]), "levels"),
    (dict(surrogates=5, levels=[i / 20 for i in range(1, 18)]), "levels"),
    (dict(surrogates=5, levels="high"), "level"),
    (dict(surrogates=5, null="ranks"), "null"),
    (dict(surrogates=5, null=None), "null"),
    (dict(surrogates=5, detrend="quadratic"), "detrend"),
    (dict(detrend=True), "detrend"),
]


@pytest.mark.parametrize("kwargs,word", BAD)
def test_bad_significance_settings_raise(kwargs, word):
    t, x = sparse_series()
    with pytest.raises(ValueError, match=word):
        tolmarin.scan(t, x, [10.0], **kwargs)


def test_the_limits_themselves_are_taken():
    t = np.arange(40, dtype=np.float32)
    x = np.sin(t).astype(np.float32)
    r = tolmarin.scan(t, x, [8.0], surrogates=1, seed=2 ** 32 - 1,
                      levels=[i / 20 for i in range(1, 17)], tau=1e-3)
    assert r.threshold.shape == (len(r), 16) and len(r.significance_columns) == 49
    assert r.level_names[:2] == ("0.05", "0.1")
