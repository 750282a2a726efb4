"""pssift-probe's packs and packets tables, both from one run of it:

    pssift-probe FILE --show packs,packets --columns ... -o PACKS -o PACKETS

Only the columns the picture uses are asked for (columns.py). A table is read by its header's
names, so the whole tables (pssift-probe --show packs, --show packets) read the same.
"""

from .columns import PACK_COLUMNS, PACKET_COLUMNS, TIMESTAMP_COLUMNS
from .csvtable import TableError, last_row, parse

def columns_of(header, wanted, what):
    """(name, index, kind) of each wanted (name, kind) in a table whose header is header."""
    missing = [name for name, _ in wanted if name not in header]
    if missing:
        raise TableError("%s has no column %s" % (what, ", ".join(missing)))
    return [(name, header.index(name), kind) for name, kind in wanted]


class ProbeTable:
    """Chunks of one of the tables, its columns found by name in its header."""

    def __init__(self, what, wanted):
        self.what = what
        self.wanted = wanted
        self.columns = None

    def parse(self, header, block):
        if self.columns is None:
            self.columns = columns_of(header, self.wanted, self.what)
        return parse(block, self.columns, self.what)

    def last_pack(self, header, block):
        """The pack number of a block's last row: an int, or None when it has none (a packet
        before every pack): a cheap look, for skipping blocks before a window."""
        row = last_row(block) if block else []
        index = header.index("pack")
        field = row[index] if index < len(row) else b""
        return int(field) if field.isdigit() else None


def pack_table():
    """Packs: pack number, SCR (27 MHz ticks), mux rate (bytes/s)."""
    return ProbeTable("pssift-probe's packs table", PACK_COLUMNS)


def packet_table(timestamps=False):
    """Packets: pack number, stream name, payload size, and with timestamps their PTS and DTS
    (90 kHz ticks)."""
    return ProbeTable("pssift-probe's packets table",
                      PACKET_COLUMNS + (TIMESTAMP_COLUMNS if timestamps else []))
