"""Python says what the programs say: for a table of inputs, the warnings of
tolmarin-scan and of tolmarin against the TolmarinWarnings of scan and
sweep on the same series (the program's name and "warning: " gone, the
record's name where the program puts its file's, options named as
keywords); and times of any size with an origin."""

import warnings

import numpy as np
import pytest

import tolmarin
from conftest import as_keywords, run, write_cfg, write_series


def caught(call):
    with warnings.catch_warnings(record=True) as w:
        warnings.simplefilter("always")
        result = call()
    assert all(issubclass(x.category, tolmarin.TolmarinWarning) for x in w)
    return result, [str(x.message) for x in w]


def program_warnings(stderr, prog, name):
    out = []
    for line in stderr.splitlines():
        head = f"{prog}: warning: "
        if not line.startswith(head):
            continue
        w = line[len(head):]
        # The programs name the record where it matters; Python always.
        if not w.startswith(name):
            w = f"{name}: {w}"
        out.append(as_keywords(w))
    return out


def jd(n=401):
    return 2459000.0 + 0.01 * np.arange(n)


def gappy():
    t = np.concatenate([np.arange(0, 100.0), np.arange(160, 260.0)])
    return t, np.sin(2 * np.pi * t / 11)


def short300():
    t = np.arange(300.0)
    return t, np.sin(2 * np.pi * t / 11)


def write_exact(path, t, x):
    """A series file whose times read back as these doubles."""
    with open(path, "w") as f:
        for a, b in zip(t, x):
            f.write(f"{float(a)!r} {float(np.float32(b))!r}\n")


# name, series, the scan's periods, more options of the program and the
# same as keywords.
SCANS = [
    ("beyond", short300, [500, 1000], [], {}),
    ("partly_beyond", short300, [11, 200, 400], [], {}),
    ("gaps", gappy, [5, 11, 40], [], {}),
    ("gaps_wide_limit", gappy, [5, 40], ["--max-gap", "100"], {"max_gap": 100.0}),
    ("julian", lambda: (jd(), np.sin(jd())), [0.3, 0.5], [], {}),
    ("julian_origin", lambda: (jd(), np.sin(jd())), [0.3, 0.5], ["--origin", "2459000"],
     {"origin": 2459000.0}),
    ("julian_far_origin", lambda: (jd(), np.sin(jd())), [0.3], ["--origin=-2459000"],
     {"origin": -2459000.0}),
    ("near_limit", lambda: (1e6 + np.arange(400.0), np.sin(np.arange(400.0))), [3.0], [], {}),
]


@pytest.mark.parametrize("case", SCANS, ids=[c[0] for c in SCANS])
def test_scan_warns_as_the_program_does(scan_exe, workdir, case):
    name, make, periods, opts, kw = case
    t, x = make()
    write_exact(workdir / f"{name}.txt", t, x)
    p = run([scan_exe, f"{name}.txt", "--periods", ",".join(map(repr, map(float, periods)))]
            + opts, workdir)
    assert p.returncode in (0, 2), p.stderr
    want = program_warnings(p.stderr, "tolmarin-scan", f"{name}.txt")
    _, got = caught(lambda: tolmarin.scan(t, x, periods, name=f"{name}.txt", **kw))
    # Python's own words for what is no warning of the program's.
    got = [w for w in got if not w.startswith(f"{name}.txt: merged ")]
    assert got == want
    assert (p.returncode == 2) == bool(want)


SWEEPS = [
    ("beyond", short300, 500.0),
    ("nyquist", lambda: (np.arange(0, 300, 4.0), np.sin(np.arange(0, 300, 4.0))), 5.0),
    ("gaps", gappy, 11.0),
    ("near_limit", lambda: (1e6 + np.arange(400.0), np.sin(np.arange(400.0))), 3.0),
]


@pytest.mark.parametrize("case", SWEEPS, ids=[c[0] for c in SWEEPS])
def test_sweep_warns_as_tolmarin_does(tolmarin_exe, workdir, case):
    name, make, period = case
    t, x = make()
    write_series(workdir / "s.txt", t, x)
    write_cfg(workdir / "run.cfg", "s.txt", "out.plt", period, 3.0, 2, True)
    p = run([tolmarin_exe, "run.cfg"], workdir)
    want = program_warnings(p.stderr, "tolmarin", "out.plt")
    assert want, p.stderr
    _, got = caught(lambda: tolmarin.sweep(np.float32(t), np.float32(x), period,
                                           name="out.plt"))
    assert got == want


def test_without_a_name_the_warnings_name_no_record():
    t, x = short300()
    _, got = caught(lambda: tolmarin.sweep(t, x, 500.0))
    assert got == ["the sweep holds no row: no window closes before the last point: the "
                   "window width 1500 is not less than the span 298 from the first time to "
                   "the second-last"]
    _, got = caught(lambda: tolmarin.scan(t, x, [500, 1000]))
    assert got == ["no period of the grid has a window: the series (300 points) is too short"
                   " for windows of wfac times the period"]


def test_rows_with_an_origin_are_the_rows_of_the_series_shifted_by_hand():
    t = jd()
    x = np.sin(2 * np.pi * (t - 2459000.0) / 0.5)
    by_hand = (t - 2459000.0).astype(np.float32)
    grid = tolmarin.period_grid(0.2, 1.2, 12)
    (a, w) = caught(lambda: tolmarin.scan(t, x, grid, origin=2459000))
    assert w == []
    b = tolmarin.scan(by_hand, x, grid)
    assert a.time.dtype == np.float64
    np.testing.assert_array_equal(a.time, b.time.astype(np.float64) + 2459000.0)
    for col in ("amplitude", "phase", "signal", "harmonic", "max_gap"):
        np.testing.assert_array_equal(getattr(a, col), getattr(b, col))
    s, w = caught(lambda: tolmarin.sweep(t, x, 0.5, origin=2459000))
    assert w == []
    h = tolmarin.sweep(by_hand, x, 0.5)
    np.testing.assert_array_equal(s.time, h.time.astype(np.float64) + 2459000.0)
    np.testing.assert_array_equal(s.amplitude, h.amplitude)


@pytest.mark.parametrize("origin", ["x", float("nan"), float("inf")])
def test_an_origin_that_is_not_a_finite_number_is_a_value_error(origin):
    with pytest.raises(ValueError, match="origin must be a"):
        tolmarin.scan(jd(), np.sin(jd()), [0.5], origin=origin)
