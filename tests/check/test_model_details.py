"""The model's finer points on the smallest streams that show them: a unit leaves whole, every
byte keeps its own pack's arrival time, one overflow report per packet, where a framing loss is
reported, units without a picture, the timestamp rules on streams that are not modelled, the end
of the data at a fatal condition, clock segments, a buffer of 0 bytes, buffer sizes from packs of
rate 0, and the framing details of the units that pssift-probe and pssift-check share. Also an
invariant over every stream of the tests."""

import csv
import glob
import io
import os
from fractions import Fraction

import pytest

import streams
from conftest import TESTS, run

TICKS = 27_000_000


def seconds(ticks):
    value = Fraction(ticks) / TICKS
    millionths = int(abs(value) * 10 ** 6 + Fraction(1, 2))
    return f"{'-' if value < 0 else ''}{millionths // 10 ** 6}.{millionths % 10 ** 6:06d}"


def of(c, rule):
    return [v for v in c.violations if v["rule"] == rule]


# ---- a unit leaves whole ----

@pytest.mark.parametrize("size,over", [(256, None), (257, "1")])
def test_unit_whose_last_byte_arrives_at_its_removal(checked, size, over):
    """Its own last byte is in when it leaves, a later unit's byte of that instant is not: the
    fill is its size, and a buffer of exactly that size is not overflowed."""
    data, t, last, first = streams.unit_at_its_removal(size)
    c = checked("instant.mpg", data)
    unit = c.units[0]
    assert (unit["size"], unit["last_arrival"], unit["decode_time"]) == (
        str(size), seconds(t), seconds(t))
    assert unit["fill"] == str(size)
    assert c.units[1]["offset"] == str(first) and c.units[1]["first_arrival"] == seconds(t)
    overflows = of(c, "overflow")
    if over is None:
        assert overflows == [] and of(c, "underflow") == []
    else:
        assert [(v["offset"], v["time"], v["amount"]) for v in overflows] == [
            (str(last), seconds(t), over)]


# ---- every byte keeps its own pack's time ----

def test_early_pack_puts_its_bytes_in_before_the_pack_in_front(checked):
    data, (a, b), (pa, pb) = streams.early_pack()
    c = checked("early.mpg", data)
    scr = 90000 * 300

    def arrival(pack, offset):
        return scr + (offset - (pack + 8)) * 300

    u0, u1 = c.units[0], c.units[1]
    assert u0["last_arrival"] == seconds(arrival(a, pa + 299))
    assert u1["first_arrival"] == seconds(arrival(b, pb))
    assert arrival(b, pb + 199) < arrival(a, pa + 299)
    # After B's last byte: the bytes of A that arrived by then (A lies before B in the file, so
    # a byte of A at that very instant is in), and all of B's.
    t_b = arrival(b, pb + 199)
    a_in = sum(1 for k in range(300) if arrival(a, pa + k) <= t_b)
    assert [(v["pack"], v["offset"], v["time"], v["amount"]) for v in of(c, "overflow")] == [
        ("0", str(pa + 299), seconds(arrival(a, pa + 299)), str(500 - 384)),
        ("1", str(pb + 199), seconds(t_b), str(a_in + 200 - 384)),
    ]
    # Picture 0 leaves 0.1 s after A, when every byte of both is in; picture 1 after it, when
    # picture 2 (40 bytes, in a pack 106 ms after A) is in too.
    assert (u0["fill"], u1["fill"]) == ("500", "240")
    assert [v["pack"] for v in of(c, "mux-rate")] == ["1"]


def test_overflow_is_reported_once_per_packet_whichever_check_finds_it(checked):
    """A repeated pack: the check before picture 0 leaves finds the excess at a byte of the
    second copy's packet; the check after the first copy's last byte reports that packet; the
    check after the second copy's last byte finds its packet over again, already reported."""
    data, (pa, pb) = streams.repeated_pack()
    c = checked("repeated.mpg", data)
    scr = (90000 + 300) * 300
    a, b = pa - 9 - 14, pb - 9 - 14

    def arrival(pack, offset):
        return scr + (offset - (pack + 8)) * 300

    assert c.units[0]["decode_time"] == seconds(arrival(a, pa + 100))
    # Before picture 0 leaves: both copies' bytes 0-99 and the 124 bytes of pack 0.
    assert [(v["pack"], v["offset"], v["time"], v["amount"]) for v in of(c, "overflow")] == [
        ("1", str(pa + 199), seconds(arrival(a, pa + 199)), str(100 + 24 + 200 + 99 - 256)),
        ("2", str(pb + 99), seconds(arrival(b, pb + 99)), str(124 + 200 - 256)),
    ]


# ---- where the framing broke ----

def test_lpcm_loss_is_at_the_byte_its_pointer_names(checked):
    data, at = streams.lpcm_off_grid()
    c = checked("lpcm.vob", data)
    assert [(v["pack"], v["offset"], v["amount"]) for v in of(c, "framing")] == [
        ("1", str(at), "100")]


def test_subpicture_cut_is_at_the_first_byte_of_the_cutting_packet(checked):
    data, at = streams.spu_cut()
    c = checked("spu.vob", data)
    assert [(v["pack"], v["offset"], v["amount"]) for v in of(c, "framing")] == [
        ("1", str(at), "40")]


# ---- units without pictures, and the timestamp rules of streams not modelled ----

def test_timestamp_rules_judge_streams_without_units(checked, probe, tmp_path):
    data = streams.headerless_video_and_unframed_streams()
    c = checked("plain.mpg", data)
    assert [(v["rule"], v["stream"]) for v in c.violations] == [
        ("dts-after-pts", "Video stream 0"),
        ("dts-after-pts", "Private Stream 1"),
        ("pts-gap", "MPEG Audio stream 0"),
    ]
    assert [(u["stream"], u["kind"]) for u in c.units] == [("Video stream 0", "")]
    assert c.stream_line("MPEG Audio stream 0")[4:6] == ["not", "modelled"]
    status, out, _ = run(probe, str(c.path), "--show", "units")
    assert status == 0 and list(csv.DictReader(io.StringIO(out)))[0]["kind"] == ""


# ---- the end of the data at a fatal condition ----

def test_fatal_condition_ends_the_data_where_its_element_begins(checked, probe):
    data, second, bad = streams.dvd_fatal_after_audio()
    c = checked("fatal.vob", data)
    assert c.status == 1
    assert [(u["offset"], u["size"]) for u in c.units] == [
        (str(second - 2048 + 14 + 17 + 576 * k), "576") for k in range(3)] + [
        (str(second + 14 + 14), "576")]
    assert all(u["fill"] for u in c.units)
    sizes = [(v["pack"], v["offset"], v["amount"]) for v in of(c, "dvd-pack-size")]
    assert sizes == [("1", str(second), str(bad - second))]
    status, out, err = run(probe, str(c.path), "--show", "units")
    assert status == 1 and err.startswith("pssift-probe: ")
    rows = list(csv.DictReader(io.StringIO(out)))
    assert [(r["offset"], r["size"]) for r in rows] == [(u["offset"], u["size"]) for u in c.units]


# ---- clock segments and a buffer of 0 bytes ----

def test_unit_over_a_restart_shows_no_time_of_the_old_clock(checked):
    data, second = streams.frame_over_a_restart()
    c = checked("restart.mpg", data)
    rows = [(u["segment"], u["first_arrival"] != "", u["last_arrival"] != "") for u in c.units]
    assert rows == [("0", True, True), ("1", False, True), ("1", True, True)]
    assert c.stream_line("MPEG Audio stream 0")[4] == "4096"  # the size carries over


@pytest.mark.parametrize("td,fill", [(None, "200"), (900040, "200"), (900200, "202")],
                         ids=["untimed", "before-the-next-pack", "after-the-next-pack"])
def test_unit_before_a_restart_leaves_on_its_own_clock(checked, td, fill):
    """Picture 0 ends in the first pack; the next start code's two zero bytes come in the
    second, and it ends after a clock restart. Picture 0 leaves when its last byte arrives
    (without td) or at td: only bytes of its segment that arrive by then are in its fill."""
    c = checked("restart.mpg", streams.picture_before_a_restart(td))
    assert [(u["size"], u["segment"]) for u in c.units[:2]] == [("200", "0"), ("100", "1")]
    assert c.units[0]["fill"] == fill


@pytest.mark.parametrize("system_bound", [False, True])
def test_buffer_of_zero_bytes(checked, system_bound):
    c = checked("zero.mpg", streams.zero_buffer(system_bound))
    assert c.stream_line("MPEG Audio stream 0")[4] == "0"
    assert [v["amount"] for v in of(c, "overflow")] == ["1152"]
    assert {u["buffer_size"] for u in c.units} == {"0"}


def test_buffer_size_of_a_unit_whose_last_bytes_never_enter(checked):
    """The P-STD fields of a pack of rate 0 still set the buffer sizes. Picture 1 leaves with no
    byte of the stream arrived since its first: the size in force is that of the packet of its
    last byte, as for the audio frames that lie wholly in such a packet."""
    c = checked("rate0.mpg", streams.buffer_fields_in_a_pack_of_rate_0())
    assert [(u["stream"], u["buffer_size"]) for u in c.units] == [
        ("Video stream 0", ""), ("Video stream 0", "6684672"), ("MPEG Audio stream 0", "4096"),
        ("MPEG Audio stream 0", "4096"), ("Video stream 0", "6684672")]
    assert c.stream_line("Video stream 0")[3] == "6684672"


# ---- framing details ----

def test_stray_sequence_extension_leaves_the_frame_period(checked):
    c = checked("stray.mpg", streams.stray_sequence_extension())
    assert [u["decode_time"] for u in c.units] == ["1.100000", "1.140000", "1.180000", "1.220000"]


def test_reserved_lpcm_header_keeps_the_frame_size(checked):
    c = checked("lpcm.vob", streams.reserved_lpcm_header())
    assert [u["size"] for u in c.units] == ["320"] * 4
    assert of(c, "framing") == []


@pytest.mark.parametrize("pointer,sizes", [(0, ["640", "320", "320", "160"]),
                                           (20, ["660", "320", "320", "140"])])
def test_lpcm_frame_of_unknown_size_runs_to_the_pointer_without_a_loss(checked, probe, pointer,
                                                                      sizes):
    """No valid LPCM header yet: the first frame has no size and no grid end, so the next pointer
    is where it ends, not a pointer off the grid."""
    c = checked("lpcm.vob", streams.lpcm_size_from_the_second_header(pointer))
    assert [u["size"] for u in c.units] == sizes
    assert of(c, "framing") == []
    status, out, _ = run(probe, str(c.path), "--show", "units")
    assert status == 0 and [r["size"] for r in csv.DictReader(io.StringIO(out))] == sizes


def test_subpicture_takes_only_timestamps_of_its_own_first_packet(checked, probe):
    c = checked("spu.vob", streams.spu_size_over_two_packets())
    status, out, _ = run(probe, str(c.path), "--show", "units")
    rows = list(csv.DictReader(io.StringIO(out)))
    assert status == 0
    assert [(r["size"], r["pts"]) for r in rows] == [("64", "99000"), ("40", ""), ("30", "108000")]
    assert [u["inferred"] for u in c.units] == ["0", "", "0"]


@pytest.mark.parametrize("header,kind", [(b"", "?"), (b"\x00", "?"), (b"\x00\x10", "P")])
def test_picture_whose_coding_type_the_stream_does_not_hold(checked, probe, header, kind):
    """The stream ends inside the last picture header: a picture start code without its
    picture_coding_type is a picture of unknown kind, in both programs' tables."""
    c = checked("cut.mpg", streams.picture_cut_by_the_end(header))
    assert [u["kind"] for u in c.units] == ["I", kind]
    status, out, _ = run(probe, str(c.path), "--show", "units")
    assert status == 0
    assert [r["kind"] for r in csv.DictReader(io.StringIO(out))] == ["I", kind]


@pytest.mark.parametrize("middle,times", [
    # a sequence header after the last picture start code is for the pictures after the unit
    (streams.pic(2) + streams.pic(2) + streams.seq(6) + streams.SEQ_EXT + streams.slice_(30),
     ["1.100000", "1.140000", "1.180000", "1.200000"]),
    # one before it is the unit's own
    (streams.pic(2) + streams.seq(6) + streams.SEQ_EXT + streams.pic(2) + streams.slice_(30),
     ["1.100000", "1.140000", "1.160000", "1.180000"]),
    # the extension right after the last picture header is the one that counts
    (streams.pic(2) + streams.pic_ext(1) + streams.pic(2) + streams.pic_ext(3) + streams.slice_(30),
     ["1.100000", "1.140000", "1.180000", "1.220000"]),
    (streams.pic(2) + streams.pic_ext(3) + streams.pic(2) + streams.pic_ext(2) + streams.slice_(30),
     ["1.100000", "1.140000", "1.160000", "1.200000"]),
], ids=["sequence-after", "sequence-between", "frame-after-field", "field-after-frame"])
def test_unit_with_two_pictures_is_timed_by_the_last(checked, middle, times):
    """A picture header cut off by another before any slice: the unit lasts as the picture whose
    slices it holds, with the frame period in force before its start code."""
    c = checked("two.mpg", streams.unit_between_pictures(middle))
    assert [u["kind"] for u in c.units] == ["I", "P", "P", "P"]
    assert [u["decode_time"] for u in c.units] == times


# ---- an invariant over every stream of the tests ----

STREAMS = sorted(glob.glob(os.path.join(TESTS, "data", "samples", "*.*")) +
                 glob.glob(os.path.join(TESTS, "check", "muxers", "*.vob")) +
                 glob.glob(os.path.join(TESTS, "check", "muxers", "*.mpg")) +
                 glob.glob(os.path.join(TESTS, "probe", "data", "*.mpg")) +
                 glob.glob(os.path.join(TESTS, "dvd", "streams", "*.[vV][oO][bB]")))


@pytest.mark.parametrize("path", STREAMS, ids=os.path.basename)
def test_a_unit_whose_bytes_all_entered_leaves_a_fill_of_at_least_its_size(check, path, tmp_path):
    status, _, err = run(check, path, "--units", str(tmp_path / "u.csv"))
    assert status in (0, 1), err
    with open(tmp_path / "u.csv", newline="") as f:
        units = list(csv.DictReader(f))
    entered = [u for u in units if u["first_arrival"] and u["last_arrival"] and u["fill"]]
    assert entered or not units
    for u in entered:
        assert int(u["fill"]) >= int(u["size"]), u
