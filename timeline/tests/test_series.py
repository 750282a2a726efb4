"""The series of the picture from small hand-made tables of pssift-probe and pssift-check:
the clock, bitrate bins, decode slack, buffer fill, the violations, and windows."""

import io

import numpy as np
import pytest

from conftest import data
from pssift_timeline.gather import CSV_HEADER, gather
from pssift_timeline.reduce import Extremes, Grid, Points, Totals
from pssift_timeline.sources.csvtable import TableError

VIDEO, AUDIO, PADDING = "Video stream 0", "MPEG Audio stream 0", "Padding Stream"


def gathered(window=None, csv_write=None):
    files = [open(data(name), "rb") for name in ("probe_packs.csv", "probe_packets.csv",
                                                 "check_units.csv", "check_violations.csv")]
    try:
        return gather(*files, window=window, csv_write=csv_write)
    finally:
        for f in files:
            f.close()


def points(series):
    x, y = series.points()
    keep = ~np.isnan(x)
    return sorted(zip(np.round(x[keep], 9).tolist(), np.round(y[keep], 9).tolist()))


def test_clock_lays_segments_end_to_end_and_finds_restarts_and_jumps():
    g = gathered()
    c = g.clock
    # Packs at SCR 0, 0.5, 1, 2 s (a jump of 1 s), then 0.1 s (a restart) and 0.6 s: the second
    # segment is drawn from 2 s on.
    assert (c.packs, c.segments, c.restart_count, c.jump_count) == (6, 2, 1, 1)
    assert c.restarts == [(4, 2.0)] and c.jumps == [(3, 2.0)]
    assert c.segment_packs == [0, 4] and c.segment_shifts == pytest.approx([0.0, 1.9])
    assert c.end_x == pytest.approx(2.5)
    assert [y for _, y in points(g.restart_marks)] == [2.0]
    assert [y for _, y in points(g.jump_marks)] == [2.0]
    g = gathered(("time", 0.0, 10.0))
    assert points(g.restart_marks) == [(2.0, 2.0)] and points(g.jump_marks) == [(2.0, 2.0)]


def test_bitrate_bins_hold_each_streams_payload_bytes():
    g = gathered()
    got = {}
    for name in (VIDEO, AUDIO, PADDING):
        start, width, sums = g.streams[name].bitrate.steps(0.5)
        assert start[0] == 0.0 and width == 0.5
        got[name] = sums[:6].tolist()
    # Packets lie at their pack's position: 0, 0.5, 1, 2, 2 (after the restart) and 2.5 s.
    assert got == {VIDEO: [1000, 2000, 1500, 0, 1200, 0], AUDIO: [500, 0, 0, 0, 800, 0],
                   PADDING: [0, 0, 0, 0, 0, 300]}
    # The mux rate in Mbit/s: 10.08 until the last pack, which declares half.
    assert g.mux_rate.bounds() == pytest.approx((5.04, 10.08))


def test_slack_delay_and_fill_of_every_unit_in_a_window_are_exact():
    g = gathered(("time", 0.0, 10.0))
    video, audio = g.streams[VIDEO], g.streams[AUDIO]
    # Slack: td minus the last byte's arrival; the unit without td has none.
    assert points(video.slack) == [(0.4, -200.0), (1.6, 550.0)]
    assert points(audio.slack) == [(0.1, 99.5), (2.5, 499.9)]
    # td minus the first byte's arrival, against the 1 s limit.
    assert points(video.delay) == [(0.4, 399.99), (1.6, 1000.0)]
    assert points(audio.delay) == [(0.1, 99.7), (2.5, 499.99)]
    # Fill in percent of the buffer size in force; the unit without td is placed at its last
    # byte's arrival on its segment's clock (0.1002 s + 1.9 s).
    assert points(video.fill) == [(0.4, 61.035156250), (1.6, 122.0703125),
                                  (2.0002, 14.6484375)]
    # The audio's buffer size is unknown: bytes.
    assert len(audio.fill) == 0 and points(audio.fill_bytes) == [(0.1, 500.0), (2.5, 800.0)]


def test_violations_are_placed_on_the_axis_of_their_segment():
    g = gathered(("time", 0.0, 10.0))
    video, audio = g.streams[VIDEO], g.streams[AUDIO]
    assert g.counts == {"underflow": 2, "overflow": 1, "scr-gap": 1, "delay": 1}
    # Underflows below 0 by their lateness; the second is in segment 1 (0.15 s + 1.9 s).
    assert points(video.underflows) == [(0.4, -200.0), (2.05, -3.5)]
    # The overflow at the fill its excess makes: (4096 + 904) / 4096.
    assert points(video.overflows) == [(1.0001, 122.0703125)]
    assert points(audio.delays) == [(2.5, 2499.99)]
    assert points(g.pack_rule_marks["scr-gap"]) == [(2.0, 3.0)]


def test_whole_stream_reduction_keeps_the_same_values_per_bin():
    g = gathered()
    video = g.streams[VIDEO]
    ys = sorted(y for _, y in points(video.slack))
    assert ys == [-200.0, 550.0]
    assert sorted(y for _, y in points(video.underflows)) == [-200.0, -3.5]
    for x, y in points(video.underflows):
        assert abs(x - (0.4 if y == -200.0 else 2.05)) <= g.grid.width


def test_window_by_time_keeps_only_what_lies_in_it():
    g = gathered(("time", 1.9, 2.6))
    assert points(g.packs) == [(2.0, 3.0), (2.0, 4.0), (2.5, 5.0)]
    assert points(g.streams[AUDIO].slack) == [(2.5, 499.9)]
    assert len(g.streams[VIDEO].slack) == 0
    assert points(g.streams[VIDEO].fill) == [(2.0002, 14.6484375)]
    assert points(g.streams[VIDEO].underflows) == [(2.05, -3.5)]
    # The counts stay those of the whole stream: the title gives the verdict.
    assert g.counts["underflow"] == 2


def test_window_by_pack_numbers():
    g = gathered(("pack", 1, 3))
    assert (g.start, g.end) == (0.5, 2.0)
    assert points(g.packs) == [(0.5, 1.0), (1.0, 2.0), (2.0, 3.0)]
    assert points(g.streams[VIDEO].slack) == [(1.6, 550.0)]
    assert points(g.streams[VIDEO].overflows) == [(1.0001, 122.0703125)]
    assert g.streams[VIDEO].bitrate.sums.sum() == 3500
    assert g.streams[AUDIO].bitrate.sums.sum() == 800


def test_csv_rows_of_the_timestamped_packets():
    out = io.BytesIO()
    gathered(csv_write=out.write)
    assert (CSV_HEADER + out.getvalue()).decode().splitlines() == [
        "pack,scr_ms,stream,pts_ms,dts_ms,pts_underflow,dts_underflow",
        "0,0.000000,Video stream 0,500.000000,400.000000,0,0",
        "0,0.000000,MPEG Audio stream 0,100.000000,,0,0",
        "2,1000.000000,Video stream 0,1000.000000,,1,0",
    ]


def test_reduction_keeps_every_extreme_of_every_bin():
    rng = np.random.default_rng(7)
    x = rng.uniform(0, 5000, 200_000)
    v = rng.normal(0, 100, 200_000)
    grid = Grid(origin=0.0, limit=64)
    ext, tot = Extremes(grid), Totals(grid)
    # In order of position, so that the grid widens while the series already hold values.
    for part in np.array_split(np.argsort(x), 17):
        tot.add(x[part], np.ones(len(part)))
        ext.add(x[part], v[part])
    assert grid.width * 64 > 5000 and grid.width * 32 <= 5000
    keys = np.floor(x / grid.width).astype(int)
    for k in np.unique(keys):
        assert ext.low[k] == v[keys == k].min() and ext.high[k] == v[keys == k].max()
        assert tot.sums[k] == np.count_nonzero(keys == k)
    # Markers: the least and greatest of every bin with any, so none is lost.
    px, py = ext.points()
    assert len(px) == 2 * len(np.unique(keys)) and set(py) >= {v.min(), v.max()}
    grid.coarsen(5000, 8)
    assert grid.width * 8 >= 5000 and ext.low.min() == v.min() and ext.high.max() == v.max()


@pytest.mark.parametrize("width", [0.25, 4.0])
def test_a_line_breaks_only_where_a_stretch_has_no_values(width):
    # Bins of 4 s are those of a stream of about 6000 s drawn on 1500 pixel columns: wider
    # than the 2 s a line may pass without values, yet neighbours must still join.
    grid = Grid(origin=0.0, limit=64, width=width)
    ext = Extremes(grid)
    bins = np.array([0, 1, 2, 3, 10, 11, 12])   # values in these bins, none in 4 to 9
    ext.add((bins + 0.5) * width, bins.astype(float))
    for x, *_ in (ext.line(gap=2.0), ext.band(gap=2.0)):
        runs = [np.count_nonzero(~np.isnan(r)) for r in np.split(x, np.flatnonzero(np.isnan(x)))]
        stretch = 6 * width                      # the bins 4 to 9
        assert runs == ([4, 3] if stretch > 2.0 else [7])


def test_points_keep_every_value_in_the_window():
    p = Points(1.0, 2.0)
    p.add(np.array([0.5, 1.0, 1.5, 2.0, 2.5]), np.array([1, 2, np.nan, 4, 5.0]))
    assert [list(a) for a in p.points()] == [[1.0, 2.0], [2.0, 4.0]]


def test_a_table_with_the_wrong_header_is_refused(tmp_path):
    (tmp_path / "u.csv").write_text("stream,unit\nVideo,0\n")
    with open(tmp_path / "u.csv", "rb") as units, open(data("check_violations.csv"), "rb") as v, \
            open(data("probe_packs.csv"), "rb") as packs, \
            open(data("probe_packets.csv"), "rb") as packets:
        with pytest.raises(TableError, match="header"):
            gather(packs, packets, units, v)


def test_whole_stream_draws_the_greatest_fill_and_least_slack_over_a_band():
    from matplotlib.lines import Line2D

    from pssift_timeline.draw import draw_fill, draw_slack, lay_out
    rng = np.random.default_rng(3)
    grid = Grid(origin=0.0, limit=64)
    g = gathered()
    s = g.streams[VIDEO]
    # Many units per bin: a fill and a slack that swing within every bin.
    x = np.sort(rng.uniform(0, 3, 5000))
    s.fill, s.slack = Extremes(grid), Extremes(grid)
    fill, slack = rng.uniform(40, 100, 5000), rng.uniform(-5, 500, 5000)
    s.fill.add(x, fill)
    s.slack.add(x, slack)
    plt, fig, (_, ax_slack, ax_fill, _) = lay_out()
    draw_fill(ax_fill, g, {VIDEO: "C0", AUDIO: "C1"}, Line2D)
    draw_slack(ax_slack, g, {VIDEO: "C0", AUDIO: "C1"}, Line2D)
    keys = np.floor(x / grid.width).astype(int)
    top = np.array([fill[keys == k].max() for k in np.unique(keys)])
    least = np.array([slack[keys == k].min() for k in np.unique(keys)])
    # The line: one point per bin, its greatest fill (its least slack) ...
    lines = [l for l in ax_fill.get_lines() if l.get_color() == "C0"]
    assert len(lines) == 1 and np.array_equal(lines[0].get_ydata(), top)
    lines = [l for l in ax_slack.get_lines() if l.get_color() == "C0" and l.get_alpha() is None]
    assert len(lines) == 1 and np.array_equal(lines[0].get_ydata(), least)
    # ... over a band from the least to the greatest of each bin.
    band = ax_fill.collections[0].get_paths()[0].vertices[:, 1]
    assert band.min() == pytest.approx(fill.min()) and band.max() == pytest.approx(fill.max())
    plt.close(fig)
