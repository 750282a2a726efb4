"""Reads the tables into a Gathered (series.py) as they come from their pipes: pssift-probe's
packs and packets, pssift-check's units; then pssift-check's violations from their file.

Packets are placed by their pack and units by their clock segment, so a block of either waits
until the packs it needs have come. Units that wait hold back the reading of their pipe, so
that memory stays bounded whichever program runs ahead.

With a window, blocks of packets wholly before it are skipped after a look at their last row,
units blocks are parsed in full only when some of their units can lie in it, and pssift-probe
is stopped once its packets have passed the window's end.
"""

import collections

import numpy as np

from .series import Gathered
from .sources.check import UnitTable, read_violations
from .sources.csvtable import TableError
from .sources.pipes import Lines, multiplex
from .sources.probe import pack_table, packet_table

CSV_HEADER = b"pack,scr_ms,stream,pts_ms,dts_ms,pts_underflow,dts_underflow\n"
WAITING_UNITS_BYTES = 16 << 20      # units blocks held at most before their pipe is left alone


class Reading:
    """The state of one reading of the three tables into g."""

    def __init__(self, g, csv_write, probe_done):
        self.g = g
        self.csv_write = csv_write
        self.probe_done = probe_done          # called once the probe's tables are not wanted
        self.packs = self.packets = self.units = None
        self.pack_table = pack_table()
        self.packet_table = packet_table(timestamps=csv_write is not None)
        self.unit_table = UnitTable()
        self.waiting_packets = collections.deque()    # (block, its last pack)
        self.waiting_units = collections.deque()      # (block, its times)
        self.waiting_units_bytes = 0
        self.units_checked = False            # the units table's header
        self.beyond = False                   # packets have passed the window
        # Where the window lies on the axis: known at once for seconds, for pack numbers once
        # both its packs have come (units wait till then: they are kept only within it).
        self.placed = g.window is None or g.window[0] == "time"
        self.stopped = False                  # the probe's tables are no longer read

    # ---- the probe's tables ----

    def past_end(self):
        g, clock = self.g, self.g.clock
        if g.window is None:
            return False
        if g.window[0] == "pack":
            return clock.last_pack > g.window[2]
        return clock.end_x is not None and clock.end_x > g.end

    def skip(self, last_pack):
        g = self.g
        if last_pack is None:
            return True
        if g.window[0] == "pack":
            return last_pack < g.window[1]
        return g.clock.positions(np.array([float(last_pack)]))[0] < g.start

    def place_packets(self, block, last_pack):
        g, clock = self.g, self.g.clock
        if g.window is not None and self.skip(last_pack):
            if last_pack is not None:
                clock.forget_before(last_pack)
            return
        chunk = self.packet_table.parse(self.packets.header, block)
        numbers = chunk["pack"]
        x = clock.positions(numbers)
        g.add_packets(chunk, x)
        if self.csv_write is not None:
            write_csv_rows(self.csv_write, g, chunk, x)
        if not np.isnan(numbers).all():
            clock.forget_before(np.nanmax(numbers))
            self.beyond |= bool(self.past_end() and np.nanmin(x) > (g.end if g.end is not None
                                                                     else np.inf))

    def take_probe(self, reader, block):
        g = self.g
        if reader is self.packs:
            if block:
                g.add_packs(self.pack_table.parse(reader.header, block))
            if not self.placed and (reader.ended or (g.start is not None
                                                     and g.end is not None)):
                g.window_known()
                self.placed = True
        elif block:
            self.waiting_packets.append((block, self.packet_table.last_pack(reader.header,
                                                                             block)))
        clock = self.g.clock
        while self.waiting_packets:
            last = self.waiting_packets[0][1]
            if not (self.packs.ended or last is None or last <= clock.last_pack):
                break
            self.place_packets(*self.waiting_packets.popleft())
        if self.past_end() and (self.beyond or (self.packets.ended and not self.waiting_packets)):
            self.stop_probe()

    def stop_probe(self):
        self.stopped = True
        self.placed = True
        self.waiting_packets.clear()
        self.g.window_known()
        if self.probe_done is not None:
            self.probe_done()

    # ---- pssift-check's units ----

    def take_units(self, block):
        if not self.units_checked:
            self.unit_table.check_header(self.units.header)
            self.units_checked = True
        if block:
            # The whole stream wants every unit; a window first the times that place them.
            rows = self.unit_table.parse(block) if self.g.window is None else \
                self.unit_table.times(block)
            self.waiting_units.append((block, rows))
            self.waiting_units_bytes += len(block)
        self.add_waiting_units()

    def add_waiting_units(self):
        clock = self.g.clock
        while self.waiting_units:
            block, rows = self.waiting_units[0]
            segments = rows["segment"]
            need = 0 if np.isnan(segments).all() else int(np.nanmax(segments))
            packs_done = self.packs.ended or self.stopped
            if not (self.placed and (packs_done or (clock.first_x is not None
                                                    and need < clock.segments))):
                return
            self.waiting_units.popleft()
            self.waiting_units_bytes -= len(block)
            if self.g.window is None:
                self.g.add_units(rows)
                continue
            mask = self.g.keep_units(rows)
            if mask is not None and mask.any():
                self.g.add_units(self.unit_table.parse(block)[mask])

    def units_held(self):
        """True while waiting units are many: their pipe is not read till some are placed."""
        return self.waiting_units_bytes >= WAITING_UNITS_BYTES

    # ---- all together ----

    def read(self, packs_fd, packets_fd, units_fd):
        self.packs = Lines(packs_fd, self.pack_table.what, "probe")
        self.packets = Lines(packets_fd, self.packet_table.what, "probe")
        self.units = Lines(units_fd, UnitTable.what, "units")
        readers = [self.packs, self.packets, self.units]
        held = {self.units: self.units_held}
        for reader, block in multiplex(readers, held):
            try:
                if reader is self.units:
                    self.take_units(block)
                elif not self.stopped:
                    self.take_probe(reader, block)
            except TableError as e:
                e.table = reader.source
                raise
            if reader is not self.units and self.waiting_units:
                self.add_waiting_units()   # the packs they wait for may have come
        if not self.stopped:
            self.g.window_known()
        self.placed = True
        self.add_waiting_units()
        return self.stopped


def millis(ticks, per_ms):
    return ["" if t != t else "%.6f" % (t / per_ms) for t in ticks.tolist()]


def write_csv_rows(csv_write, g, chunk, x):
    """One row per timestamped packet, as a level-1 report gives them: pack, its SCR, the
    stream, PTS and DTS in ms, and whether each is not later than the pack's SCR."""
    rows = ~np.isnan(chunk["pts"]) & ~np.isnan(chunk["pack"])
    if g.window is not None:
        rows &= (x >= g.start) & (x <= g.end) if g.start is not None else False
    if not rows.any():
        return
    chunk = chunk[rows]
    scr = g.clock.scr_of(chunk["pack"])
    pts, dts = chunk["pts"], chunk["dts"]
    pts_under = (pts * 300 <= scr).astype(int).tolist()
    dts_under = (dts * 300 <= scr).astype(int).tolist()
    names = [n.decode("utf-8", "replace") for n in chunk["stream"].tolist()]
    lines = ["%d,%s,%s,%s,%s,%d,%d\n" % row for row in zip(
        chunk["pack"].astype(np.int64).tolist(), millis(scr, 27_000), names, millis(pts, 90),
        millis(dts, 90), pts_under, dts_under)]
    csv_write("".join(lines).encode())


def gather_tables(g, packs_fd, packets_fd, units_fd, csv_write=None, probe_done=None):
    """Reads the probe's packs and packets and the check's units from three file descriptors
    into g. probe_done, when given, is called once the probe's tables are not wanted any more
    (a window's end has passed): the probe may be stopped, the units are still read. Returns
    True when that happened."""
    return Reading(g, csv_write, probe_done).read(packs_fd, packets_fd, units_fd)


def gather_violations(g, violations_file):
    for chunk in read_violations(violations_file):
        g.add_violations(chunk)


def gather(packs_file, packets_file, units_file, violations_file, window=None,
           csv_write=None):
    """All four tables, from binary files opened and not yet read (the tests' way in)."""
    g = Gathered(window)
    gather_tables(g, packs_file.fileno(), packets_file.fileno(), units_file.fileno(),
                  csv_write)
    gather_violations(g, violations_file)
    return g
