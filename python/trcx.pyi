"""Result files (.RES) read by the library trcxlate and resdump are built on."""

import datetime
import os
from collections.abc import Iterable, Iterator
from typing import Any, Literal, NamedTuple, overload

import matplotlib.axes
import numpy as np
import numpy.typing as npt
import pandas

_Path = str | bytes | os.PathLike[str] | os.PathLike[bytes]

_Mask = str | os.PathLike[str] | Iterable[tuple[float, float]]
_Encoding = Literal["cp437", "437", "ibm437", "latin-1", "latin1", "iso-8859-1"] | str

__version__: str
POINT_DTYPE: np.dtype[np.void]

class TimeDate(NamedTuple):
    year: int
    month: int
    day: int
    hour: int
    minute: int
    second: int

class Device(NamedTuple):
    name: str
    control: str

class Ranges(NamedTuple):
    ff1: int
    ff2: int
    rf1: int
    rf2: int

class LoadError(ValueError):
    field: str | None
    offset: int | None
    needed: int | None
    found: int | None
    filename: _Path | None

class NotAResultFile(LoadError):
    kind: str | None

class FigureRefused(ValueError):
    reason: str | None
    filename: _Path | None

class BandNoise(NamedTuple):
    from_hz: float
    to_hz: float
    dbc: float
    radians: float | None
    degrees: float | None
    jitter_s: float | None
    residual_fm_hz: float | None
    spurs_in_band: int
    total_jitter_s: float | None
    refused: dict[str, str]
    bridged: list[tuple[float, float]]

class SpurMargin(NamedTuple):
    frequency_hz: float
    dbc: float
    kind: Literal["FFT", "HF"]
    segment: int
    bin: int
    margin_db: float
    passed: bool

class MaskCheck(NamedTuple):
    passed: bool
    from_hz: float
    to_hz: float
    worst_margin_db: float
    worst_offset_hz: float
    spurs: list[SpurMargin]
    spurs_passed: bool

class Found(list[str]):
    skipped: list[str]
    problems: list[str]
    complete: bool

class Loading(Iterator[Measurement | Exception]):
    def close(self) -> None: ...

class SegmentRefused(ValueError):
    kind: Literal["FFT", "HF"] | None
    index: int | None
    reason: str | None
    filename: _Path | None

class Segment:
    @property
    def kind(self) -> Literal["FFT", "HF"]: ...
    @property
    def index(self) -> int: ...
    @property
    def state(self) -> Literal["printed", "unused", "empty", "refused"]: ...
    @property
    def reason(self) -> str | None: ...
    @property
    def first_bin(self) -> int | None: ...
    @property
    def last_bin(self) -> int | None: ...
    @property
    def start_hz(self) -> float | None: ...
    @property
    def step_hz(self) -> float | None: ...
    @property
    def frequency_hz(self) -> npt.NDArray[np.float64]: ...
    @property
    def amplitude(self) -> npt.NDArray[np.float64]: ...
    @property
    def spur(self) -> npt.NDArray[np.bool_]: ...
    @property
    def words(self) -> npt.NDArray[np.int16]: ...

class Measurement:
    @property
    def filename(self) -> _Path | None: ...
    @property
    def title(self) -> str: ...
    @property
    def title_bytes(self) -> bytes: ...
    @property
    def title_encoding(self) -> Literal["cp437", "latin-1"]: ...
    @property
    def sha256(self) -> str | None: ...
    @property
    def carrier(self) -> float: ...
    @property
    def start(self) -> datetime.datetime | TimeDate: ...
    @property
    def stop(self) -> datetime.datetime | TimeDate: ...
    @property
    def ranges(self) -> Ranges: ...
    @property
    def rfa_bins_used(self) -> int: ...
    @property
    def mstate(self) -> npt.NDArray[np.float64]: ...
    @property
    def devices(self) -> dict[Literal["MUut", "MRef", "MExt", "MCnv"], Device]: ...
    @property
    def caltones(self) -> npt.NDArray[np.float64]: ...
    @property
    def caltones_count(self) -> int: ...
    @property
    def fft_tags(self) -> npt.NDArray[np.float64]: ...
    @property
    def hf_tags(self) -> npt.NDArray[np.float64]: ...
    @property
    def segments(self) -> list[Segment]: ...
    @property
    def gaps(self) -> list[tuple[float, float]]: ...
    def points(self) -> npt.NDArray[np.void]: ...
    def to_dataframe(self) -> pandas.DataFrame: ...
    @overload
    def spot_noise(self, offsets: float | str, *,
                   errors: Literal["raise", "coerce"] = "raise") -> float: ...
    @overload
    def spot_noise(self, offsets: Iterable[float | str] | None = None, *,
                   errors: Literal["raise", "coerce"] = "raise") -> dict[float, float]: ...
    def integrated(self, f1: float | str | None = None, f2: float | str | None = None, *,
                   bridge_gaps: bool = False) -> BandNoise: ...
    def spurs(self) -> pandas.DataFrame: ...
    def mask_check(self, mask: str | os.PathLike[str] | Iterable[tuple[float, float]]
                   ) -> MaskCheck: ...
    def plot(self, ax: matplotlib.axes.Axes | None = None, **kwargs: Any
             ) -> matplotlib.axes.Axes: ...

def load(path: _Path, *, title_encoding: _Encoding = "cp437") -> Measurement: ...
def loads(data: bytes | bytearray | memoryview, filename: _Path | None = None,
          title_encoding: _Encoding = "cp437") -> Measurement: ...
def iload(paths: Iterable[_Path], jobs: int | None = None, *,
          errors: Literal["return", "raise"] = "return",
          title_encoding: _Encoding = "cp437") -> Loading: ...
def load_many(paths: Iterable[_Path], jobs: int | None = None, *,
              errors: Literal["return", "raise"] = "return",
              title_encoding: _Encoding = "cp437") -> list[Measurement | Exception]: ...
def find(paths: _Path | Iterable[_Path]) -> Found: ...
def to_dataframe(measurements: Iterable[Measurement | BaseException], *,
                 errors: Literal["skip", "raise"] = "skip",
                 jobs: int | None = None) -> pandas.DataFrame: ...
def catalog(paths: Iterable[_Path], jobs: int | None = None, *,
            title_encoding: _Encoding = "cp437",
            bands: Iterable[tuple[float | str, float | str]] | None = None,
            spots: Iterable[float | str] | None = None,
            masks: _Mask | dict[float | str | None, _Mask] | None = None,
            bridge_gaps: bool = False) -> pandas.DataFrame: ...
def envelope(measurements: Iterable[Measurement | BaseException],
             by: str = "carrier", percentiles: Iterable[float] = (5, 50, 95),
             per_decade: int = 10) -> pandas.DataFrame: ...
def outliers(measurements: Iterable[Measurement | BaseException], db: float,
             by: str = "carrier", percentiles: Iterable[float] = (5, 50, 95),
             per_decade: int = 10) -> pandas.DataFrame: ...
def translate(path: _Path) -> bytes: ...
def translate_file(result: _Path, output: _Path, crlf: bool = False,
                   overwrite: bool = False) -> str: ...
def check(path: _Path) -> str: ...
def to_hdf(measurements: Iterable[Measurement | BaseException], path: _Path, *,
           overwrite: bool = False) -> str: ...
def plot_envelope(frame: pandas.DataFrame, ax: matplotlib.axes.Axes | None = None,
                  outliers: pandas.DataFrame | None = None) -> matplotlib.axes.Axes: ...
