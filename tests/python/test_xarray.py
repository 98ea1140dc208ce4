"""The map as an xarray Dataset against the frame, written to netCDF and
read back, and tolmarin.plot_scan's boxes against the windows' times.
Skipped, saying so, where xarray, netCDF or matplotlib is missing."""

import numpy as np
import pytest

import tolmarin
from conftest import EXAMPLES, sparse_series


def scanned(surrogates=0):
    t, x = sparse_series()
    return tolmarin.scan(t, x, tolmarin.period_grid(5, 60, 12), surrogates=surrogates,
                         levels=[0.9, 0.95], seed=3)


@pytest.mark.parametrize("surrogates", [0, 19])
def test_the_dataset_holds_the_frames_rows(surrogates):
    pytest.importorskip("xarray", reason="xarray is missing (apt-get install python3-xarray)")
    pytest.importorskip("pandas", reason="pandas is missing (apt-get install python3-pandas)")
    r = scanned(surrogates)
    ds = r.to_xarray()
    f = r.to_frame()
    assert list(ds.period.values) == list(r.periods)
    assert int(ds.windows.sum()) == len(f)
    assert ds.sizes["window"] == int(np.max(r.windows))
    # Period by period, the Dataset's windows are the frame's rows; the
    # rest of each row is padding.
    at = 0
    for k, n in enumerate(r.windows):
        rows = f.iloc[at:at + n]
        row = ds.isel(period=k)
        for name in ("time", "amplitude", "phase", "signal", "harmonic", "max_gap",
                     "conditioning"):
            np.testing.assert_array_equal(row[name].values[:n], rows[name].values)
            assert np.isnan(row[name].values[n:]).all()
        np.testing.assert_array_equal(row.fitted.values[:n], rows.fitted.values.astype(np.int8))
        assert (row.fitted.values[n:] == -1).all()
        np.testing.assert_array_equal(row.skipped_by.values[:n], r.skip_codes[at:at + n])
        if surrogates:
            np.testing.assert_array_equal(row.p_value.values[:n], rows.p_value.values)
            for j, name in enumerate(r.level_names):
                np.testing.assert_array_equal(row.threshold.values[:n, j],
                                              rows[f"threshold_{name}"].values)
                np.testing.assert_array_equal(row.above_global.values[:n, j],
                                              rows[f"above_global_{name}"].values)
                np.testing.assert_array_equal(row.above_map.values[:n, j],
                                              rows[f"above_map_{name}"].values)
            for name in ("global_threshold", "map_threshold", "mean_threshold"):
                np.testing.assert_array_equal(ds[name].values[k], getattr(r, name)[k])
        at += n
    assert ds.attrs["wfac"] == 3.0 and ds.attrs["taper_name"] == "hann"
    assert ds.attrs["max_gap"] == 1.0 and ds.attrs["fit"] == "tolmarin"
    if surrogates:
        assert list(ds.level.values) == [0.9, 0.95]
        assert ds.attrs["surrogates"] == 19 and ds.attrs["seed"] == 3
        assert ds.attrs["tau"] == r.tau


def test_the_dataset_goes_to_netcdf_and_back(tmp_path):
    xr = pytest.importorskip("xarray", reason="xarray is missing (apt-get install python3-xarray)")
    try:
        import netCDF4  # noqa: F401
    except ImportError:
        pytest.importorskip("scipy", reason="neither netCDF4 nor scipy is installed "
                                            "(apt-get install python3-netcdf4)")
    ds = scanned(19).to_xarray()
    ds.to_netcdf(tmp_path / "map.nc")
    back = xr.load_dataset(tmp_path / "map.nc")
    for name in ds.data_vars:
        np.testing.assert_array_equal(back[name].values, ds[name].values)
    assert back.attrs["surrogates"] == 19


def test_plot_scan_draws_each_window_halfway_to_its_neighbours():
    pytest.importorskip("matplotlib", reason="matplotlib is missing (apt-get install "
                                             "python3-matplotlib)")
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from matplotlib.collections import LineCollection, QuadMesh

    r = scanned(19)
    fig, ax = plt.subplots()
    assert tolmarin.plot_scan(r, ax=ax) is ax
    meshes = [c for c in ax.collections if isinstance(c, QuadMesh)]
    # Per period with windows, the grey layer and the coloured one.
    assert len(meshes) == 2 * int(np.count_nonzero(r.windows))
    at = 0
    m = 0
    for n in r.windows:
        if n == 0:
            continue
        t = r.time[at:at + n].astype(np.float64)
        want = np.concatenate([[t[0] - (t[1] - t[0]) / 2], (t[1:] + t[:-1]) / 2,
                               [t[-1] + (t[-1] - t[-2]) / 2]])
        for mesh in meshes[m:m + 2]:
            x = mesh.get_coordinates()[0, :, 0]
            np.testing.assert_allclose(x, want)
        grey, colour = meshes[m].get_array(), meshes[m + 1].get_array()
        fitted = r.fitted[at:at + n]
        assert (np.ma.getmaskarray(grey).ravel() == fitted).all()
        assert (np.ma.getmaskarray(colour).ravel()[fitted]
                == ~np.isfinite(r.amplitude[at:at + n][fitted])).all()
        at += n
        m += 2
    assert any(isinstance(c, LineCollection) for c in ax.collections), "the outline"
    plt.close(fig)


def test_the_example_draws_from_the_dataset(tmp_path):
    pytest.importorskip("xarray", reason="xarray is missing (apt-get install python3-xarray)")
    pytest.importorskip("matplotlib", reason="matplotlib is missing")
    import sys

    from conftest import run

    p = run([sys.executable, EXAMPLES / "map.py", "-o", "map.png", "--count", "20"], tmp_path)
    assert p.returncode == 0, p.stderr
    assert (tmp_path / "map.png").read_bytes()[:4] == b"\x89PNG"
