"""Saved tables of pssift-probe (--show packs, --show packets) and pssift-check (--units,
--csv) read as the batches the module pssift gives, so that a Gathered can be made from them as
from a stream: integers as float64 with NaN where a field is empty (what the reading makes of
the module's integers), texts as numpy str.

A table is read by the names in its header, so whole tables and tables of some columns read
alike; pssift-check's tables must have their full headers.
"""

import numpy as np

from .csvtable import TableError, blocks, check_header, parse

UNITS_HEADER = ["stream", "unit", "kind", "offset", "size", "first_arrival", "last_arrival",
                "decode_time", "inferred", "fill", "buffer_size", "segment"]
VIOLATIONS_HEADER = ["rule", "stream", "pack", "offset", "time", "amount"]

TEXTS = ("stream", "rule")
WANTED = {
    "packs": ("pack", "scr", "mux_rate"),
    "packets": ("pack", "stream", "payload_size", "pts", "dts"),
    "check_units": ("stream", "offset", "first_arrival", "last_arrival", "decode_time", "fill",
                    "buffer_size", "segment"),
    "violations": VIOLATIONS_HEADER,
}
WHAT = {
    "packs": "pssift-probe's packs table",
    "packets": "pssift-probe's packets table",
    "check_units": "pssift-check's units table",
    "violations": "pssift-check's violations table",
}
FULL_HEADERS = {"check_units": UNITS_HEADER, "violations": VIOLATIONS_HEADER}


class SavedTable:
    """One table from a binary file: its header read and checked, then its blocks."""

    def __init__(self, table, stream):
        self.table = table
        self.stream = stream
        what = WHAT[table]
        line = stream.readline()
        if not line:
            raise TableError("%s is empty" % what)
        header = line.decode("utf-8", "replace").rstrip("\r\n").split(",")
        if table in FULL_HEADERS:
            check_header(header, FULL_HEADERS[table], what)
        wanted = [n for n in WANTED[table] if n in header or table in FULL_HEADERS]
        missing = [n for n in WANTED[table] if n not in header and n not in ("pts", "dts")]
        if missing:
            raise TableError("%s has no column %s" % (what, ", ".join(missing)))
        self.columns = [(n, header.index(n), "S" if n in TEXTS else "f") for n in wanted]
        self.blocks = blocks(stream)

    def next(self):
        """The next batch as {column: array}, or None at the end."""
        block = next(self.blocks, None)
        if block is None:
            return None
        rows = parse(block, self.columns, WHAT[self.table])
        return {name: rows[name].astype("U48") if kind == "S" else rows[name]
                for name, _, kind in self.columns}


def saved_batches(packs, packets, units, violations):
    """(table, columns) from four binary files, a block of each in turn, as a reading gives
    them."""
    tables = [SavedTable(t, f) for t, f in (("packs", packs), ("packets", packets),
                                            ("check_units", units), ("violations", violations))]
    while tables:
        for t in list(tables):
            batch = t.next()
            if batch is None:
                tables.remove(t)
            else:
                yield t.table, batch
