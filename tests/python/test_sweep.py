"""tolmarin.sweep: tolmarin's rows, bit for bit, and its checks of the input."""

import math
import warnings

import numpy as np
import pytest

import tolmarin
from conftest import (EXAMPLES, bits, copy_example, f32, fortran_e, read_cfg, result_rows, run,
                      sparse_series, write_cfg, write_series)


def run_tolmarin(exe, workdir, cfg):
    """Runs tolmarin on cfg in workdir; its rows' texts, the times of its
    console lines and of Nyq_err.dat."""
    p = run([exe, cfg], workdir)
    assert p.returncode in (0, 2), p.stderr
    settings = read_cfg(workdir / cfg)
    times = [f32(ln.split("=")[1]) for ln in p.stdout.splitlines() if ln.startswith("  Tout =")]
    nyq = workdir / "Nyq_err.dat"
    skipped = [f32(ln.split()[0]) for ln in nyq.read_bytes().decode().split("\r\n") if ln] \
        if nyq.exists() else []
    return result_rows(workdir / settings["fnout"]), times, skipped


def assert_same_as_program(r, rows, times, skipped):
    assert len(r) == len(rows)
    assert bits(r.time).tolist() == bits(times).tolist()
    assert bits(r.skipped_time).tolist() == bits(skipped).tolist()
    mine = [[fortran_e(v) for v in row]
            for row in zip(r.time, r.amplitude, r.phase, r.signal)]
    assert mine == rows


@pytest.mark.parametrize("cfg", sorted(p.name for p in EXAMPLES.glob("*.cfg")))
def test_bundled_examples_give_the_result_file(tolmarin_exe, workdir, cfg):
    settings = read_cfg(EXAMPLES / cfg)
    copy_example(cfg, workdir)
    copy_example(settings["fnin"], workdir)
    rows, times, skipped = run_tolmarin(tolmarin_exe, workdir, cfg)
    with warnings.catch_warnings():
        # The proxy record samples one age twice: the merge is a warning.
        warnings.simplefilter("ignore", tolmarin.TolmarinWarning)
        s = tolmarin.read_series(EXAMPLES / settings["fnin"])
    r = tolmarin.sweep(s.t, s.x, settings["filtper"], settings["wfac"], settings["iwin"],
                       settings["unwrap"])
    # The worked example of docs/cycle.md has ten rows, the others hundreds.
    assert len(r) >= 10
    assert_same_as_program(r, rows, times, skipped)


# Settings that reach every taper, both unwrappings, short and long windows,
# and a period whose windows in the sparse stretch are skipped.
SETTINGS = [
    # period, wfac, taper, unwrap
    (11.0, 3.0, 0, True),
    (11.0, 3.0, 1, False),
    (9.5, 2.0, 2, True),
    (13.25, 4.5, 3, True),
    (7.0, 1.5, 4, False),
    (30.0, 3.0, 2, False),
]


@pytest.mark.parametrize("period,wfac,taper,unwrap", SETTINGS)
def test_settings_give_the_program_rows(tolmarin_exe, workdir, period, wfac, taper, unwrap):
    t, x = sparse_series()
    write_series(workdir / "sparse.txt", t, x)
    write_cfg(workdir / "run.cfg", "sparse.txt", "out.plt", period, wfac, taper, unwrap)
    rows, times, skipped = run_tolmarin(tolmarin_exe, workdir, "run.cfg")
    r = tolmarin.sweep(t, x, period, wfac, taper, unwrap)
    assert_same_as_program(r, rows, times, skipped)
    if period < 16:
        assert len(r.skipped_time) > 0
        assert set(r.skipped_by) == {"nyquist"}


def test_taper_names_are_the_numbers():
    t, x = sparse_series()
    for name, code in tolmarin.TAPERS.items():
        a = tolmarin.sweep(t, x, 12.0, taper=name)
        b = tolmarin.sweep(t, x, 12.0, taper=code)
        assert bits(a.amplitude).tolist() == bits(b.amplitude).tolist()
    # The tapers differ, so the names did pick different ones.
    amps = {tuple(bits(tolmarin.sweep(t, x, 12.0, taper=c).amplitude)) for c in range(5)}
    assert len(amps) == 5


def test_inputs_are_converted_once_to_float32():
    t, x = sparse_series()
    ref = tolmarin.sweep(t, x, 11.0)
    # float64 values that round to the same float32 values, a list, and a
    # non-contiguous view give the same rows.
    t64 = t.astype(np.float64) * (1 + 1e-12)
    wide = np.empty((len(x), 2), np.float32)
    wide[:, 0] = x
    for tt, xx in [(t64, x.astype(np.float64)), (list(t), list(map(float, x))), (t, wide[:, 0])]:
        r = tolmarin.sweep(tt, xx, 11.0)
        assert r.time.dtype == np.float32 and r.amplitude.dtype == np.float32
        for col in ("time", "amplitude", "phase", "signal"):
            assert bits(getattr(r, col)).tolist() == bits(getattr(ref, col)).tolist()
    # The period is rounded to float32 as filtper is.
    near = float(np.float32(11.0)) + 1e-9
    assert bits(tolmarin.sweep(t, x, near).phase).tolist() == bits(ref.phase).tolist()


def test_missing_values_are_dropped_with_a_warning():
    t, x = sparse_series()
    tm, xm = t.copy(), x.copy()
    xm[[5, 50]] = np.nan
    tm[70] = np.nan
    xm[90] = np.inf
    with pytest.warns(tolmarin.TolmarinWarning, match=r"4 pairs .* dropped, the first at index 5"):
        r = tolmarin.sweep(tm, xm, 11.0)
    keep = np.ones(len(t), bool)
    keep[[5, 50, 70, 90]] = False
    ref = tolmarin.sweep(t[keep], x[keep], 11.0)
    assert bits(r.amplitude).tolist() == bits(ref.amplitude).tolist()
    assert bits(r.time).tolist() == bits(ref.time).tolist()


def test_equal_times_are_merged_as_the_reader_merges_them(tmp_path):
    t, x = sparse_series()
    t = np.insert(t, [10, 10, 200], [t[10], t[10], t[199]])
    x = np.insert(x, [10, 10, 200], [np.float32(4.25), np.float32(-1.5), np.float32(7.0)])
    write_series(tmp_path / "dup.txt", t, x)
    with pytest.warns(tolmarin.TolmarinWarning, match="merged 2 runs of equal times"):
        r = tolmarin.sweep(t, x, 11.0)
    with pytest.warns(tolmarin.TolmarinWarning, match="merged 2 runs"):
        s = tolmarin.read_series(tmp_path / "dup.txt")
    ref = tolmarin.sweep(s.t, s.x, 11.0)
    assert bits(r.amplitude).tolist() == bits(ref.amplitude).tolist()
    assert np.all(np.diff(s.t) > 0)


BAD = [
    # what, arguments, the message's words
    ("lengths differ", dict(t=[1, 2, 3, 4], x=[1, 2, 3]), "differ in length"),
    ("two points", dict(t=[1, 2], x=[1, 2]), "at least three"),
    ("two points left", dict(t=[1, 2, np.nan], x=[1, 2, 3]), "at least three"),
    ("times drop", dict(t=[1, 2, 5, 3, 6, 7], x=[0, 1, 0, 1, 0, 1]), r"drop after t = 5\.0"),
    ("a table", dict(t=np.ones((3, 3)), x=np.ones((3, 3))), "one-dimensional"),
    ("words", dict(t=["a", "b", "c"], x=[1, 2, 3]), "real numbers"),
    ("complex", dict(t=[1, 2, 3], x=[1j, 2, 3]), "real numbers"),
    ("ragged", dict(t=[[1, 2], [3]], x=[1, 2]), "array of numbers|one-dimensional"),
    ("period zero", dict(period=0), "period must be a positive"),
    ("period negative", dict(period=-11), "period must be a positive"),
    ("period NaN", dict(period=math.nan), "period must be a positive"),
    ("period beyond float32", dict(period=1e39), "period must be a positive"),
    ("period text", dict(period="eleven"), "period must be a number"),
    ("wfac zero", dict(wfac=0), "wfac must be a positive"),
    ("taper name", dict(taper="gauss"), "unknown taper 'gauss'"),
    ("taper number", dict(taper=5), "unknown taper 5"),
    ("taper bool", dict(taper=True), "unknown taper True"),
    ("fit", dict(fit="robust"), "unknown fit 'robust'"),
    ("gap negative", dict(max_gap=-1), "max_gap must be zero or more"),
    ("gap NaN", dict(max_gap=math.nan), "max_gap must be zero or more"),
]


@pytest.mark.parametrize("what,args,words", BAD, ids=[b[0] for b in BAD])
def test_bad_input_is_a_value_error(what, args, words):
    t, x = sparse_series()
    call = dict(t=t, x=x, period=11.0)
    call.update(args)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", tolmarin.TolmarinWarning)
        with pytest.raises(ValueError, match=words):
            tolmarin.sweep(**call)


def test_a_series_with_no_window_gives_no_rows():
    r = tolmarin.sweep([0, 1, 2, 3], [1, 0, 1, 0], 10.0)
    assert len(r) == 0 and len(r.skipped_time) == 0
    assert r.time.dtype == np.float32


def test_the_result_is_shown_and_documented():
    t, x = sparse_series()
    r = tolmarin.sweep(t, x, 11.0)
    assert repr(r).startswith("SweepResult(period=11.0, fitted=")
    for f in (tolmarin.sweep, tolmarin.scan, tolmarin.read_series, tolmarin.period_grid):
        assert "float32" in f.__doc__


def test_nothing_is_printed(capfd):
    t, x = sparse_series()
    x[3] = np.nan
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", tolmarin.TolmarinWarning)
        tolmarin.sweep(t, x, 11.0)
        tolmarin.sweep(t, x, 1e6)
    out, err = capfd.readouterr()
    assert (out, err) == ("", "")


def test_the_library_errors_are_value_errors():
    # Settings the package would refuse first, given to the compiled call.
    from tolmarin import _tolmarin

    t, x = (np.ascontiguousarray(a) for a in sparse_series())
    with pytest.raises(ValueError, match="wfac"):
        _tolmarin.sweep(t, x, 11.0, -1.0, 2, True, 0, math.inf)
    with pytest.raises(ValueError, match="differ in length"):
        _tolmarin.sweep(t, x[:-1], 11.0, 3.0, 2, True, 0, math.inf)
    with pytest.raises(TypeError):
        _tolmarin.sweep(t.astype(np.float64), x, 11.0, 3.0, 2, True, 0, math.inf)


def test_rows_beyond_the_argument_limit_are_marked(tolmarin_exe, workdir):
    # Times near 10^6 with a period of 7: omega t passes 823,000 radians
    # from t = 916,900 on, where the rows hold NaN and tolmarin warns.
    t = np.arange(916500, 917300, 1.0, dtype=np.float32)
    x = np.sin(t * 0.9).astype(np.float32)
    write_series(workdir / "far.txt", t, x)
    write_cfg(workdir / "run.cfg", "far.txt", "out.plt", 7.0, 3.0, 2, True)
    rows, times, skipped = run_tolmarin(tolmarin_exe, workdir, "run.cfg")
    r = tolmarin.sweep(t, x, 7.0)
    assert_same_as_program(r, rows, times, skipped)
    assert r.limit.any() and not r.limit.all()
    assert np.isnan(r.signal[r.limit]).all()


def test_rows_the_sampling_cannot_settle_are_warned_of(tolmarin_exe, workdir):
    # Yearly values at period 2: every window's points fall on two phases
    # of the cycle. sweep keeps the rows, as tolmarin does, and warns in its
    # words; min_conditioning skips them; the scan skips them by default.
    t = np.arange(1821, 1881, dtype=np.float32)
    x = (100 + (np.arange(60) * 37) % 61).astype(np.float32)
    write_series(workdir / "y.txt", t, x)
    write_cfg(workdir / "run.cfg", "y.txt", "out.plt", 2.0, 3.0, 2, True)
    p = run([tolmarin_exe, "run.cfg"], workdir)
    assert p.returncode == 2
    rows, times, skipped = run_tolmarin(tolmarin_exe, workdir, "run.cfg")
    with pytest.warns(tolmarin.TolmarinWarning) as caught:
        r = tolmarin.sweep(t, x, 2.0)
    assert_same_as_program(r, rows, times, skipped)
    assert len(caught) == 1
    assert p.stderr == "tolmarin: warning: out.plt: " + str(caught[0].message) + "\n"
    assert caught[0].filename == __file__
    assert (r.conditioning < 1e-6).all() and len(r) > 40
    with pytest.warns(tolmarin.TolmarinWarning,
                      match=r"holds no row: every window was skipped, 0 by the local Nyquist"
                            r" test, 0 by the gap test \(max_gap\) and \d+ by the conditioning"
                            r" test \(min_conditioning\)"):
        cut = tolmarin.sweep(t, x, 2.0, min_conditioning=0.05)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        fine = tolmarin.sweep(t, x, 2.5)
    assert len(cut) == 0 and set(cut.skipped_by) == {"conditioning"}
    assert bits(cut.skipped_conditioning).tolist() == bits(r.conditioning).tolist()
    assert len(fine) > 40 and (fine.conditioning > 0.05).all()
    m = tolmarin.scan(t, x, [2.0, 2.5], max_gap=math.inf)
    assert set(m.skipped_by[m.period == np.float32(2.0)]) == {"conditioning"}
    assert m.fitted[m.period == np.float32(2.5)].all()
    kept = tolmarin.scan(t, x, [2.0], max_gap=math.inf, min_conditioning=0)
    assert bits(kept.amplitude).tolist() == bits(r.amplitude).tolist()
    for bad in (-0.1, 1.5, "low", float("nan")):
        with pytest.raises(ValueError, match="min_conditioning"):
            tolmarin.sweep(t, x, 2.0, min_conditioning=bad)
        with pytest.raises(ValueError, match="min_conditioning"):
            tolmarin.scan(t, x, [2.0], min_conditioning=bad)
