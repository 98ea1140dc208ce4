"""Shared helpers of the Python module's tests: the programs, fresh working
folders, and readers of the programs' files that keep every bit."""

import os
import pathlib
import re
import shutil
import subprocess

import numpy as np
import pytest

ROOT = pathlib.Path(os.environ.get("TOLMARIN_SOURCE_DIR",
                                   pathlib.Path(__file__).resolve().parents[2]))
EXAMPLES = ROOT / "examples"


def _program(var, name):
    path = os.environ.get(var) or str(ROOT / "build" / name)
    if not os.access(path, os.X_OK):
        pytest.skip(f"{name} is not built ({path})")
    return path


@pytest.fixture(scope="session")
def tolmarin_exe():
    return _program("TOLMARIN_EXE", "tolmarin")


@pytest.fixture(scope="session")
def scan_exe():
    return _program("TOLMARIN_SCAN_EXE", "tolmarin-scan")


@pytest.fixture(scope="session")
def cross_exe():
    return _program("TOLMARIN_CROSS_EXE", "tolmarin-cross")


def run(args, cwd):
    """Runs a program in cwd; its output as text, never checked here. A
    Python program imports the tolmarin that the tests import."""
    import tolmarin

    env = dict(os.environ)
    here = str(pathlib.Path(tolmarin.__file__).resolve().parents[1])
    env["PYTHONPATH"] = os.pathsep.join([here] + [p for p in [env.get("PYTHONPATH")] if p])
    return subprocess.run([str(a) for a in args], cwd=cwd, capture_output=True, text=True,
                          timeout=120, env=env)


def f32(text):
    """A number as the programs write it, read back as float32. Every number
    they write to be read back has the digits of a float32 (the shortest
    form, or nine significant digits), so this is exact."""
    return np.float32(float(text.replace("Inf", "inf")))


def bits(a):
    """The bit patterns of float32 values, with every NaN alike, so that
    arrays compare exactly and a NaN equals a NaN."""
    a = np.asarray(a, dtype=np.float32)
    b = a.view(np.uint32).copy()
    b[np.isnan(a)] = 0x7FC00000
    return b


def fortran_e(v):
    """A float as the result file writes its four columns: 0.ddddddE+ee,
    six significant digits rounded from the exact value, ties to even."""
    v = float(v)
    if v != v:
        return "NaN"
    if v in (float("inf"), float("-inf")):
        return "Inf" if v > 0 else "-Inf"
    if v == 0.0:
        return "0.000000E+00"
    mant, exp = f"{abs(v):.5e}".split("e")
    text = f".{mant.replace('.', '')}E{int(exp) + 1:+03d}"
    return ("-" if v < 0 else "0") + text


def write_series(path, t, x):
    """A series file whose text reads back as exactly these float32 pairs."""
    with open(path, "w") as f:
        f.write("# written by the tests\n")
        for a, b in zip(np.asarray(t, np.float32), np.asarray(x, np.float32)):
            f.write(f"{a} {b}\n")


def sparse_series():
    """Yearly points with a stretch sampled every eight years: at periods
    below 16 years the windows there fail the local Nyquist test."""
    t = np.concatenate([np.arange(0, 120, 1.0), np.arange(120, 200, 8.0),
                        np.arange(200, 320, 1.0)]).astype(np.float32)
    w = 2 * np.pi / 11
    x = (10 * np.sin(w * t) + 3 * np.cos(0.37 * t) + 0.01 * t).astype(np.float32)
    return t, x


@pytest.fixture
def workdir(tmp_path):
    d = tmp_path / "run"
    d.mkdir()
    return d


def read_cfg(path):
    """The settings of an example configuration, as tolmarin reads them."""
    text = pathlib.Path(path).read_text()

    def get(key):
        m = re.search(rf"\b{key}\s*=\s*('([^']*)'|[^,\s/]+)", text)
        return m.group(2) if m.group(2) is not None else m.group(1)

    return {"fnin": get("fnin"), "fnout": get("fnout"), "filtper": float(get("filtper")),
            "wfac": float(get("wfac")), "iwin": int(get("iwin")),
            "unwrap": get("unwrap").lower() == ".true."}


def write_cfg(path, fnin, fnout, filtper, wfac, iwin, unwrap):
    path.write_text(f"Made by the tests.\n&cfg\n fnin = '{fnin}'\n fnout = '{fnout}'\n"
                    f" filtper = {filtper!r}, wfac = {wfac!r}\n iwin = {iwin}\n"
                    f" unwrap = {'.true.' if unwrap else '.false.'}\n/\n")


def result_rows(path):
    """The rows of a result file: lists of the four column texts."""
    lines = pathlib.Path(path).read_bytes().decode().split("\r\n")
    start = lines.index("plot '-' u 1:4") + 3
    return [ln.split() for ln in lines[start:] if ln and ln != "e"]


def read_table(path):
    """tolmarin-scan's table: the header's names and each column's texts."""
    lines = pathlib.Path(path).read_bytes().decode().split("\n")
    assert lines[-1] == ""
    names = lines[0].split("\t")
    cols = list(zip(*[ln.split("\t") for ln in lines[1:-1]]))
    return names, {n: list(c) for n, c in zip(names, cols)}


def copy_example(name, dest):
    shutil.copy(EXAMPLES / name, dest / name)


def as_keywords(text):
    """A program's warning with its options named as Python's keywords."""
    text = re.sub(r"--origin (\S+?)([,)]|$| )", r"origin=\1\2", text)
    text = text.replace("--origin T0", "origin=T0")
    text = text.replace("(--tau sets it)", "(tau= sets it)")
    text = text.replace("--null bootstrap", 'null="bootstrap"')
    text = text.replace("--min-conditioning", "min_conditioning")
    return text.replace("--max-gap", "max_gap").replace("filtper = ", "period=")
