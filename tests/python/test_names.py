"""The package's public names are its own, and its limits and defaults are
the library's: read from the compiled module, not restated."""

import inspect

import numpy as np
import pytest

import tolmarin
from tolmarin import _tolmarin


def test_only_its_own_names_are_public():
    public = {n for n in dir(tolmarin) if not n.startswith("_")}
    assert public == set(tolmarin.__all__)
    # What it imports (numpy, os, typing's names) is not among them.
    assert not public & {"np", "os", "sys", "math", "warnings", "Any", "Optional", "Union"}
    # Every class and function the package defines is exported: one added
    # without a place in __all__ fails here.
    own = {n for n, v in vars(tolmarin).items()
           if not n.startswith("_") and getattr(v, "__module__", None) == "tolmarin"}
    assert own <= set(tolmarin.__all__)
    assert set(tolmarin.__all__) <= set(vars(tolmarin))
    namespace = {}
    exec("from tolmarin import *", namespace)
    assert set(namespace) - {"__builtins__"} == set(tolmarin.__all__)


def series(n=200):
    t = np.arange(n, dtype=np.float32) * 0.7
    return t, np.sin(t / 11.0 * 2 * np.pi).astype(np.float32)


# Each limit of the library is where the package begins to refuse.
def test_the_limits_are_the_librarys():
    t, x = series()
    levels = [0.5 + 0.01 * i for i in range(_tolmarin.max_levels)]
    r = tolmarin.scan(t, x, [11.0], surrogates=9, levels=levels, threads=2)
    assert r.threshold.shape[1] == _tolmarin.max_levels
    with pytest.raises(ValueError, match=f"1 to {_tolmarin.max_levels} levels"):
        tolmarin.scan(t, x, [11.0], surrogates=9, levels=levels + [0.99])
    with pytest.raises(ValueError, match=f"from 0 to {_tolmarin.max_surrogates},"):
        tolmarin.scan(t, x, [11.0], surrogates=_tolmarin.max_surrogates + 1)
    with pytest.raises(ValueError, match=f"1 to {_tolmarin.max_threads} or None"):
        tolmarin.scan(t, x, [11.0], threads=_tolmarin.max_threads + 1)
    assert len(tolmarin.period_grid(1, 1000, _tolmarin.max_periods)) == _tolmarin.max_periods
    with pytest.raises(ValueError, match=f"count must be 1 to {_tolmarin.max_periods}"):
        tolmarin.period_grid(1, 1000, _tolmarin.max_periods + 1)


def package_value(name, value):
    """A default of the package as the library states it."""
    if name == "taper":
        return tolmarin.TAPERS[value]
    if name == "fit":
        return {"tolmarin": 0, "weighted": 1}[value]
    if name == "levels":
        return [value] if np.ndim(value) == 0 else list(value)
    # None: every core, the library's seed, tau estimated.
    if value is None:
        return {"threads": 0, "seed": _tolmarin.defaults["scan"]["seed"], "tau": 0.0}[name]
    return value


# sweep's defaults are the header's settings (every window kept), scan's its
# scan_settings (tolmarin-scan's: max_gap 1), each of them.
@pytest.mark.parametrize("call", ["sweep", "scan"])
def test_the_defaults_are_the_headers(call):
    want = _tolmarin.defaults[call]
    params = inspect.signature(getattr(tolmarin, call)).parameters
    for name, value in want.items():
        assert name in params, name
        assert package_value(name, params[name].default) == value, name
    assert want["max_gap"] == (np.inf if call == "sweep" else 1.0)
    if call == "scan":  # the seed the result reports when none is given
        t, x = series()
        r = tolmarin.scan(t, x, [11.0], surrogates=5, threads=1)
        assert r.seed == _tolmarin.defaults["scan"]["seed"]
