"""examples/map.py: the amplitude map of the bundled sunspot series as a
picture."""

import sys

import pytest

import tolmarin

from conftest import EXAMPLES, run


def test_the_map_is_drawn(tmp_path):
    pytest.importorskip("matplotlib")
    p = run([sys.executable, EXAMPLES / "map.py", "-o", "map.png", "--count", "30"], tmp_path)
    assert p.returncode == 0, p.stderr
    s = tolmarin.read_series(EXAMPLES / "sunspots_yearly.txt")
    n = len(tolmarin.scan(s.t, s.x, tolmarin.period_grid(5, 60, 30)))
    assert p.stdout == f"map.py: {n} windows of 30 periods, picture in map.png\n"
    png = (tmp_path / "map.png").read_bytes()
    assert png[:8] == b"\x89PNG\r\n\x1a\n" and len(png) > 20000
