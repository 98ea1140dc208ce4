"""The build backend of the Python module: setuptools' own, asking for the
PyPI packages cmake and pybind11 only where the system lacks them, so that
an offline build with Debian's packages needs nothing from the network."""

import glob
import shutil

from setuptools import build_meta as _meta
from setuptools.build_meta import *  # noqa: F401,F403  (the hooks we do not change)


def _missing():
    need = []
    if shutil.which("cmake") is None:
        need.append("cmake>=3.20")
    if not glob.glob("/usr/lib/cmake/pybind11/pybind11Config.cmake") and \
            not glob.glob("/usr/share/cmake/pybind11/pybind11Config.cmake"):
        try:
            import pybind11  # noqa: F401
        except ImportError:
            need.append("pybind11>=2.10")
    return need


def get_requires_for_build_wheel(config_settings=None):
    return _meta.get_requires_for_build_wheel(config_settings) + _missing()


def get_requires_for_build_editable(config_settings=None):
    return _meta.get_requires_for_build_editable(config_settings) + _missing()
