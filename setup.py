"""The wheel of the Python module: setuptools lays out the package from
python/tolmarin and asks the project's CMake for the compiled module
(see pyproject.toml)."""

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


def version():
    """The public header's version, as the build reads it."""
    text = (ROOT / "include" / "tolmarin" / "tolmarin.h").read_text()
    return ".".join(re.search(rf"^#define TOLMARIN_VERSION_{part} ([0-9]+)$", text, re.M).group(1)
                    for part in ("MAJOR", "MINOR", "PATCH"))


class CMakeModule(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class BuildWithCMake(build_ext):
    def build_extension(self, ext):
        target = pathlib.Path(self.get_ext_fullpath(ext.name)).resolve()
        tree = pathlib.Path(self.build_temp).resolve() / "cmake"
        configure = ["cmake", "-S", str(ROOT), "-B", str(tree), "-DCMAKE_BUILD_TYPE=Release",
                     "-DTOLMARIN_TESTS=OFF", "-DTOLMARIN_PYTHON_REQUIRED=ON",
                     f"-DPython_EXECUTABLE={sys.executable}"]
        try:
            import pybind11  # a PyPI pybind11 in an isolated build
            configure.append(f"-Dpybind11_DIR={pybind11.get_cmake_dir()}")
        except ImportError:
            pass
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(min(4, os.cpu_count() or 1)))
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(tree), "--target", "_tolmarin", "-j", jobs],
                       check=True)
        built = sorted((tree / "python" / "tolmarin").glob("_tolmarin*.so"))
        if not built:
            sys.exit(f"setup.py: CMake built no module in {tree / 'python' / 'tolmarin'}")
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(built[0], target)


setup(
    version=version(),
    packages=["tolmarin"],
    package_dir={"": "python"},
    package_data={"tolmarin": ["*.pyi", "py.typed"]},
    ext_modules=[CMakeModule("tolmarin._tolmarin")],
    cmdclass={"build_ext": BuildWithCMake},
    # Away from build/, which is make's CMake tree.
    options={"build": {"build_base": "build-python"}},
    zip_safe=False,
)
