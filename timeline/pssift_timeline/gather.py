"""Reads a stream into a Gathered (series.py): one reading through the module pssift, whose
batches bring pssift-probe's packs and packets and pssift-check's units and violations as the
walk fills them.

Packets are placed by their pack, units by their clock segment and violations by the segments
of their packs, so a batch of any of them waits until the packs it needs have come (each
table's batches fill at a pace of their own: a batch of units or violations may come before the
packs it lies in); an overflow also waits for the units of its stream up to its offset, which
give the buffer size in force there. The waiting is bounded by a few batches.

With a window, batches of packets wholly before it are skipped after a look at their last row,
units are kept only when they can lie in it, and once the packets have passed the window's end
the packs and packets are no longer placed, only counted by the clock (the check still reads
the whole stream, for its verdict and summary).
"""

import collections
import queue
import threading

import numpy as np

from .series import Gathered, stream_code_name
from .texts import factorize_codes
from .sources.saved import saved_batches

# The columns the picture uses, by table; integers absent in a row are NaN here.
COLUMNS = {
    "packs": ("pack", "scr", "mux_rate"),
    "packets": ("pack", "stream_id", "substream", "payload_size"),
    "check_units": ("stream", "offset", "first_arrival", "last_arrival", "decode_time", "fill",
                    "buffer_size", "segment"),
    "violations": ("rule", "stream", "pack", "offset", "time", "amount"),
}
TIMESTAMP_COLUMNS = ("pts", "dts")
CSV_HEADER = b"pack,scr_ms,stream,pts_ms,dts_ms,pts_underflow,dts_underflow\n"
BATCH_ROWS = 65536


class Rows:
    """Columns of one batch, of equal length: rows["name"] is a column, rows[mask] the rows
    a boolean mask keeps."""

    def __init__(self, columns):
        self.columns = columns

    def __getitem__(self, key):
        if isinstance(key, str):
            return self.columns[key]
        return Rows({name: values[key] for name, values in self.columns.items()})

    def __len__(self):
        for values in self.columns.values():
            return len(values)
        return 0


def rows_of(columns, names, sentinels):
    """The named columns of a batch, integers as float64 with NaN where absent, texts as they
    are (numpy str, "" where absent)."""
    out = {}
    for name in names:
        values = columns[name]
        if values.dtype.kind == "i":
            absent = values == sentinels.get(name, -1)
            values = values.astype(np.float64)
            if absent.any():
                values[absent] = np.nan
        out[name] = values
    return Rows(out)


def highest(values, none):
    """The highest of a column of integers (absent: NaN or a negative sentinel), or none."""
    if len(values) == 0:
        return none
    top = np.nanmax(values) if values.dtype.kind == "f" and not np.isnan(values).all() else \
        values.max()
    return int(top) if top == top and top >= 0 else none


class Reading:
    """The state of one reading of the four tables into g."""

    def __init__(self, g, csv_write, sentinels, stream_name=None):
        self.g = g
        self.csv_write = csv_write
        self.sentinels = sentinels
        self.stream_name = stream_name
        self.packet_columns = None            # by the first batch: names or codes of streams
        self.timestamps = TIMESTAMP_COLUMNS if csv_write else ()
        self.waiting_packets = collections.deque()     # (rows, their last pack)
        self.waiting_units = collections.deque()       # rows
        self.waiting_violations = collections.deque()  # (rows, highest pack, units needed)
        self.packs_ended = False
        self.units_ended = False
        self.beyond = False                   # packets have passed the window
        # Where the window lies on the axis: known at once for seconds, for pack numbers once
        # both its packs have come (units wait till then: they are kept only within it).
        self.placed = g.window is None or g.window[0] == "time"
        self.stopped = False                  # the packs and packets are no longer placed

    # ---- packs and packets ----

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

    def place_packets(self, rows, last_pack):
        g, clock = self.g, self.g.clock
        if g.window is not None and self.skip(last_pack):
            if last_pack is not None:
                clock.forget_before(last_pack)
            return
        if self.packet_columns is None:
            names = "stream" in rows
            self.packet_columns = (("pack", "stream", "payload_size") if names else
                                   COLUMNS["packets"]) + self.timestamps
        chunk = rows_of(rows, self.packet_columns, self.sentinels)
        if "stream_id" in chunk.columns:
            # The streams as codes: told apart as numbers, named once each (Gathered).
            sub = chunk["substream"]
            codes = chunk["stream_id"] * 512 + np.where(np.isnan(sub), 256, sub)
            chunk.columns["stream"] = codes
            for code in np.unique(codes).astype(np.int64).tolist():
                if code not in g.stream_names:
                    g.stream_names[code] = self.stream_name(code)
        numbers = chunk["pack"]
        x = clock.positions(numbers)
        g.add_packets(chunk, x)
        if self.csv_write is not None:
            write_csv_rows(self.csv_write, g, chunk, x)
        if not np.isnan(numbers).all():
            clock.forget_before(np.nanmax(numbers))
            self.beyond |= bool(self.past_end() and np.nanmin(x) > (g.end if g.end is not None
                                                                     else np.inf))

    def take_packs(self, columns):
        g = self.g
        if self.stopped:
            # Past the window: the clock still counts the packs, restarts and jumps.
            g.clock.add(rows_of(columns, ("pack", "scr"), self.sentinels))
            g.clock.forget_before(g.clock.last_pack)
            return
        g.add_packs(rows_of(columns, COLUMNS["packs"], self.sentinels))
        if not self.placed and g.start is not None and g.end is not None:
            g.window_known()
            self.placed = True
        self.place_waiting_packets()

    def take_packets(self, columns):
        if self.stopped:
            return
        packs = columns["pack"]
        last = int(packs[-1]) if len(packs) and packs[-1] >= 0 else None   # NaN or -1: none
        self.waiting_packets.append((columns, last))
        self.place_waiting_packets()

    def place_waiting_packets(self):
        clock = self.g.clock
        while self.waiting_packets:
            last = self.waiting_packets[0][1]
            if not (self.packs_ended or last is None or last <= clock.last_pack):
                break
            self.place_packets(*self.waiting_packets.popleft())
        if self.past_end() and (self.beyond or (self.packs_ended and not self.waiting_packets)):
            self.stop()

    def stop(self):
        self.stopped = True
        self.placed = True
        self.waiting_packets.clear()
        self.g.window_known()

    # ---- pssift-check's units and violations ----

    def take_units(self, columns):
        self.waiting_units.append(columns)

    def place_waiting_units(self):
        g, clock = self.g, self.g.clock
        packs_done = self.packs_ended or self.stopped
        while self.waiting_units:
            columns = self.waiting_units[0]
            need = highest(columns["segment"], 0)
            if not (self.placed and (packs_done or (clock.first_x is not None
                                                    and need < clock.segments))):
                return
            self.waiting_units.popleft()
            if g.window is None:
                g.add_units(rows_of(columns, COLUMNS["check_units"], self.sentinels))
                continue
            # A window: first the times that place them, then every column of those kept.
            mask = g.keep_units(rows_of(columns, ("last_arrival", "decode_time", "segment"),
                                        self.sentinels))
            if mask is not None and mask.any():
                g.add_units(rows_of(columns, COLUMNS["check_units"], self.sentinels)[mask])

    def take_violations(self, columns):
        # An overflow is drawn at the fill its excess makes: the buffer size in force at its
        # offset, which the units of its stream up to there tell.
        needs = {}
        overflow = columns["rule"] == "overflow"
        if overflow.any():
            for name, offset in zip(columns["stream"][overflow].tolist(),
                                    columns["offset"][overflow].tolist()):
                needs[name] = max(needs.get(name, -1), offset)
        self.waiting_violations.append((columns, highest(columns["pack"], -1), needs))

    def place_waiting_violations(self):
        clock = self.g.clock
        packs_done = self.packs_ended or self.stopped
        while self.waiting_violations:
            columns, need, sizes = self.waiting_violations[0]
            if not (self.placed and (packs_done or need <= clock.last_pack) and
                    (self.units_ended or self.g.sizes_known(sizes))):
                return
            self.waiting_violations.popleft()
            self.g.add_violations(rows_of(columns, COLUMNS["violations"], self.sentinels))

    # ---- all together ----

    def take(self, table, columns):
        if table == "packs":
            self.take_packs(columns)
        elif table == "packets":
            self.take_packets(columns)
        elif table == "check_units":
            self.take_units(columns)
        elif table == "violations":
            self.take_violations(columns)
        else:
            return
        if self.waiting_units:
            self.place_waiting_units()
        if self.waiting_violations:
            self.place_waiting_violations()

    def finish(self):
        """Everything still waiting, once the batches have ended."""
        self.packs_ended = True
        if not self.stopped:
            self.place_waiting_packets()
        if not self.stopped:
            self.g.window_known()
        self.placed = True
        self.place_waiting_units()
        self.units_ended = True
        self.place_waiting_violations()


def millis(ticks, per_ms):
    return ["" if t != t else "%.6f" % (t / per_ms) for t in ticks.tolist()]


def write_csv_rows(csv_write, g, chunk, x):
    """One row per timestamped packet, as a level-1 report gives them: pack, its SCR, the
    stream, PTS and DTS in ms, and whether each is not later than the pack's SCR."""
    rows = ~np.isnan(chunk["pts"]) & ~np.isnan(chunk["pack"])
    if g.window is not None:
        # A window of packs whose last pack has not come yet ends after every pack placed.
        end = g.end if g.end is not None else np.inf
        rows &= (x >= g.start) & (x <= end) if g.start is not None else False
    if not rows.any():
        return
    chunk = chunk[rows]
    scr = g.clock.scr_of(chunk["pack"])
    pts, dts = chunk["pts"], chunk["dts"]
    pts_under = (pts * 300 <= scr).astype(int).tolist()
    dts_under = (dts * 300 <= scr).astype(int).tolist()
    streams = chunk["stream"]
    if streams.dtype.kind in "iuf":
        names, which = factorize_codes(streams, g.stream_names.__getitem__)
        streams = np.array(names, dtype=object)[which]
    lines = ["%d,%s,%s,%s,%s,%d,%d\n" % row for row in zip(
        chunk["pack"].astype(np.int64).tolist(), millis(scr, 27_000), streams.tolist(),
        millis(pts, 90), millis(dts, 90), pts_under, dts_under)]
    csv_write("".join(lines).encode())


def gather_batches(g, batches, csv_write=None, sentinels=None, fatal=(), stream_name=None):
    """Reads (table, columns) batches, as pssift.batches gives them, into g. An exception of
    the classes fatal ends the batches: what came before it is kept, and it is returned.
    stream_name names a stream code (series.stream_code_name), for packets that come with
    stream_id and substream rather than the stream's name."""
    reading = Reading(g, csv_write, sentinels or {}, stream_name)
    ended = None
    try:
        for table, columns in batches:
            reading.take(table, columns)
    except fatal as e:
        ended = e
    reading.finish()
    return ended


class Ahead:
    """The batches of a reading taken by a thread of its own, up to `ahead` batches before they
    are asked for: the walk of the decoders (which runs without the GIL) goes on while this
    thread reads the batch before. Exceptions of the reading come out of next() in turn."""

    def __init__(self, batches, ahead=2):
        self.batches = batches
        self.queue = queue.Queue(maxsize=ahead)
        self.stopping = False
        self.thread = threading.Thread(target=self.take, name="pssift reading", daemon=True)
        self.thread.start()

    def take(self):
        try:
            for batch in self.batches:
                if self.stopping:
                    return
                self.queue.put((True, batch))
            self.queue.put((False, None))
        except BaseException as e:
            self.queue.put((False, e))

    def __iter__(self):
        return self

    def __next__(self):
        more, item = self.queue.get()
        if more:
            return item
        if item is None:
            raise StopIteration
        raise item

    def close(self):
        """Stops the thread (after the batch it waits for) and ends the reading."""
        self.stopping = True
        while self.thread.is_alive():
            try:
                self.queue.get(timeout=0.05)
            except queue.Empty:
                pass
        self.thread.join()
        self.batches.close()


def stream_batches(pssift, path, timestamps=True, batch_rows=BATCH_ROWS):
    """The reading of path that the picture needs: its packs and packets, and the check; of
    each table only the columns read here (the packets' timestamps for --csv)."""
    columns = dict(COLUMNS)
    if timestamps:
        columns["packets"] = COLUMNS["packets"] + TIMESTAMP_COLUMNS
    return pssift.batches(path, tables=("packs", "packets"), check=True, batch_rows=batch_rows,
                          columns=columns)


def gather_stream(path, window=None, csv_write=None):
    """The Gathered of a stream file, read through the module pssift (up to a fatal condition
    of the stream, if it has one)."""
    import pssift
    g = Gathered(window)
    gather_batches(g, stream_batches(pssift, path, csv_write is not None), csv_write,
                   pssift.SENTINELS, fatal=pssift.FatalError,
                   stream_name=stream_code_name(pssift))
    return g


def gather(packs_file, packets_file, units_file, violations_file, window=None,
           csv_write=None):
    """The Gathered of saved tables (sources/saved.py), from binary files opened and not yet
    read."""
    g = Gathered(window)
    gather_batches(g, saved_batches(packs_file, packets_file, units_file, violations_file),
                   csv_write)
    return g
