"""The three tables read from pipes as their writers fill them: whatever order the writers go
in, and however far one runs ahead, the reading neither stalls nor differs from reading the
same tables from files."""

import itertools
import os
import threading

import numpy as np
import pytest

from pssift_timeline.gather import gather, gather_tables
from pssift_timeline.series import Gathered
from pssift_timeline.sources.check import UNITS_HEADER

PACKS = 60_000            # some 1.5 MB of packs and of packets: more than a pipe holds
RESTART = 40_000          # the clock restarts here: the units after it need segment 1


def tables():
    """(packs, packets, units) as CSV bytes, the tables' columns as pssift-timeline asks."""
    n = np.arange(PACKS)
    scr = np.where(n < RESTART, n * 27_000, (n - RESTART) * 27_000 + 1_000)
    packs = "pack,scr,mux_rate\n" + "".join(
        "%d,%d,1260000\n" % (p, s) for p, s in zip(n.tolist(), scr.tolist()))
    names = ("Video stream 0", "MPEG Audio stream 0")
    packets = "pack,stream,payload_size\n" + "".join(
        "%d,%s,%d\n" % (p, names[p % 2], 2000 + p % 7) for p in n.tolist())
    rows = [",".join(UNITS_HEADER)]
    for u in range(0, PACKS, 4):
        segment = int(u >= RESTART)
        t = (u - RESTART * segment) * 0.001
        rows.append("%s,%d,%s,%d,3000,%.6f,%.6f,%.6f,0,%d,4096,%d" % (
            names[u // 4 % 2], u // 4, "I" if u // 4 % 2 == 0 else "frame", u * 2048, t, t + 0.0005,
            t + 0.2 - (u % 40) * 0.01, 1000 + u % 3000, segment))
    units = "\n".join(rows) + "\n"
    return packs.encode(), packets.encode(), units.encode()


def write_in_turns(pieces):
    """Writes (fd, bytes) pieces in order, each whole (a full pipe blocks), then closes."""
    for fd, piece in pieces:
        view = memoryview(piece)
        while view:
            view = view[os.write(fd, view):]
    for fd in {fd for fd, _ in pieces}:
        os.close(fd)


def parts(data, size):
    return [data[i:i + size] for i in range(0, len(data), size)]


def from_pipes(order, window=None):
    """Gathers the tables through three pipes: one writer writes packs and packets in turns of
    the given order (as pssift-probe does, one process for both), another the units at once,
    as fast as the pipe takes them."""
    packs, packets, units = tables()
    pipes = [os.pipe() for _ in range(3)]
    (pr, pw), (kr, kw), (ur, uw) = pipes
    if order == "packets first":
        probe = [(kw, packets), (pw, packs)]
    else:
        probe = [(fd, piece) for a, b in itertools.zip_longest(parts(packs, 50_000),
                                                               parts(packets, 50_000))
                 for fd, piece in ((pw, a), (kw, b)) if piece is not None]
    writers = [threading.Thread(target=write_in_turns, args=(probe,)),
               threading.Thread(target=write_in_turns, args=([(uw, units)],))]
    for w in writers:
        w.start()
    g = Gathered(window)
    try:
        gather_tables(g, pr, kr, ur)
    finally:
        for w in writers:
            w.join(timeout=60)
        for r in (pr, kr, ur):
            os.close(r)
    assert not any(w.is_alive() for w in writers)
    return g


def from_files(tmp_path, window=None):
    names = ("packs.csv", "packets.csv", "units.csv", "violations.csv")
    for name, text in zip(names, tables() + (b"rule,stream,pack,offset,time,amount\n",)):
        (tmp_path / name).write_bytes(text)
    files = [open(tmp_path / n, "rb") for n in names]
    try:
        return gather(*files, window=window)
    finally:
        for f in files:
            f.close()


def series_of(g):
    out = {"segments": g.clock.segments, "packs": g.clock.packs}
    for name, s in g.streams.items():
        out[name] = (s.units, s.bitrate.sums.tolist(), s.slack.points()[1].tolist(),
                     s.fill.points()[1].tolist(), s.delay.points()[1].tolist())
    return out


@pytest.mark.parametrize("order", ["packets first", "in turns"])
@pytest.mark.parametrize("window", [None, ("time", 35.0, 45.0), ("pack", 39_000, 41_000),
                                    ("pack", 55_000, 57_000), ("pack", 59_000, 70_000)])
@pytest.mark.parametrize("held", [None, 100_000])
def test_pipes_in_any_order_give_what_files_give(tmp_path, monkeypatch, order, window, held):
    if held is not None:
        # Units that wait for their clock segment soon hold back their pipe.
        monkeypatch.setattr("pssift_timeline.gather.WAITING_UNITS_BYTES", held)
    expected = series_of(from_files(tmp_path, window))
    assert expected["segments"] == 2
    assert sum(v[0] for k, v in expected.items() if k.endswith(" 0")) > 0
    got = series_of(from_pipes(order, window))
    # A window stops the reading of the probe's tables once they pass it.
    if window is not None:
        got.pop("packs"), expected.pop("packs")
    assert got == expected


def test_a_line_without_end_is_refused_not_kept(tmp_path):
    from pssift_timeline.sources.csvtable import TableError
    from pssift_timeline.sources.pipes import LONGEST_LINE, Lines, multiplex
    (tmp_path / "t.csv").write_bytes(b"pack,scr\n" + b"7" * (3 * LONGEST_LINE))
    with open(tmp_path / "t.csv", "rb") as f:
        with pytest.raises(TableError, match="line of more than"):
            list(multiplex([Lines(f.fileno(), "the table")]))
