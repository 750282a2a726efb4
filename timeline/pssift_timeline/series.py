"""The series of the picture, gathered from pssift-probe's packs and packets and from
pssift-check's units and violations, on the clock's time axis (see clock.py).

Per stream: bitrate (payload bytes per bin), decode slack (td minus the arrival of the unit's
last byte, ms), delay (td minus the first byte's arrival, ms, against the 1 s limit), buffer
fill (percent of the buffer size in force, or bytes where the size is unknown), and the
underflows, overflows and delays pssift-check reports. Whole stream: reduced per time bin;
with a window: every unit in it a point.
"""

import numpy as np

from .clock import Clock
from .reduce import Extremes, Grid, Points, Totals
from .rules import count_rules
from .texts import factorize, factorize_codes


class StreamSeries:
    def __init__(self, name, make, grid):
        self.name = name
        self.bitrate = Totals(grid)       # payload bytes per bin
        self.slack = make()               # ms
        self.delay = make()               # ms
        self.fill = make()                # percent of the buffer size
        self.fill_bytes = make()          # bytes, where the buffer size is unknown
        self.underflows = make()          # at -(ms late)
        self.overflows = make()           # at the fill in percent the excess makes
        self.delays = make()              # at 1000 + ms over
        self.units = 0
        self.units_offset = -1            # the highest file offset of its units added
        self.size_offsets = []            # where the buffer size in force changes (offsets)
        self.sizes = []                   # and to what

    def size_at(self, offsets):
        """The buffer size in force at file offsets, NaN when unknown."""
        if not self.sizes:
            return np.full(len(offsets), np.nan)
        index = np.searchsorted(np.asarray(self.size_offsets), offsets, side="right") - 1
        sizes = np.asarray(self.sizes)[np.maximum(index, 0)]
        return np.where(index < 0, np.nan, sizes)


NAV_STREAM = "Private Stream 2"  # as the packets table names it


def stream_factors(streams, stream_names):
    """The distinct streams of a column of packets (names, or codes named by the dict
    stream_names) in order of first appearance, and each row's number among them."""
    if streams.dtype.kind in "iuf":
        return factorize_codes(streams, stream_names.__getitem__)
    return factorize(streams)


def stream_code_name(pssift):
    """The name of a stream code (see Gathered.stream_name), by the module's naming."""
    names = {}

    def name_of(code):
        if code not in names:
            sub = code % 512
            names[code] = pssift.stream_name(code // 512, -1 if sub == 256 else sub)
        return names[code]
    return name_of


class Gathered:
    """Everything the picture shows. window: None, ("time", FROM, TO) or ("pack", N, M)."""

    def __init__(self, window=None):
        self.window = window
        self.clock = Clock()
        self.grid = Grid()
        self.start = self.end = None          # the window's positions, once known
        if window is not None and window[0] == "time":
            self.start, self.end = window[1], window[2]
            self.grid.origin = self.start
        self.points = []                      # the Points series, for a window known late
        self.streams = {}
        self.packs = self.make()              # pack number against position
        self.mux_rate = self.make()           # Mbit/s
        self.restart_marks = self.make()      # positions, against themselves
        self.jump_marks = self.make()
        self.pack_rule_marks = {}             # rule -> pack number against position
        # The whole stream: packs per bin, and per pack rule its violations per bin (where
        # a rule fires on most packs its marks become a bar, see stretches.py).
        self.pack_counts = Totals(self.grid) if window is None else None
        self.pack_rule_counts = {}            # rule -> Totals
        # With a window: the packs that begin a VOBU (those with a private stream 2 packet: the
        # NAV packs of a DVD file), pack number against position.
        self.vobu_starts = self.make() if window is not None else None
        self.counts = {}                      # rule -> violations
        self.units_end = None                 # the latest unit position
        # The packets' streams come as names (saved tables) or as codes, stream_id x 512 plus
        # the substream (256 for none), named here by the reading (gather.py).
        self.stream_names = {}

    def make(self):
        if self.window is None:
            return Extremes(self.grid)
        p = Points(-np.inf, np.inf) if self.start is None else Points(self.start, self.end)
        self.points.append(p)
        return p

    def stream(self, name):
        s = self.streams.get(name)
        if s is None:
            s = self.streams[name] = StreamSeries(name, self.make, self.grid)
        return s

    def in_pack_window(self, packs):
        if self.window is None or self.window[0] != "pack":
            return None
        return (packs >= self.window[1]) & (packs <= self.window[2])

    def add_packs(self, chunk):
        x, restart, jump = self.clock.add(chunk)
        packs = chunk["pack"]
        if self.grid.origin is None and self.window is None and len(x):
            self.grid.origin = float(x[0])
        keep = self.in_pack_window(packs)
        if keep is not None:
            self.place_pack_window(packs, x)
            x, packs, restart, jump = x[keep], packs[keep], restart[keep], jump[keep]
            chunk = chunk[keep]
        self.packs.add(x, packs)
        if self.pack_counts is not None:
            self.pack_counts.add(x, np.ones(len(x)))
        self.mux_rate.add(x, chunk["mux_rate"] * 8 / 1e6)
        self.restart_marks.add(x[restart], x[restart])
        self.jump_marks.add(x[jump], x[jump])

    def place_pack_window(self, packs, x):
        first, last = self.window[1], self.window[2]
        for target, attr in ((first, "start"), (last, "end")):
            hit = np.flatnonzero(packs == target)
            if len(hit) and getattr(self, attr) is None:
                setattr(self, attr, float(x[hit[0]]))
        if self.start is not None and self.grid.origin is None:
            self.grid.origin = self.start

    def add_packets(self, chunk, x):
        keep = self.in_pack_window(chunk["pack"])
        if keep is not None:
            chunk, x = chunk[keep], x[keep]
        elif self.window is not None:
            keep = (x >= self.start) & (x <= self.end)
            chunk, x = chunk[keep], x[keep]
        if len(chunk) == 0 or self.grid.origin is None:
            return
        names, which = stream_factors(chunk["stream"], self.stream_names)
        for k, name in enumerate(names):
            mine = which == k
            self.stream(name).bitrate.add(x[mine], chunk["payload_size"][mine])
            if self.vobu_starts is not None and name == NAV_STREAM:
                packs, first = np.unique(chunk["pack"][mine], return_index=True)
                self.vobu_starts.add(x[mine][first], packs)

    def window_known(self):
        """Gives the Points series the window's positions once pack windows are placed."""
        if self.window is not None and self.window[0] == "pack":
            if self.start is None:
                self.start = self.end = np.inf
            elif self.end is None:
                self.end = self.clock.end_x
            for p in self.points:
                p.start, p.end = self.start, self.end

    def keep_units(self, times):
        """The rows of a units chunk that can lie in the window (for the units reader)."""
        shift = self.clock.segment_shift(times["segment"])
        x = np.where(np.isnan(times["decode_time"]), times["last_arrival"],
                     times["decode_time"]) + shift
        return (x >= self.start) & (x <= self.end)

    def add_units(self, chunk):
        shift = self.clock.segment_shift(chunk["segment"])
        td = chunk["decode_time"]
        x = np.where(np.isnan(td), chunk["last_arrival"], td) + shift
        if len(x):
            top = np.nanmax(x) if not np.isnan(x).all() else None
            if top is not None:
                self.units_end = top if self.units_end is None else max(self.units_end, top)
                if self.grid.origin is None:
                    self.grid.origin = float(np.nanmin(x))
        slack = (td - chunk["last_arrival"]) * 1000
        delay = (td - chunk["first_arrival"]) * 1000
        size = chunk["buffer_size"]
        known = size > 0
        fill = np.where(known, chunk["fill"] * 100 / np.where(known, size, 1), np.nan)
        fill_bytes = np.where(np.isnan(size), chunk["fill"], np.nan)
        names, which = factorize(chunk["stream"])
        for k, name in enumerate(names):
            mine = which == k
            s = self.stream(name)
            s.units += int(mine.sum())
            xs = x[mine]
            s.slack.add(xs, slack[mine])
            s.delay.add(xs, delay[mine])
            s.fill.add(xs, fill[mine])
            s.fill_bytes.add(xs, fill_bytes[mine])
            self.note_sizes(s, chunk["offset"][mine], size[mine])
            if mine.any():
                s.units_offset = max(s.units_offset, float(np.nanmax(chunk["offset"][mine])))

    @staticmethod
    def note_sizes(s, offsets, sizes):
        """Keeps where the stream's buffer size changes, for placing its overflows."""
        if len(sizes) == 0:
            return
        before = np.concatenate(([s.sizes[-1] if s.sizes else np.nan], sizes[:-1]))
        change = ~((sizes == before) | (np.isnan(sizes) & np.isnan(before)))
        s.size_offsets.extend(offsets[change].tolist())
        s.sizes.extend(sizes[change].tolist())

    def sizes_known(self, needs):
        """True when the units of each stream have come up to its offset in needs (a dict),
        so that the buffer size in force there is known."""
        return all(name in self.streams and self.streams[name].units_offset >= offset
                   for name, offset in needs.items())

    def add_violations(self, chunk):
        count_rules(chunk, self.counts)
        x = chunk["time"] + self.clock.shift_of_packs(chunk["pack"])
        amount = chunk["amount"]
        rules, which = factorize(chunk["rule"])
        for k, rule in enumerate(rules):
            mine = which == k
            if rule in ("underflow", "overflow", "delay"):
                streams = chunk["stream"][mine]
                xs, amounts, offsets = x[mine], amount[mine], chunk["offset"][mine]
                names, of = factorize(streams)
                for n, name in enumerate(names):
                    one = of == n
                    s = self.stream(name)
                    if rule == "underflow":
                        s.underflows.add(xs[one], -amounts[one])
                    elif rule == "delay":
                        s.delays.add(xs[one], 1000 + amounts[one])
                    else:
                        size = s.size_at(offsets[one])
                        s.overflows.add(xs[one], 100 * (size + amounts[one]) / size)
            elif (chunk["stream"][mine] == "").all():
                marks = self.pack_rule_marks.get(rule)
                if marks is None:
                    marks = self.pack_rule_marks[rule] = self.make()
                    if self.window is not None:
                        marks.start, marks.end = self.start, self.end
                marks.add(x[mine], chunk["pack"][mine])
                if self.window is None:
                    counts = self.pack_rule_counts.get(rule)
                    if counts is None:
                        counts = self.pack_rule_counts[rule] = Totals(self.grid)
                    counts.add(x[mine], np.ones(int(mine.sum())))
