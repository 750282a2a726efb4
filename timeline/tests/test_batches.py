"""The four tables read from batches as a reading hands them over: whatever order the tables'
batches come in (a batch of packs holds far more of the stream than one of units, so units and
violations often come before the packs they lie in), the series are those of the tables read
whole, one after the other."""

import itertools

import numpy as np
import pytest

from pssift_timeline.gather import gather_batches
from pssift_timeline.series import Gathered

PACKS = 60_000
RESTART = 40_000          # the clock restarts here: the units after it need segment 1
NAMES = ("Video stream 0", "MPEG Audio stream 0")
SENTINELS = {"fill": -2 ** 63}


def tables(overflows=True):
    """{table: columns} as the module gives them: integers int64 (-1 absent), seconds
    float64, texts numpy str."""
    n = np.arange(PACKS)
    scr = np.where(n < RESTART, n * 27_000, (n - RESTART) * 27_000 + 1_000)
    packs = {"pack": n, "scr": scr, "mux_rate": np.full(PACKS, 1_260_000)}
    packets = {"pack": n, "stream": np.array(NAMES)[n % 2], "payload_size": 2000 + n % 7}
    u = np.arange(0, PACKS, 4)
    segment = (u >= RESTART).astype(np.int64)
    t = (u - RESTART * segment) * 0.001
    units = {"stream": np.array(NAMES)[u // 4 % 2], "offset": u * 2048, "first_arrival": t,
             "last_arrival": t + 0.0005, "decode_time": t + 0.2 - (u % 40) * 0.01,
             "fill": 1000 + u % 3000, "buffer_size": np.where(u % 400 == 0, -1, 4096),
             "segment": segment}
    # An overflow every 1000 packs and a pack rule on each pack of a stretch after the restart.
    v = np.arange(500, PACKS, 1000) if overflows else np.arange(0)
    p = np.arange(RESTART + 100, RESTART + 600)
    violations = {
        "rule": np.array(["overflow"] * len(v) + ["scr-gap"] * len(p)),
        "stream": np.array([NAMES[0]] * len(v) + [""] * len(p)),
        "pack": np.concatenate((v, p)),
        "offset": np.concatenate((v * 2048 + 100, p * 2048)),
        "time": np.concatenate((np.where(v < RESTART, v, v - RESTART) * 0.001 + 0.0001,
                                (p - RESTART) * 0.001 + 0.000037)),
        "amount": np.concatenate((np.full(len(v), 904.0), np.full(len(p), 1.0))),
    }
    return {"packs": packs, "packets": packets, "check_units": units, "violations": violations}


def cut(columns, rows):
    length = len(next(iter(columns.values())))
    return [{k: c[i:i + rows] for k, c in columns.items()} for i in range(0, length, rows)]


def batches(order, overflows):
    t = tables(overflows)
    # Batches of packs and packets cover 5000 packs each, of units 2000, of violations from
    # 50 packs to 50 000.
    rows = {"packs": 5000, "packets": 5000, "check_units": 500, "violations": 50}
    parts = {name: [(name, b) for b in cut(columns, rows[name])] for name, columns in t.items()}
    if order == "whole, one table after another":
        return [(name, columns) for name, columns in t.items()]
    if order == "in turns":
        return [b for group in itertools.zip_longest(*parts.values()) for b in group if b]
    if order == "units and violations first":
        return parts["check_units"] + parts["violations"] + parts["packets"] + parts["packs"]
    return parts["packets"] + parts["violations"] + parts["check_units"] + parts["packs"]


def series_of(g):
    out = {"segments": g.clock.segments, "packs": g.clock.packs, "counts": g.counts}
    for name, s in g.streams.items():
        out[name] = (s.units, s.bitrate.sums.tolist(), sorted(s.slack.points()[1].tolist()),
                     sorted(s.fill.points()[1].tolist()), sorted(s.delay.points()[1].tolist()),
                     sorted(zip(*(a.tolist() for a in s.overflows.points()))))
    for rule, marks in g.pack_rule_marks.items():
        out[rule] = sorted(zip(*(a.tolist() for a in marks.points())))
    return out


def gathered(order, window, overflows=True):
    g = Gathered(window)
    gather_batches(g, iter(batches(order, overflows)), sentinels=SENTINELS)
    return g


@pytest.mark.parametrize("order", ["in turns", "units and violations first", "packs last"])
@pytest.mark.parametrize("window", [None, ("time", 35.0, 45.0), ("pack", 39_000, 41_000),
                                    ("pack", 55_000, 57_000), ("pack", 59_000, 70_000)])
def test_batches_in_any_order_give_what_whole_tables_give(order, window):
    expected = series_of(gathered("whole, one table after another", window))
    assert expected["segments"] == 2
    assert sum(v[0] for k, v in expected.items() if k.endswith(" 0")) > 0
    if window is None or window[1] < RESTART + 600 < window[2]:
        assert expected["scr-gap"] and expected[NAMES[0]][5]
        # The overflows lie at the fill their excess makes: (4096 + 904) / 4096.
        assert {y for _, y in expected[NAMES[0]][5]} == {100 * 5000 / 4096}
    got = series_of(gathered(order, window))
    # A window stops placing packs and packets once they pass it: the clock counts them still.
    assert got == expected
    # Without overflows (which wait for their stream's units) the pack rules wait for their
    # packs alone.
    assert series_of(gathered(order, window, overflows=False)) == \
        series_of(gathered("whole, one table after another", window, overflows=False))
