"""The exceptions of a reading."""

import errno as _errno
import os


class FatalError(Exception):
    """The stream ended in a fatal condition of psSIFT's decoders.

    ``message`` is psSIFT's own line (as pssift-probe and pssift-check print it);
    ``tables`` holds what ``pssift.read`` had read up to there (empty for ``batches``,
    whose batches before it have been yielded).
    """

    def __init__(self, message, tables=None):
        super().__init__(message)
        self.message = message
        self.tables = tables if tables is not None else {}


def raise_end(path, kind, message, error):
    """Raises the exception for a reading that did not end with its data."""
    if kind == "fatal":
        raise FatalError(message)
    if kind == "io_error":
        error = error or _errno.EIO
        raise OSError(error, os.strerror(error), path)
    if kind == "no_memory":
        raise MemoryError(message or "out of memory")
