"""Reads the tables into a Gathered (series.py): pssift-probe's packs and packets side by side
(packets are placed by their pack), then pssift-check's units and violations.

With a window, blocks of packets wholly before it are skipped after a look at their last row,
units chunks are parsed in full only when some of their units can lie in it, and reading stops
once the packs have passed its end.
"""

import numpy as np

from .series import Gathered
from .sources.check import read_units, read_violations
from .sources.probe import read_packets, read_packs

CSV_HEADER = b"pack,scr_ms,stream,pts_ms,dts_ms,pts_underflow,dts_underflow\n"


def gather_probe(g, packs_file, packets_file, csv_write=None):
    """Reads the packs and packets tables into g; returns True when it stopped early (the
    window's end passed), so that the rest of the tables is not wanted."""
    packs = read_packs(packs_file)
    clock = g.clock

    def advance(pack):
        while clock.last_pack < pack:
            chunk = next(packs, None)
            if chunk is None:
                return
            g.add_packs(chunk)

    def past_end():
        if g.window is None:
            return False
        if g.window[0] == "pack":
            return clock.last_pack > g.window[2]
        return clock.end_x is not None and clock.end_x > g.end

    def skip(last_pack):
        if last_pack is None:
            return True
        if g.window[0] == "pack":
            return last_pack < g.window[1]
        advance(last_pack)
        x = clock.positions(np.array([float(last_pack)]))[0]
        return x < g.start

    for chunk in read_packets(packets_file, timestamps=csv_write is not None,
                              skip=None if g.window is None else skip):
        numbers = chunk["pack"]
        placed = ~np.isnan(numbers)
        if placed.any():
            advance(int(np.nanmax(numbers)))
        x = clock.positions(numbers)
        g.add_packets(chunk, x)
        if csv_write is not None:
            write_csv_rows(csv_write, g, chunk, x)
        if placed.any():
            clock.forget_before(np.nanmax(numbers))
            if past_end() and np.nanmin(x) > (g.end if g.end is not None else np.inf):
                g.window_known()
                return True
    for chunk in packs:
        g.add_packs(chunk)
        clock.forget_before(clock.last_pack)
        if past_end():
            g.window_known()
            return True
    g.window_known()
    return False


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
    lines = ["%d,%s,%s,%s,%s,%d,%d\n" % row for row in zip(
        chunk["pack"].astype(np.int64).tolist(), millis(scr, 27_000),
        [n.decode("utf-8", "replace") for n in chunk["stream"].tolist()], millis(pts, 90), millis(dts, 90), pts_under, dts_under)]
    csv_write("".join(lines).encode())


def gather_check(g, units_file, violations_file):
    """Reads pssift-check's units and violations into g."""
    keep = None if g.window is None else g.keep_units
    for chunk in read_units(units_file, keep=keep):
        g.add_units(chunk)
    for chunk in read_violations(violations_file):
        g.add_violations(chunk)


def gather(packs_file, packets_file, units_file, violations_file, window=None,
           csv_write=None):
    """All four tables at once, from open binary files (the tests' way in)."""
    g = Gathered(window)
    gather_probe(g, packs_file, packets_file, csv_write)
    gather_check(g, units_file, violations_file)
    return g
