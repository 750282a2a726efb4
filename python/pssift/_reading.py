"""read() and batches(): the tables of one reading."""

import os

import numpy as np

from . import _pssift
from ._columns import CHECK_TABLES, COLUMNS, TABLES, check_table
from ._errors import FatalError, raise_end


def _keep(columns):
    """The columns each table's batches hold, as the reader takes them: a bit per column."""
    keep = [(1 << len(COLUMNS[t])) - 1 for t in TABLES]
    for table, names in (columns or {}).items():
        check_table(table)
        names = (names,) if isinstance(names, str) else tuple(names)
        unknown = [n for n in names if n not in COLUMNS[table]]
        if unknown:
            raise ValueError(f"{table} has no column {', '.join(map(repr, unknown))}: "
                             f"{', '.join(COLUMNS[table])}")
        keep[TABLES.index(table)] = sum(1 << COLUMNS[table].index(n) for n in set(names))
    return keep


def paths_of(path):
    """The stream's files: one path, or a list of paths read one after the other as one stream."""
    if isinstance(path, (str, bytes, os.PathLike)):
        return [os.fsdecode(path)]
    paths = [os.fsdecode(p) for p in path]
    if not paths:
        raise ValueError("no file given")
    return paths


def _open(path, tables, check, batch_rows, listed=20, columns=None):
    paths = paths_of(path)
    for table in tables:
        check_table(table)
    if int(batch_rows) < 1:
        raise ValueError("batch_rows must be at least 1")
    reader = _pssift.Reader(paths, list(tables), bool(check), int(batch_rows), int(listed),
                            _keep(columns))
    if not reader.start():
        kind, message, error, where = reader.end()
        reader.close()
        raise_end(where or paths[0], kind, message, error)
    return reader


class Batches:
    """The batches of one reading: an iterator of (table, columns), as batches() gives.

    With the check, once the iteration has ended (or raised ``pssift.FatalError``),
    ``summary`` holds the summary as pssift-check prints it and ``status`` its exit status
    (0 pass, 1 fail); both are None before, and without the check. ``close()`` ends the
    reading at once (so does leaving a for loop early, once the iterator is dropped).
    """

    def __init__(self, reader, paths):
        self._reader = reader
        self._paths = paths
        self.summary = None
        self.status = None

    def __iter__(self):
        return self

    def __next__(self):
        reader = self._reader
        if reader is None:
            raise StopIteration
        try:
            batch = reader.next()
            if batch is not None:
                return batch
            kind, message, error, where = reader.end()
            if kind in ("done", "fatal"):
                self.summary, self.status = reader.summary() or (None, None)
        except BaseException:
            self.close()
            raise
        self.close()
        raise_end(where or self._paths[0], kind, message, error)
        raise StopIteration

    def close(self):
        if self._reader is not None:
            self._reader.close()
            self._reader = None

    def __del__(self):
        self.close()


def batches(path, tables=("packs", "packets", "units"), check=False, batch_rows=16384,
            columns=None):
    """Gives (table, {column: array}) as each table's batch of ``batch_rows`` rows fills.

    ``path`` is a file, or a list of files read one after the other as one stream (a title's
    VOB files, a recording cut into pieces), offsets running across them. One walk of the
    decoders serves every table asked for; with ``check=True`` the buffer
    model runs on the same walk and ``violations`` and ``check_units`` are given too. The
    memory held is a few batches, whatever the size of the file. The last batch of each table
    may be shorter; a table without rows gives no batch. The iterator returned is a
    ``Batches``: with the check, its ``summary`` and ``status`` tell, once the batches have
    ended, what pssift-check prints and its exit status. ``columns`` ({table: names}) keeps
    only those columns of a table (in the table's order), as pssift-probe's ``--columns``
    does: the reading then skips working out the others.

    Raises ValueError for an unknown table, FileNotFoundError, PermissionError,
    IsADirectoryError or OSError when the file cannot be read, and ``pssift.FatalError`` at a
    fatal condition of the stream, after the batches of the rows before it.
    """
    tables = (tables,) if isinstance(tables, str) else tuple(tables)
    if check:
        tables += tuple(t for t in CHECK_TABLES if t not in tables)
    reader = _open(path, tables, check, batch_rows, columns=columns)
    return Batches(reader, paths_of(path))


def _concatenate(table, parts):
    from ._columns import columns

    out = {}
    for name, kind, _sentinel, _hex in columns(table):
        arrays = [p[name] for p in parts]
        if arrays:
            out[name] = np.concatenate(arrays)
        elif kind == "text":
            out[name] = np.array([], dtype="U1")
        else:
            out[name] = np.array([], dtype=np.int64 if kind == "integer" else np.float64)
    return out


def read(path, table, batch_rows=65536):
    """The whole of one table: {column: numpy array}, the CSV's columns in its order.

    ``path`` is a file or a list of files read as one stream, as for ``batches``. ``table``
    is one of "packs", "packets", "units", "navs" (as ``pssift-probe FILE --show
    TABLE``), "violations" or "check_units" (as ``pssift-check FILE --csv V --units U``).
    At a fatal condition raises ``pssift.FatalError``, whose ``tables[table]`` holds the rows
    up to there.
    """
    check_table(table)
    parts = []
    try:
        for _name, columns in batches(path, (table,), batch_rows=batch_rows):
            parts.append(columns)
    except FatalError as error:
        raise FatalError(error.message, {table: _concatenate(table, parts)}) from None
    return _concatenate(table, parts)
