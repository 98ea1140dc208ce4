"""tolmarin.read_series: the programs' reader and time-axis check, with
warnings and exceptions in place of lines on stderr."""

import os
import pathlib
import warnings

import numpy as np
import pytest

import tolmarin
from conftest import ROOT, bits, run

FIXTURES = ROOT / "tests" / "data" / "series"


def read_quietly(arg):
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        s = tolmarin.read_series(arg)
    assert all(w.category is tolmarin.TolmarinWarning for w in seen)
    return s, [str(w.message) for w in seen]


@pytest.mark.parametrize("name", sorted(p.name for p in FIXTURES.glob("*.txt")))
def test_the_reader_warns_as_the_scan_does(scan_exe, tmp_path, name, capfd):
    (tmp_path / name).write_bytes((FIXTURES / name).read_bytes())
    p = run([scan_exe, name, "--periods", "1000", "-o", "out"], tmp_path)
    capfd.readouterr()
    # The reader's own lines name the file; the scan's about its grid do not.
    program = [ln[len("tolmarin-scan: warning: "):] for ln in p.stderr.splitlines()
               if ln.startswith(f"tolmarin-scan: warning: {name}: ")]
    old = os.getcwd()
    os.chdir(tmp_path)
    try:
        s, seen = read_quietly(name)
    finally:
        os.chdir(old)
    assert seen == program
    assert capfd.readouterr() == ("", "")
    assert s.t.dtype == np.float32 and s.x.dtype == np.float32 and len(s.t) == len(s.x)


def test_paths_text_and_bytes_read_alike(tmp_path):
    text = "# two comment lines\n# here\n1.5 2\n2.5 -3.25e1\n4 1e-3\n"
    (tmp_path / "s.txt").write_text(text)
    want = ([1.5, 2.5, 4.0], [2.0, -32.5, 1e-3])
    for arg in (str(tmp_path / "s.txt"), tmp_path / "s.txt", text, text.encode(),
                text.replace("\n", "\r\n")):
        s, seen = read_quietly(arg)
        assert seen == []
        assert bits(s.t).tolist() == bits(want[0]).tolist()
        assert bits(s.x).tolist() == bits(want[1]).tolist()
    t, x = tolmarin.read_series(text)
    assert len(t) == 3


def test_each_number_is_read_straight_to_float32():
    # Just above the midpoint between 1 and the next float32, closer than a
    # float64 can tell: read through a double it would round down to 1.
    s, _ = read_quietly("0 1.000000059604644775390625001\n1 0.1\n2 3.4028235e38\n")
    assert s.x[0] == np.nextafter(np.float32(1), np.float32(2))
    assert s.x[1] == np.float32(0.1) and s.x[2] == np.finfo(np.float32).max


def test_equal_times_are_merged_with_a_warning():
    s, seen = read_quietly("1 2\n2 4\n2 6\n2 11\n3 1\n4 0\n4 1\n")
    assert s.t.tolist() == [1, 2, 3, 4]
    assert s.x.tolist() == [2, 7, 1, 0.5]
    assert len(seen) == 1 and "merged 2 runs of equal times" in seen[0]
    assert "t = 2.0" in seen[0]


def test_missing_values_are_dropped_with_a_warning():
    s, seen = read_quietly("1 2\n2 nan\nnan 3\n4 inf\n5 1\n")
    assert s.t.tolist() == [1, 5]
    assert len(seen) == 1
    assert "3 pairs" in seen[0] and "line 2" in seen[0] and "missing" in seen[0]


@pytest.mark.parametrize("text,words", [
    ("1 0\n2 0\n1.5 0\n3 0\n", r"drop after t = 2\.0"),
    ("5 0\n4 0\n3 0\n", r"drop after t = 5\.0 and in 1 more place$"),
])
def test_a_descending_axis_is_a_value_error(text, words):
    with pytest.raises(ValueError, match=words):
        tolmarin.read_series(text)


def test_files_that_cannot_be_read_are_os_errors(tmp_path):
    with pytest.raises(FileNotFoundError) as e:
        tolmarin.read_series(tmp_path / "none.txt")
    assert e.value.filename == str(tmp_path / "none.txt")
    with pytest.raises(IsADirectoryError):
        tolmarin.read_series(tmp_path)
    if os.geteuid() != 0:
        (tmp_path / "locked.txt").write_text("1 2\n")
        (tmp_path / "locked.txt").chmod(0)
        with pytest.raises(PermissionError):
            tolmarin.read_series(tmp_path / "locked.txt")
    with pytest.raises(TypeError, match="path or the text"):
        tolmarin.read_series(42)


def test_more_points_than_tolmarin_takes():
    # 25,000 points is tolmarin's rule, not the library's.
    n = 30000
    text = "".join(f"{i} {i % 7}\n" for i in range(n))
    s, seen = read_quietly(text)
    assert len(s.t) == n and seen == []
    assert s.t[-1] == n - 1


def test_a_read_series_feeds_the_sweep(tmp_path):
    path = pathlib.Path(ROOT / "examples" / "sunspots_yearly.txt")
    s, seen = read_quietly(path)
    assert seen == [] and len(s.t) == 289
    r = tolmarin.sweep(*s, 11.0)
    assert len(r) == 255
