# Type stubs of the package tolmarin, for editors and type checkers.
import os
from typing import Any, Callable, ClassVar, Literal, NamedTuple, Optional, Sequence, Union, overload

import numpy as np
import numpy.typing as npt

__version__: str
TAPERS: dict[str, int]

TaperName = Literal["rect", "parabolic", "hann", "triangle", "three-term", "three_term"]
Taper = Union[TaperName, int]
Fit = Literal["tolmarin", "weighted"]
ArrayLike = npt.ArrayLike

class TolmarinWarning(UserWarning): ...

class Series(NamedTuple):
    t: npt.NDArray[np.float32]
    x: npt.NDArray[np.float32]

class SweepResult:
    period: np.float32
    time: npt.NDArray[np.float32]
    amplitude: npt.NDArray[np.float32]
    phase: npt.NDArray[np.float32]
    signal: npt.NDArray[np.float32]
    harmonic: npt.NDArray[np.float32]
    max_gap: npt.NDArray[np.float32]
    limit: npt.NDArray[np.bool_]
    skipped_time: npt.NDArray[np.float32]
    skipped_by: npt.NDArray[np.str_]
    skipped_max_gap: npt.NDArray[np.float32]
    conditioning: npt.NDArray[np.float32]
    skipped_conditioning: npt.NDArray[np.float32]
    def __len__(self) -> int: ...

class ScanResult:
    columns: ClassVar[tuple[str, ...]]
    period: npt.NDArray[np.float32]
    time: npt.NDArray[np.float32]
    amplitude: npt.NDArray[np.float32]
    phase: npt.NDArray[np.float32]
    signal: npt.NDArray[np.float32]
    fitted: npt.NDArray[np.bool_]
    harmonic: npt.NDArray[np.float32]
    max_gap: npt.NDArray[np.float32]
    skip_codes: npt.NDArray[np.int32]
    @property
    def skipped_by(self) -> npt.NDArray[np.str_]: ...
    periods: npt.NDArray[np.float32]
    windows: npt.NDArray[np.int64]
    # With surrogates > 0; None (surrogates 0) without.
    surrogates: int
    seed: Optional[int]
    levels: Optional[tuple[float, ...]]
    level_names: tuple[str, ...]
    settings: Optional[dict[str, Any]]
    p_value: Optional[npt.NDArray[np.float32]]            # (rows,)
    threshold: Optional[npt.NDArray[np.float32]]          # (rows, levels)
    above_global: Optional[npt.NDArray[np.bool_]]         # (rows, levels)
    global_threshold: Optional[npt.NDArray[np.float32]]   # (periods, levels)
    above_map: Optional[npt.NDArray[np.bool_]]            # (rows, levels)
    map_threshold: Optional[npt.NDArray[np.float32]]      # (periods, levels)
    mean_threshold: Optional[npt.NDArray[np.float32]]     # (periods, levels)
    detrend: str
    tau: Optional[float]
    tau_estimated: Optional[bool]
    conditioning: npt.NDArray[np.float32]
    @property
    def significance_columns(self) -> tuple[str, ...]: ...
    @property
    def table_columns(self) -> tuple[str, ...]: ...
    def __len__(self) -> int: ...
    def to_frame(self) -> Any: ...  # pandas.DataFrame
    def to_xarray(self) -> Any: ...  # xarray.Dataset

def read_series(path_or_text: Union[str, bytes, os.PathLike[str]]) -> Series: ...
def sweep(t: ArrayLike, x: ArrayLike, period: float, wfac: float = ..., taper: Taper = ...,
          unwrap: bool = ..., *, fit: Fit = ..., max_gap: float = ...,
          min_conditioning: float = ..., origin: Optional[float] = ...,
          name: Optional[str] = ...) -> SweepResult: ...
@overload
def period_grid(start: float, stop: float, count: int = ..., *,
                spacing: Literal["log", "linear"] = ...) -> npt.NDArray[np.float32]: ...
@overload
def period_grid(start: Union[Sequence[float], npt.NDArray[Any]], stop: None = ...,
                count: int = ..., *,
                spacing: Literal["log", "linear"] = ...) -> npt.NDArray[np.float32]: ...
@overload
def scan(t: ArrayLike, x: ArrayLike, periods: ArrayLike, wfac: float = ..., taper: Taper = ...,
         unwrap: bool = ..., *, fit: Fit = ..., max_gap: float = ...,
         threads: Optional[int] = ..., progress: Optional[Callable[[float], Any]] = ...,
         as_frame: Literal[False] = ..., surrogates: int = ..., seed: Optional[int] = ...,
         tau: Optional[float] = ...,
         levels: Union[float, Sequence[float]] = ...,
         min_conditioning: float = ...,
         null: Literal["ar1", "bootstrap"] = ...,
         detrend: Literal["none", "linear"] = ..., origin: Optional[float] = ...,
         name: Optional[str] = ...) -> ScanResult: ...
@overload
def scan(t: ArrayLike, x: ArrayLike, periods: ArrayLike, wfac: float = ..., taper: Taper = ...,
         unwrap: bool = ..., *, fit: Fit = ..., max_gap: float = ...,
         threads: Optional[int] = ..., progress: Optional[Callable[[float], Any]] = ...,
         as_frame: Literal[True], surrogates: int = ..., seed: Optional[int] = ...,
         tau: Optional[float] = ...,
         levels: Union[float, Sequence[float]] = ...,
         min_conditioning: float = ...,
         null: Literal["ar1", "bootstrap"] = ...,
         detrend: Literal["none", "linear"] = ..., origin: Optional[float] = ...,
         name: Optional[str] = ...) -> Any: ...  # pandas.DataFrame
def plot_scan(result: ScanResult, ax: Any = ..., **kw: Any) -> Any: ...

class CrossResult:
    columns: tuple[str, ...]
    significance_columns: tuple[str, ...]
    periods_significance_columns: tuple[str, ...]
    surrogates: int
    levels: tuple[float, ...]
    level_names: list[str]
    period: npt.NDArray[np.float32]
    time: npt.NDArray[np.float32]
    coherence: npt.NDArray[np.float32]
    phase_diff: npt.NDArray[np.float32]
    lag: npt.NDArray[np.float32]
    phase_ci: npt.NDArray[np.float32]
    amplitude_a: npt.NDArray[np.float32]
    phase_a: npt.NDArray[np.float32]
    skipped_a: npt.NDArray[np.str_]
    amplitude_b: npt.NDArray[np.float32]
    phase_b: npt.NDArray[np.float32]
    skipped_b: npt.NDArray[np.str_]
    skip_codes_a: npt.NDArray[np.int32]
    skip_codes_b: npt.NDArray[np.int32]
    tau_a_estimated: bool
    tau_b_estimated: bool
    coherence_p: npt.NDArray[np.float32]
    coherence_threshold: npt.NDArray[np.float32]
    periods: dict[str, npt.NDArray[Any]]
    overlap: bool
    overlap_start: float
    overlap_end: float
    time_step: float
    tau_a: float
    tau_b: float
    seed_a: int
    seed_b: int
    def __len__(self) -> int: ...
    def to_frame(self) -> Any: ...
    def periods_frame(self) -> Any: ...

@overload
def cross(ta: ArrayLike, xa: ArrayLike, tb: ArrayLike, xb: ArrayLike, periods: ArrayLike,
          wfac: float = ..., taper: Taper = ..., *, fit: Fit = ..., max_gap: float = ...,
          time_step: Optional[float] = ..., smooth: Optional[float] = ...,
          threads: Optional[int] = ..., progress: Optional[Callable[[float], Any]] = ...,
          as_frame: Literal[False] = ..., surrogates: int = ..., seed: Optional[int] = ...,
          tau_a: Optional[float] = ..., tau_b: Optional[float] = ...,
          levels: Union[float, Sequence[float]] = ..., min_conditioning: float = ...,
          null: Literal["ar1", "bootstrap"] = ...,
          detrend: Literal["none", "linear"] = ..., origin: Optional[float] = ...,
          name: Optional[str] = ...) -> CrossResult: ...
@overload
def cross(ta: ArrayLike, xa: ArrayLike, tb: ArrayLike, xb: ArrayLike, periods: ArrayLike,
          wfac: float = ..., taper: Taper = ..., *, fit: Fit = ..., max_gap: float = ...,
          time_step: Optional[float] = ..., smooth: Optional[float] = ...,
          threads: Optional[int] = ..., progress: Optional[Callable[[float], Any]] = ...,
          as_frame: Literal[True], surrogates: int = ..., seed: Optional[int] = ...,
          tau_a: Optional[float] = ..., tau_b: Optional[float] = ...,
          levels: Union[float, Sequence[float]] = ..., min_conditioning: float = ...,
          null: Literal["ar1", "bootstrap"] = ...,
          detrend: Literal["none", "linear"] = ..., origin: Optional[float] = ...,
          name: Optional[str] = ...) -> Any: ...  # pandas.DataFrame

