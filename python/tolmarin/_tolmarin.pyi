# Type stubs of the compiled module; call it through the package, which
# converts and checks the arguments.
from typing import Any, Callable, Optional

import numpy as np
import numpy.typing as npt

F32 = npt.NDArray[np.float32]

version: str
max_periods: int
max_threads: int
max_surrogates: int
max_levels: int
defaults: dict[str, dict[str, Any]]

def sweep(t: F32, x: F32, period: float, wfac: float, taper: int, unwrap: bool, fit: int,
          max_gap: float) -> dict[str, Any]: ...
def scan(t: F32, x: F32, periods: F32, wfac: float, taper: int, unwrap: bool, fit: int,
         max_gap: float, threads: int, progress: Optional[Callable[[float], Any]],
         surrogates: int, seed: int, tau: float, levels: list[float],
         null: int = ..., detrend: int = ...) -> dict[str, Any]: ...
def cross(ta: F32, xa: F32, tb: F32, xb: F32, periods: F32, wfac: float, taper: int, fit: int,
          max_gap: float, time_step: float, smooth: float, threads: int,
          progress: Optional[Callable[[float], Any]], surrogates: int, seed: int, tau_a: float,
          tau_b: float, levels: list[float], min_conditioning: float, null: int,
          detrend: int) -> dict[str, Any]: ...
def parse(text: bytes, drop_missing: bool, name: str) -> dict[str, Any]: ...
def check_axis(t: F32, x: F32) -> dict[str, Any]: ...
def single_times(t: npt.NDArray[np.float64], has_origin: bool,
                 origin: float) -> dict[str, Any]: ...
def grid(min: float, max: float, count: int, linear: bool) -> F32: ...
