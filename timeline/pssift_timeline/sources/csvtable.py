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


def read_header(stream, expected, what):
    """Reads the header line of stream and checks it against expected (a list of names)."""
    line = stream.readline()
    if not line:
        raise TableError("%s is empty" % what)
    check_header(line.decode("utf-8", "replace").rstrip("\r\n").split(","), expected, what)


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


def last_row(block):
    """The last row of a block, as a list of its fields (bytes): a cheap look at a block."""
    start = block.rfind(b"\n", 0, len(block) - 1) + 1
    return block[start:].rstrip(b"\r\n").split(b",")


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


def factorize(texts):
    """(distinct texts as str, in order of first appearance; the number of each row's text).

    Texts (bytes of at most 48) are told apart by a 64-bit mix of their words, and every row's
    words are checked against those of the first row with its mix: sorting the texts
    themselves is many times slower.
    """
    if len(texts) == 0:
        return [], np.zeros(0, np.int64)
    words = np.ascontiguousarray(texts, dtype="S48").view(np.uint64).reshape(-1, 6)
    key = words[:, 0].copy()
    for k in range(1, 6):
        key = key * np.uint64(0x9E3779B97F4A7C15) ^ words[:, k]
    _, first, which = np.unique(key, return_index=True, return_inverse=True)
    if not (words == words[first[which]]).all():
        _, first, which = np.unique(texts, return_index=True, return_inverse=True)
    order = np.argsort(first)
    rank = np.empty_like(order)
    rank[order] = np.arange(len(order))
    names = texts[first[order]]
    return [n.decode("utf-8", "replace") for n in names.tolist()], rank[which]

