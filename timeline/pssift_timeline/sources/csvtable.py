"""Comma-separated tables read in chunks of whole lines, each chunk parsed by numpy at once.

The tables of pssift-check and pssift-probe hold numbers, names without commas and empty
fields for absent values. An empty field becomes NaN in a numeric column and b"" in a text one.
"""

import io

import numpy as np

CHUNK_BYTES = 1 << 22       # about 4 MB of text per chunk: some 50 000 rows


class TableError(Exception):
    """A table that is not what its program writes."""


def check_header(names, expected, what):
    """Refuses a header (a list of names) other than expected."""
    if names != list(expected):
        raise TableError("%s does not begin with the header %s" % (what, ",".join(expected)))


def blocks(stream, chunk_bytes=CHUNK_BYTES):
    """Yields the rest of a binary stream as blocks of whole lines (bytes ending in "\\n")."""
    rest = b""
    while True:
        data = stream.read(chunk_bytes)
        if not data:
            break
        if rest:
            data = rest + data
        cut = data.rfind(b"\n") + 1
        rest = data[cut:]
        if cut:
            yield data[:cut]
    # A last line without its line end was cut short (its writer stopped): it is not read.


def parse(block, columns, what):
    """The block's rows as a structured array; columns is a list of (name, index, kind), kind
    "f" for a number (float64, NaN when empty) or "S" for text (bytes, b"" when empty)."""
    dtype = [(name, "f8" if kind == "f" else "S48") for name, _, kind in columns]
    usecols = [index for _, index, _ in columns]
    try:
        # Empty fields in the columns not read cost nothing: most blocks are read as they are.
        rows = np.loadtxt(io.BytesIO(block), delimiter=",", comments=None, ndmin=1,
                          usecols=usecols, dtype=dtype, encoding="latin1")
    except ValueError:
        # An empty field is told to numpy as "nan": ",," twice (its neighbours overlap), then
        # at the ends of lines. The first column of these tables is never empty.
        text = block.replace(b",,", b",nan,").replace(b",,", b",nan,")
        text = text.replace(b",\n", b",nan\n").replace(b"\r", b"")
        try:
            rows = np.loadtxt(io.BytesIO(text), delimiter=",", comments=None, ndmin=1,
                              usecols=usecols, dtype=dtype, encoding="latin1")
        except ValueError as e:
            raise TableError("%s holds a row that cannot be read (%s)" % (what, e))
    for name, _, kind in columns:
        if kind == "S":
            rows[name][rows[name] == b"nan"] = b""
    return rows
