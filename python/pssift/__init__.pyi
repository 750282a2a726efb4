# Types of the pssift package (import pssift): the tables of pssift-probe and pssift-check
# from one reading of a stream, as dicts of numpy arrays.
from dataclasses import dataclass
from os import PathLike
from typing import Iterable, Iterator, Mapping

import numpy as np
import numpy.typing as npt

Table = str  # "packs", "packets", "units", "navs", "violations" or "check_units"
Columns = dict[str, npt.NDArray[np.int64] | npt.NDArray[np.float64] | npt.NDArray[np.str_]]
Path = str | PathLike[str]
Paths = Path | Iterable[Path]  # one file, or files read one after the other as one stream

TABLES: tuple[str, ...]
CHECK_TABLES: tuple[str, ...]
COLUMNS: dict[str, tuple[str, ...]]
SENTINELS: dict[str, int]
__version__: str

class FatalError(Exception):
    message: str
    tables: dict[str, Columns]
    def __init__(self, message: str, tables: dict[str, Columns] | None = ...) -> None: ...

@dataclass
class CheckResult:
    verdict: str
    passed: bool
    summary: str
    streams: list[dict[str, object]]
    violations: Columns
    fatal: str | None

def read(path: Paths, table: Table, batch_rows: int = ...) -> Columns: ...
class Batches(Iterator[tuple[Table, Columns]]):
    summary: str | None
    status: int | None
    def __next__(self) -> tuple[Table, Columns]: ...
    def close(self) -> None: ...

def batches(
    path: Paths,
    tables: Iterable[Table] | Table = ...,
    check: bool = ...,
    batch_rows: int = ...,
    columns: Mapping[Table, Iterable[str] | str] | None = ...,
) -> Batches: ...
def check(path: Paths, listed: int = ...) -> CheckResult: ...
def columns(table: Table) -> list[tuple[str, str, int, bool]]: ...
def stream_name(stream_id: int, substream: int = ...) -> str: ...
def nullable(array: npt.ArrayLike, column: str) -> object: ...
def to_pandas(table: Mapping[str, npt.ArrayLike]) -> object: ...
