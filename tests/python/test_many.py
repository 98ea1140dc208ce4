"""Many records: the Dask and the process-pool examples give exactly the
maps of one scan after another."""

import importlib.util
import re
import sys

import numpy as np
import pytest

import tolmarin
from conftest import EXAMPLES, bits, run, write_series

PERIODS = ["--periods", "4:30", "--count", "12"]


def example(name):
    found = importlib.util.spec_from_file_location(name, EXAMPLES / f"{name}.py")
    mod = importlib.util.module_from_spec(found)
    found.loader.exec_module(mod)
    return mod


@pytest.fixture(scope="module")
def records(tmp_path_factory):
    """200 short uneven records, each with a cycle of its own period and
    noise, from a fixed seed."""
    folder = tmp_path_factory.mktemp("records")
    rng = np.random.default_rng(20261224)
    for k in range(200):
        n = int(rng.integers(40, 90))
        t = np.cumsum(rng.uniform(0.3, 1.7, n)) + rng.uniform(0, 1000)
        p = rng.uniform(5, 25)
        x = 3 * np.sin(2 * np.pi * t / p) + rng.normal(0, 1, n)
        if k % 50 == 7:
            t[n // 2:] += 40  # a long gap: windows skipped there
        write_series(folder / f"rec{k:03d}.txt", t, x)
    return folder


def sequential(folder):
    mod = example("pool_scan")
    periods = tolmarin.period_grid(4, 30, 12)
    return dict(mod.scan_record(str(p), periods, 3.0, "hann")
                for p in sorted(folder.glob("*.txt")))


def assert_same_maps(out, want):
    assert sorted(p.stem for p in out.glob("*.npz")) == sorted(want)
    for name, cols in want.items():
        with np.load(out / f"{name}.npz") as got:
            assert sorted(got.files) == sorted(cols)
            for col, a in cols.items():
                b = got[col]
                assert b.dtype == a.dtype, (name, col)
                same = bits(b) == bits(a) if a.dtype == np.float32 else b == a
                assert same.all(), (name, col)


def run_example(script, records, tmp_path, *extra):
    p = run([sys.executable, EXAMPLES / script, records, *PERIODS, "-o", tmp_path / "maps",
             *extra], tmp_path)
    assert p.returncode == 0, p.stderr
    return p


def test_the_dask_example_gives_the_sequential_maps(records, tmp_path):
    pytest.importorskip("dask.distributed")
    p = run_example("dask_scan.py", records, tmp_path, "--workers", "3")
    want = sequential(records)
    assert any((~cols["fitted"]).any() for cols in want.values())
    assert_same_maps(tmp_path / "maps", want)
    lines = p.stdout.splitlines()
    assert [ln.split("\t")[0] for ln in lines] == sorted(want)
    # The pace last; the workers' warnings before it name their records.
    assert re.search(r"\ndask_scan\.py: 200 records in [0-9.]+ s, [0-9.]+ records per second"
                     r" \(the cluster started in [0-9.]+ s\)\n$", p.stderr), p.stderr
    assert "TolmarinWarning: rec000.txt: " in p.stderr


def test_the_dask_example_hands_the_maps_back_without_files(records, tmp_path):
    pytest.importorskip("dask.distributed")
    p = run([sys.executable, EXAMPLES / "dask_scan.py", records, *PERIODS, "--workers", "2"],
            tmp_path)
    assert p.returncode == 0, p.stderr
    assert list(tmp_path.iterdir()) == [], "no file written"
    mod = example("dask_scan")
    want = {name: mod.strongest(cols) for name, cols in sequential(records).items()}
    got = {ln.split("\t")[0]: ln.split("\t")[1:] for ln in p.stdout.splitlines()}
    assert got == {k: [f"{v[0]:.6g}", f"{v[1]:.6g}"] for k, v in want.items()}


def test_the_pool_example_gives_the_sequential_maps(records, tmp_path):
    run_example("pool_scan.py", records, tmp_path, "--workers", "3")
    assert_same_maps(tmp_path / "maps", sequential(records))
