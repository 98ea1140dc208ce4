"""tolmarin.cross against tolmarin-cross's tables, bit for bit, its frame,
swap symmetry, its warnings and argument checks, and Ctrl-C."""

import os
import signal
import subprocess
import sys
import threading
import warnings

import numpy as np
import pytest

import tolmarin
from conftest import bits, f32, run, write_series


def pair(seed=1):
    """Two uneven series sharing a cycle of period 25, B 5 later than A,
    with red noise, on different times."""
    rng = np.random.default_rng(seed)
    ta = np.sort(rng.uniform(0, 600, 500)).astype(np.float32)
    tb = np.sort(rng.uniform(50, 700, 350)).astype(np.float32)
    xa = (np.sin(2 * np.pi * ta / 25) + 0.5 * rng.standard_normal(len(ta))).astype(np.float32)
    xb = (np.sin(2 * np.pi * (tb - 5) / 25) + 0.5 * rng.standard_normal(len(tb))) \
        .astype(np.float32)
    return ta, xa, tb, xb


# Julian dates: a day's hundredths that float32 cannot hold apart.
ORIGIN = 2459000.0


def program_tables(cross_exe, workdir, args):
    """The program's two tables by column, and its warnings as Python gives
    them: without the program's name and "warning: ", each series named
    without its file."""
    ta, xa, tb, xb = pair()
    if "--origin" in args:
        for name, t, x in (("a.txt", ta, xa), ("b.txt", tb, xb)):
            with open(workdir / name, "w") as f:
                for u, v in zip(t, x):
                    f.write(f"{float(u) / 100 + ORIGIN!r} {v}\n")
    else:
        write_series(workdir / "a.txt", ta, xa)
        write_series(workdir / "b.txt", tb, xb)
    p = run([cross_exe, "a.txt", "b.txt", "-o", "out"] + args, workdir)
    assert p.returncode in (0, 2), p.stderr
    head = "tolmarin-cross: warning: "
    said = []
    for line in p.stderr.splitlines():
        if line.startswith(head):
            w = line[len(head):].replace("series A (a.txt)", "series A") \
                .replace("series B (b.txt)", "series B").replace("--origin ", "origin=")
            for f, n in (("a.txt: ", "series A: "), ("b.txt: ", "series B: ")):
                if w.startswith(f):
                    w = n + w[len(f):]
            said.append(w)
    assert (p.returncode == 2) == bool(said)
    out = []
    for name in ("out.tsv", "out.periods.tsv"):
        lines = (workdir / name).read_text().splitlines()
        names = lines[0].split("\t")
        rows = [l.split("\t") for l in lines[1:]]
        out.append((names, {n: [r[i] for r in rows] for i, n in enumerate(names)}))
    return out, said


# The program's options and the same call: the defaults; a list of levels
# with a taper and smoothing (and the heavy-tail warning of each series
# under the normal null); a sampling test
# strict enough to skip windows; the bootstrap null with detrending; Julian
# dates with an origin, a time unit and given persistence times (and too
# few surrogates for 0.95).
CASES = [
    (["--periods", "15:40", "--count", "4"], dict()),
    (["--periods", "20,25", "--surrogates", "19", "--level", "0.9,0.95", "--taper", "rect",
      "--smooth", "5", "--seed", "7"],
     dict(surrogates=19, levels=(0.9, 0.95), taper="rect", smooth=5, seed=7)),
    (["--periods", "4:40", "--count", "5", "--min-conditioning", "0.6"],
     dict(min_conditioning=0.6)),
    (["--periods", "20,25", "--surrogates", "25", "--null", "bootstrap", "--detrend",
      "linear", "--level", "0.9"],
     dict(surrogates=25, null="bootstrap", detrend="linear", levels=0.9)),
    (["--periods", "0.2,0.25", "--surrogates", "15", "--origin", "2459000", "--time-unit",
      "days", "--tau-a", "0.05", "--tau-b", "0.04", "--null", "bootstrap"],
     dict(surrogates=15, origin=ORIGIN, tau_a=0.05, tau_b=0.04, null="bootstrap")),
]


@pytest.mark.parametrize("args, call", CASES)
def test_cross_gives_the_program_tables(cross_exe, workdir, args, call):
    ((names, cols), (pnames, pcols)), said = program_tables(cross_exe, workdir, args)
    ta, xa, tb, xb = pair()
    if "origin" in call:
        ta = ta.astype(np.float64) / 100 + ORIGIN
        tb = tb.astype(np.float64) / 100 + ORIGIN
    periods = [float(v) for v in dict.fromkeys(pcols["period"])]
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        r = tolmarin.cross(ta, xa, tb, xb, periods, threads=3, **call)
    assert [str(w.message) for w in caught
            if issubclass(w.category, tolmarin.TolmarinWarning)] == said
    assert tuple(names) == r.columns + r.significance_columns
    assert len(r) == len(cols["time"])
    for name in r.columns:
        if name.startswith("skipped"):
            assert list(getattr(r, name)) == cols[name]
        elif name == "time" and "origin" in call:
            # Written in double, as the cell's time plus the origin.
            assert r.time.dtype == np.float64
            assert r.time.tolist() == [float(v) for v in cols["time"]]
        else:
            want = np.array([f32(v) for v in cols[name]], dtype=np.float32)
            assert (bits(getattr(r, name)) == bits(want)).all(), name
    if call.get("surrogates"):
        assert (bits(r.coherence_p) == bits([f32(v) for v in cols["coherence_p"]])).all()
        for l, name in enumerate(r.significance_columns[1:]):
            assert (bits(r.coherence_threshold[:, l]) == bits([f32(v) for v in cols[name]])).all()
    frame = r.periods_frame()
    assert list(frame.columns) == pnames
    for name in pnames:
        want = np.array([float(v) for v in pcols[name]])
        assert (bits(frame[name].to_numpy(dtype=np.float32)) == bits(want)).all(), name
    # The cases reach what they are there for.
    if "min_conditioning" in call:
        assert "conditioning" in cols["skipped_a"] + cols["skipped_b"]
    if "origin" in call:
        assert np.isfinite(r.coherence).any()
        assert any("too few for level 0.95" in w for w in said)
    if call.get("surrogates") == 19:
        assert any(w.startswith("series A: the series' innovations are heavy-tailed")
                   for w in said)


def test_the_frame_and_swap_symmetry():
    ta, xa, tb, xb = pair(2)
    f = tolmarin.cross(ta, xa, tb, xb, [20, 25, 33], as_frame=True, surrogates=9)
    assert list(f.columns)[:3] == ["period", "time", "coherence"]
    assert f["coherence"].dtype == np.float32
    assert str(f["skipped_a"].dtype) == "category"
    g = tolmarin.cross(tb, xb, ta, xa, [20, 25, 33], as_frame=True, surrogates=9)
    assert (bits(f["coherence"]) == bits(g["coherence"])).all()
    assert (bits(f["coherence_p"]) == bits(g["coherence_p"])).all()
    ph, qh = f["phase_diff"].to_numpy(), g["phase_diff"].to_numpy()
    ok = ~np.isnan(ph)
    assert ((ph[ok] == -qh[ok]) | (ph[ok] == 180)).all()


def test_no_overlap_warns():
    t = np.arange(0, 100, 1.0)
    with pytest.warns(tolmarin.TolmarinWarning, match="do not overlap in time"):
        r = tolmarin.cross(t, np.sin(t), t + 200, np.sin(t), [10])
    assert len(r) == 0 and not r.overlap
    with pytest.warns(tolmarin.TolmarinWarning, match="shorter than one window"):
        tolmarin.cross(t, np.sin(t), t + 60, np.sin(t), [20])


@pytest.mark.parametrize("kwargs, word", [
    (dict(smooth=0), "smooth must be a positive"),
    (dict(time_step=-1), "time_step must be a positive"),
    (dict(tau_a="x"), "tau_a must be a number"),
    (dict(levels=1.5), "between 0 and 1"),
    (dict(fit="fast"), "unknown fit"),
    (dict(threads=0), "threads must be 1 to 1024"),
])
def test_bad_settings_raise(kwargs, word):
    ta, xa, tb, xb = pair()
    with pytest.raises(ValueError, match=word):
        tolmarin.cross(ta, xa, tb, xb, [20], **kwargs)


def test_ctrl_c_stops_the_cross():
    ta, xa, tb, xb = pair()
    grid = tolmarin.period_grid(5, 60, 200)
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
            tolmarin.cross(ta, xa, tb, xb, grid, threads=2, progress=progress)
    finally:
        signal.signal(signal.SIGINT, old)
    assert handled.is_set()
    assert len(calls) < len(grid)


def test_a_cross_too_large_for_the_memory_is_refused():
    # In a child, so that its address-space limit binds nobody else.
    code = (
        "import resource, numpy as np, tolmarin\n"
        "t = np.arange(3000, dtype=np.float32)\n"
        "x = np.sin(t / 9.0).astype(np.float32)\n"
        "resource.setrlimit(resource.RLIMIT_AS, (2 << 30, 2 << 30))\n"
        "try:\n"
        "    tolmarin.cross(t, x, t, x, [11.0], surrogates=100000, threads=4)\n"
        "except ValueError as e:\n"
        "    print(e)\n")
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(
        [os.path.dirname(os.path.dirname(tolmarin.__file__))] +
        [p for p in [env.get("PYTHONPATH")] if p])
    if "asan" in env.get("LD_PRELOAD", ""):
        pytest.skip("a sanitizer's shadow memory does not fit an address-space limit")
    p = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env,
                       timeout=60)
    assert p.returncode == 0, p.stderr
    assert p.stdout.startswith("the significance needs about "), p.stdout
    assert " of memory (100000 surrogates of 6000 points), more than the " in p.stdout
    assert p.stdout.endswith(" this process may have (the smaller of what its address-space "
                             "limit leaves and the machine's memory): use fewer surrogates\n")
