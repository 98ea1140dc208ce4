"""What the package refuses or warns of rather than misreading it: files
beyond the series limit, folders and pipes, flags that are not bools,
grids narrower than float32, decimal commas, a significance too large for
the memory."""

import os
import subprocess
import sys
import threading
import warnings

import numpy as np
import pytest

import tolmarin
from conftest import run

SERIES = "".join(f"{i * 1.3:.3f} {((i * 13) % 11) / 11.0:.4f}\n" for i in range(120))


def caught(call):
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        result = call()
    assert all(w.category is tolmarin.TolmarinWarning for w in seen)
    return result, [str(w.message) for w in seen]


def test_a_device_that_never_ends_is_refused_at_the_limit(monkeypatch):
    monkeypatch.setattr(tolmarin, "_MAX_SERIES_BYTES", 1 << 20)
    with pytest.raises(ValueError, match=r"^/dev/zero: longer than 1,048,576 bytes, the most"
                                         r" a series file may hold"):
        tolmarin.read_series("/dev/zero")


def test_a_file_beyond_the_limit_is_refused_unread(tmp_path):
    big = tmp_path / "big.txt"
    with open(big, "wb") as f:
        f.truncate((1 << 30) + 1)  # sparse: nothing is written or read
    with pytest.raises(ValueError, match="longer than 1,073,741,824 bytes"):
        tolmarin.read_series(big)
    (tmp_path / "edge.txt").write_bytes(SERIES.encode())
    s, seen = caught(lambda: tolmarin.read_series(tmp_path / "edge.txt"))
    assert len(s.t) == 120 and seen == []


def test_a_folder_is_an_os_error(tmp_path):
    with pytest.raises(IsADirectoryError):
        tolmarin.read_series(tmp_path)


def test_a_named_pipe_is_read_once(tmp_path):
    fifo = tmp_path / "p.txt"
    os.mkfifo(fifo)

    def fill():
        with open(fifo, "w") as f:
            f.write(SERIES)

    writer = threading.Thread(target=fill, daemon=True)
    writer.start()
    s, _ = caught(lambda: tolmarin.read_series(fifo))
    writer.join(timeout=10)
    assert not writer.is_alive()
    assert np.array_equal(s.x, tolmarin.read_series(SERIES).x)


@pytest.mark.parametrize("call", [
    lambda s, v: tolmarin.sweep(s.t, s.x, 11.0, unwrap=v),
    lambda s, v: tolmarin.scan(s.t, s.x, [11.0], unwrap=v),
    lambda s, v: tolmarin.scan(s.t, s.x, [11.0], as_frame=v),
], ids=["sweep unwrap", "scan unwrap", "scan as_frame"])
@pytest.mark.parametrize("value", ["false", "", 0, 1, 0.0, None, np.int64(1), [True]])
def test_a_flag_takes_only_a_bool(call, value):
    s = tolmarin.read_series(SERIES)
    with pytest.raises(TypeError, match=r"must be True or False, not "):
        call(s, value)


def test_numpy_bools_are_flags():
    s = tolmarin.read_series(SERIES)
    a = tolmarin.sweep(s.t, s.x, 11.0, unwrap=np.bool_(False))
    b = tolmarin.sweep(s.t, s.x, 11.0, unwrap=False)
    assert np.array_equal(a.phase, b.phase)


def test_a_grid_narrower_than_float32_says_how_many_periods_it_holds(scan_exe, tmp_path):
    g, seen = caught(lambda: tolmarin.period_grid(10, 10.0001, 1000))
    assert seen == [f"the grid holds {len(g)} distinct periods, not the 1000 asked for "
                    "(count): single precision holds no more from 10.0 to 10.0001"]
    assert len(g) == 106
    (tmp_path / "s.txt").write_text(SERIES)
    p = run([scan_exe, "s.txt", "--periods", "10:10.0001", "--count", "1000"], tmp_path)
    assert p.returncode == 2
    assert ("tolmarin-scan: warning: the grid holds 106 distinct periods, not the 1000 asked "
            "for (--count)") in p.stderr
    _, quiet = caught(lambda: tolmarin.period_grid(10, 10.001, 1000))
    assert quiet == []


@pytest.mark.parametrize("text, warned", [
    ("1 1,5\n2 2\n3 3\n", 'line 1 "1 1,5"'),
    ("# t x\n1 2\n2 10,25\n3 3,5\n4 4\n", 'line 3 "2 10,25"'),
    ("1,5 2\n2 2\n", None),      # the first two numbers stand apart by a comma
    ("1 2, 5\n2 2\n", None),     # a comma, but not between two digits
    ("1\n2,5\n3 3\n", None),     # a pair from two lines
])
def test_a_decimal_comma_is_warned_of(scan_exe, tmp_path, text, warned):
    _, seen = caught(lambda: tolmarin.read_series(text.encode()))
    commas = [w for w in seen if "comma between two digits" in w]
    if warned is None:
        assert commas == []
        return
    assert len(commas) == 1 and commas[0].startswith(f"series: {warned} holds a comma between")
    (tmp_path / "c.txt").write_text(text)
    p = run([scan_exe, "c.txt", "--periods", "1:2", "--count", "2"], tmp_path)
    assert f"tolmarin-scan: warning: c.txt: {warned} holds a comma between" in p.stderr


def test_a_significance_too_large_for_the_memory_is_refused():
    # In a child, so that its address-space limit binds nobody else.
    code = (
        "import resource, tolmarin\n"
        f"s = tolmarin.read_series({SERIES!r})\n"
        "resource.setrlimit(resource.RLIMIT_AS, (2 << 30, 2 << 30))\n"
        "try:\n"
        "    tolmarin.scan(s.t, s.x, [11.0], surrogates=100000, threads=64)\n"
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
    assert p.stdout.startswith("the significance needs about 3.94 GB of memory (100000 "
                               "surrogates of 120 points), more than the ")
    assert p.stdout.endswith(" this process may have (the smaller of what its address-space "
                             "limit leaves and the machine's memory): use fewer surrogates\n")
