"""pssift-check on streams made by real muxers (see make_streams.sh, which made them).

PSSIFT_CHECK in the environment names the binary under test; without it these tests are
skipped. The streams are committed files: these tests never make them again.

Where it can, a test works out on its own what the check must report, with the small buffer
model below: it walks the packs and packets with lower_buffer_size.py's walker, cuts the video
and MPEG audio data into access units, gives them their decode times and places every data byte
in time, then compares with the check's violations row by row.
"""

import bisect
import csv
import io
import os
import subprocess
import sys
from fractions import Fraction

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from lower_buffer_size import walk  # noqa: E402

TICKS = 27_000_000  # the system clock, per second
HEADER = ["rule", "stream", "pack", "offset", "time", "amount"]

GENERIC = ["mplex_f0_mpeg1.mpg", "mplex_f3_mpeg2.mpg"]
LOWERED = {"mplex_f0_mpeg1_buffer_18k.mpg": "mplex_f0_mpeg1.mpg",
           "mplex_f3_mpeg2_buffer_18k.mpg": "mplex_f3_mpeg2.mpg"}
LOWERED_SIZE = 18 * 1024


def stream_file(name):
    return os.path.join(HERE, name)


@pytest.fixture
def check():
    path = os.environ.get("PSSIFT_CHECK")
    if not path:
        pytest.skip("PSSIFT_CHECK names no binary")
    return os.path.abspath(path)


def run_check(binary, name, tmp_path, units=False):
    """Runs the check on one stream; returns (exit status, standard output, violation rows),
    and with units=True also the rows of its units CSV."""
    violations = tmp_path / "violations.csv"
    args = [binary, stream_file(name), "--csv", str(violations)]
    if units:
        args += ["--units", str(tmp_path / "units.csv")]
    done = subprocess.run(args, capture_output=True)
    out = done.stdout.decode()
    assert done.returncode in (0, 1), done.stderr.decode()
    reader = csv.reader(io.StringIO(violations.read_text()))
    assert next(reader) == HEADER
    rows = [dict(zip(HEADER, r)) for r in reader]
    if not units:
        return done.returncode, out, rows
    with open(tmp_path / "units.csv", newline="") as f:
        return done.returncode, out, rows, list(csv.DictReader(f))


def of_rule(rows, rule):
    return [r for r in rows if r["rule"] == rule]


DVD_STRUCTURE = {"nav-missing", "nav-layout", "nav-empty", "nav-lbn", "nav-scr", "vobu-ea",
                 "vobu-ref-ea", "vobu-sri", "vobu-synci", "vobu-ptm", "vobu-length", "vobu-start",
                 "dvd-video-rate", "dvd-gop", "dvd-audio-number"}


def split_dvd_structure(rows):
    """(the buffer model's rows, the DVD-Video structure's rows)."""
    return ([r for r in rows if r["rule"] not in DVD_STRUCTURE],
            [r for r in rows if r["rule"] in DVD_STRUCTURE])


def nav_packs(data):
    """(pack number, pack offset) of every NAV pack as DVD muxers lay them out: the PCI packet
    (private stream 2, 980 bytes, first payload byte 0x00) 38 bytes into the pack."""
    packs, _ = walk(data)
    return [(k.index, k.offset) for k in packs
            if data[k.offset + 38:k.offset + 45] == b"\x00\x00\x01\xbf\x03\xd4\x00"]


def assert_raw_dvd_output(name, rows):
    """A muxer's raw DVD output: each NAV pack is a placeholder (nav-empty, at its PCI data)
    and breaks nothing else of the DVD-Video structure."""
    expected = [("nav-empty", str(pack), str(offset + 45)) for pack, offset in nav_packs(read(name))]
    assert expected
    assert [(r["rule"], r["pack"], r["offset"]) for r in rows] == expected


# --- the model --------------------------------------------------------------------------------

FRAME_RATES = {1: Fraction(24000, 1001), 2: Fraction(24), 3: Fraction(25),
               4: Fraction(30000, 1001), 5: Fraction(30), 6: Fraction(50),
               7: Fraction(60000, 1001), 8: Fraction(60)}
MPEG1_LAYER2_KBPS = [0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384]
MPEG1_RATES = {0: 44100, 1: 48000, 2: 32000}


class Stream:
    """The data bytes of one stream: their file offsets, and the packets that carry them."""

    def __init__(self, data, packets, stream_id):
        self.packets = [p for p in packets if p.stream_id == stream_id and p.payload < p.end]
        self.offsets = []            # file offset of each data byte, in stream order
        self.packet_of = []          # the packet of each data byte
        self.spans = []              # (packet, first position, one past the last)
        for p in self.packets:
            first = len(self.offsets)
            self.offsets.extend(range(p.payload, p.end))
            self.packet_of.extend([p] * (p.end - p.payload))
            self.spans.append((p, first, len(self.offsets)))
        self.es = b"".join(data[p.payload:p.end] for p in self.packets)

    def arrival(self, position):
        p = self.packet_of[position]
        return arrival(p.pack, self.offsets[position])


def arrival(pack, offset):
    """t(i) = SCR + (i - i') x 27 000 000 / R, i' = the pack start code's offset + 8."""
    return pack.scr27 + Fraction((offset - (pack.offset + 8)) * TICKS, pack.rate)


def video_units(s):
    """[(first position, one past the last, [picture start code positions])]: a unit begins at
    the first sequence header, group or picture start code after slice data (or the stream's
    first); the first unit begins at the first data byte."""
    starts, pictures = [], []
    after_slice = True
    frame_ticks = None
    k = 0
    while True:
        k = s.es.find(b"\x00\x00\x01", k)
        if k < 0 or k + 3 >= len(s.es):
            break
        code = s.es[k + 3]
        if code in (0x00, 0xB3, 0xB8):
            if after_slice:
                starts.append(k)
                after_slice = False
            if code == 0x00:
                pictures.append(k)
            if code == 0xB3 and frame_ticks is None:
                frame_ticks = TICKS / FRAME_RATES[s.es[k + 7] & 0x0F]
        elif 0x01 <= code <= 0xAF or code == 0xB7:
            after_slice = True
        k += 3
    starts[0] = 0
    ends = starts[1:] + [len(s.es)]
    return [(a, b, [q for q in pictures if a <= q < b]) for a, b in zip(starts, ends)], frame_ticks


def audio_units(s):
    """MPEG-1 Layer II frames back to back from the first sync word (no framing loss here)."""
    k = s.es.find(b"\xff")
    while not (s.es[k] == 0xFF and s.es[k + 1] & 0xF0 == 0xF0):
        k = s.es.find(b"\xff", k + 1)
    frames = []
    fs = None
    while k + 4 <= len(s.es):
        h = s.es[k:k + 4]
        assert h[0] == 0xFF and h[1] & 0xFE == 0xFC, "an MPEG-1 Layer II sync word"
        fs = MPEG1_RATES[(h[2] >> 2) & 3]
        size = 144 * MPEG1_LAYER2_KBPS[h[2] >> 4] * 1000 // fs + ((h[2] >> 1) & 1)
        frames.append(k)
        k += size
    ends = frames[1:] + [len(s.es)]
    units = [(a, b, [a]) for a, b in zip(frames, ends)]
    units[0] = (0, units[0][1], units[0][2])
    return units, Fraction(1152 * TICKS, fs)


class Unit:
    def __init__(self, stream, first, end, anchors):
        self.stream = stream
        self.first = first           # positions in the stream's data
        self.last = end - 1
        self.size = end - first
        self.anchors = anchors
        self.td = None
        self.coded = False

    @property
    def first_offset(self):
        return self.stream.offsets[self.first]

    @property
    def last_offset(self):
        return self.stream.offsets[self.last]

    @property
    def last_packet(self):
        return self.stream.packet_of[self.last]


def units_of(data, stream_id):
    """The access units of a video (0xE0) or MPEG audio (0xC0) stream with their decode times:
    a packet's DTS (else PTS) goes to the unit of the first anchor in its payload; a unit
    without one follows the unit before it by that unit's duration."""
    _, packets = walk(data)
    s = Stream(data, packets, stream_id)
    cut, duration = (video_units if stream_id >= 0xE0 else audio_units)(s)
    units = [Unit(s, a, b, anchors) for a, b, anchors in cut]
    for p, a, b in s.spans:
        if p.pts is None:
            continue
        owner = next((u for u in units for q in u.anchors if a <= q < b), None)
        if owner is not None and not owner.coded:
            owner.td = (p.dts if p.dts is not None else p.pts) * 300
            owner.coded = True
    for before, u in zip(units, units[1:]):
        if u.td is None and before.td is not None:
            u.td = before.td + duration
    return s, units


def buffer_size(s):
    p = next(p for p in s.packets if p.buffer_field is not None)
    return p.size * (1024 if p.scale else 128)


def overflow_rows(data, stream_id):
    """What the overflow rule reports for one stream: {packet index: (pack, offset, time, bytes
    over)}. The fill is checked just before each removal (bytes of later units that arrive at
    the removal's instant are not in yet; the unit's own are) and after the last data byte of
    each packet; one row per packet, its earliest excess, at the last byte arrived. Also returns
    the peak fill and the size. For streams whose bytes arrive in file order."""
    s, units = units_of(data, stream_id)
    size = buffer_size(s)
    removals = []
    for u in units:
        removals.append(max(u.td, s.arrival(u.last), removals[-1] if removals else 0))
    checks = []   # (position of the last byte arrived, fill)
    arrived = removed = 0
    r = 0
    for position in range(len(s.es)):
        t = s.arrival(position)
        while r < len(units) and removals[r] <= t:
            if units[r].last >= position:  # its last byte arrives at its removal: it is in
                checks.append((units[r].last, units[r].last + 1 - removed))
            elif position:
                checks.append((position - 1, arrived - removed))
            removed += units[r].size
            r += 1
        arrived += 1
        p = s.packet_of[position]
        if s.offsets[position] == p.end - 1:
            checks.append((position, arrived - removed))
    rows = {}
    for position, fill in checks:
        p = s.packet_of[position]
        if fill > size and p.index not in rows:
            rows[p.index] = (p.pack.index, s.offsets[position], s.arrival(position), fill - size)
    return rows, max(fill for _, fill in checks), size


def underflow_rows(data, stream_id):
    """[(pack, offset of the unit's last byte, td, ticks late)] for every unit whose last byte
    arrives after its decode time."""
    s, units = units_of(data, stream_id)
    late = []
    for u in units:
        t = s.arrival(u.last)
        if u.td is not None and t > u.td:
            late.append((u.last_packet.pack.index, u.last_offset, u.td, t - u.td))
    return late


def unit_rows(data, stream_id):
    """Each unit as the units CSV gives it: offset, size, arrival of its first and last bytes,
    decode time, inferred, and the fill just before it leaves: the bytes that arrived before
    its removal, in any order (a pack that comes too early puts its bytes in before the end of
    the pack in front of it), and all of its own and of the units before it (a unit leaves
    whole), less the units removed before it."""
    s, units = units_of(data, stream_id)
    size = buffer_size(s)
    times = [s.arrival(k) for k in range(len(s.es))]
    ordered = sorted(times)
    rows = []
    removal = 0
    removed = 0
    for u in units:
        removal = max(u.td, times[u.last], removal)
        arrived = bisect.bisect_left(ordered, removal)
        for _, a, b in s.spans:  # the unit's own bytes and those before it that arrive later
            if a <= u.last:
                end = min(b, u.last + 1)
                arrived += end - bisect.bisect_left(times, removal, a, end)
        rows.append({"offset": str(u.first_offset), "size": str(u.size),
                     "first_arrival": seconds(s.arrival(u.first)),
                     "last_arrival": seconds(s.arrival(u.last)), "decode_time": seconds(u.td),
                     "inferred": "0" if u.coded else "1", "fill": str(arrived - removed),
                     "buffer_size": str(size)})
        removed += u.size
    return rows


def delay_rows(data, stream_id):
    """[(pack, offset of the unit's first byte, td, ticks over 1 s)] for every unit that waits
    more than 1 s in the buffer, from its first byte's arrival to its decode time (no still
    pictures in these streams)."""
    s, units = units_of(data, stream_id)
    rows = []
    for u in units:
        wait = u.td - s.arrival(u.first)
        if wait > TICKS:
            rows.append((s.packet_of[u.first].pack.index, u.first_offset, u.td, wait - TICKS))
    return rows


def margins(data, stream_id):
    """(longest wait in the buffer, least time between a unit's last byte and its decode time),
    in ticks."""
    s, units = units_of(data, stream_id)
    return (max(u.td - s.arrival(u.first) for u in units),
            min(u.td - s.arrival(u.last) for u in units))


def six_places(value):
    """An exact value with 6 decimals, rounded half away from zero."""
    value = Fraction(value)
    millionths = int(abs(value) * 10 ** 6 + Fraction(1, 2))
    sign = "-" if value < 0 and millionths else ""
    return f"{sign}{millionths // 10 ** 6}.{millionths % 10 ** 6:06d}"


def seconds(ticks):
    return six_places(Fraction(ticks) / TICKS)


def ms(ticks):
    return six_places(Fraction(ticks) * 1000 / TICKS)


def read(name):
    with open(stream_file(name), "rb") as f:
        return f.read()


# --- the model on the streams, without the check --------------------------------------------

@pytest.mark.parametrize("name", GENERIC + list(LOWERED))
def test_model_reads_the_streams(name):
    data = read(name)
    for stream_id in (0xE0, 0xC0):
        s, units = units_of(data, stream_id)
        assert units and all(u.td is not None for u in units)
        assert sum(u.size for u in units) == len(s.es)


@pytest.mark.parametrize("lowered, original", sorted(LOWERED.items()))
def test_lowered_streams_differ_only_in_the_video_buffer_fields(lowered, original):
    new, old = read(lowered), read(original)
    assert len(new) == len(old)
    _, packets = walk(old)
    fields = [p.buffer_field for p in packets if p.stream_id == 0xE0 and p.buffer_field]
    assert fields
    changed = [i for i in range(len(old)) if old[i] != new[i]]
    assert set(changed) <= {j for f in fields for j in (f, f + 1)}
    for p in walk(new)[1]:
        if p.stream_id == 0xE0 and p.buffer_field:
            assert (p.scale, p.size) == (1, 18)


# --- the check ----------------------------------------------------------------------------------

@pytest.mark.parametrize("name", GENERIC)
def test_generic_mplex_streams_pass(check, name, tmp_path):
    status, out, rows = run_check(check, name, tmp_path)
    assert status == 0, out
    assert "PASS" in out
    assert rows == []


def test_generic_mpeg2_least_slack(check, tmp_path):
    """The passing margin, checked by hand from pssift-probe's tables of mplex_f3_mpeg2.mpg:
    video unit 21 (I, 8768 bytes from offset 18132, decode time 1.120000 s inferred) ends at
    29067, just before unit 33 (29068), in pack 14 (at 28672, SCR 20 643 840, 37 500 bytes/s):
    20 643 840 + (29067 - 28680) x 720 = 20 922 480 ticks, 0.774907 s, 9 317 520 ticks =
    345.093333 ms before its decode time: the least of the video stream."""
    status, out, rows, units = run_check(check, "mplex_f3_mpeg2.mpg", tmp_path, units=True)
    assert status == 0 and rows == []
    row = next(r for r in units if r["unit"] == "21")
    assert (row["stream"], row["offset"], row["size"], row["last_arrival"],
            row["decode_time"]) == ("Video stream 0", "18132", "8768", "0.774907", "1.120000")
    _, least = margins(read("mplex_f3_mpeg2.mpg"), 0xE0)
    assert ms(least) == "345.093333"


@pytest.mark.parametrize("name", GENERIC)
def test_generic_mplex_streams_have_room_left(name):
    """The margins that make them pass: the video peak fill stays below its buffer."""
    data = read(name)
    rows, peak, size = overflow_rows(data, 0xE0)
    assert rows == {} and peak < size
    for stream_id in (0xE0, 0xC0):
        longest, least = margins(data, stream_id)
        assert longest <= TICKS and least >= 0


# Two of them checked by hand from pssift-probe's tables of ffmpeg_dvd_muxdelay.vob:
#  - the first picture (I, 8811 bytes, DTS 45000: td 13 500 000 ticks) ends at offset 11001,
#    in pack 5 (pack start code at 10240, SCR 13 719 300, 1 260 000 bytes/s): it arrives at
#    13 719 300 + (11001 - 10248) x 150 / 7 = 13 735 435 5/7 ticks, 235 435 5/7 ticks late,
#    8.719841 ms;
#  - the first audio frame (192 bytes from offset 12320, PTS 47698: td 14 309 400) ends at
#    12511, in pack 6 (at 12288, SCR 14 309 700): 14 309 700 + 215 x 150 / 7 =
#    14 314 307 1/7 ticks, 4 907 1/7 ticks late, 0.181746 ms.
FFMPEG_DVD_UNDERFLOWS_BY_HAND = [
    {"rule": "underflow", "stream": "Video stream 0", "pack": "5", "offset": "11001",
     "time": "0.500000", "amount": "8.719841"},
    {"rule": "underflow", "stream": "MPEG Audio stream 0", "pack": "6", "offset": "12511",
     "time": "0.529978", "amount": "0.181746"},
]


def test_ffmpeg_dvd_tiny_muxdelay_underflows(check, tmp_path):
    """The first pack's SCR (0.500011 s) is already past the first decode time (0.500000 s):
    at 10.08 Mbit/s 17 pictures and 8 audio frames come late, and nothing else is wrong
    (2048-byte packs, the DVD rate)."""
    name = "ffmpeg_dvd_muxdelay.vob"
    status, out, rows = run_check(check, name, tmp_path)
    assert status == 1, out
    rows, structure = split_dvd_structure(rows)
    assert_raw_dvd_output(name, structure)
    assert {r["rule"] for r in rows} == {"underflow"} and len(rows) == 25
    assert rows[:2] == FFMPEG_DVD_UNDERFLOWS_BY_HAND
    data = read(name)
    for stream_id, stream in ((0xE0, "Video stream 0"), (0xC0, "MPEG Audio stream 0")):
        expected = [[str(pack), str(offset), seconds(td), ms(late)]
                    for pack, offset, td, late in underflow_rows(data, stream_id)]
        got = [[r["pack"], r["offset"], r["time"], r["amount"]]
               for r in of_rule(rows, "underflow") if r["stream"] == stream]
        assert got == expected, stream


# Two of them checked by hand from pssift-probe's tables of mplex_f3_mpeg2_buffer_18k.mpg
# (video buffer 18 432 bytes; 37 500 bytes/s, so one byte every 720 ticks; the first removal is
# picture 0's at td 0.720000 s = 19 440 000 ticks):
#  - packet 12 ends at offset 26623, in pack 12 (at 24576, SCR 17 694 720): 17 694 720 +
#    2039 x 720 = 19 162 800 ticks, 0.709733 s, before any removal; the video packets 0-5, 7,
#    8, 10-12 have brought 22 201 bytes: 3769 over;
#  - in pack 13 (at 26624, SCR 19 169 280) byte 26632 + 376 = 27008 arrives exactly at
#    19 440 000, after the removal; just before it, the 361 bytes 26647-27007 of packet 13 are
#    in (the last at 19 439 280 ticks, 0.719973 s): 22 562 bytes, the peak, 4130 over.
LOWERED_OVERFLOWS_BY_HAND = {
    "mplex_f3_mpeg2_buffer_18k.mpg": [(12, 26623, "0.709733", 3769),
                                      (13, 27007, "0.719973", 4130)],
}


@pytest.mark.parametrize("lowered, original", sorted(LOWERED.items()))
def test_lowered_buffer_overflows(check, lowered, original, tmp_path):
    data = read(lowered)
    expected, peak, size = overflow_rows(data, 0xE0)
    assert size == LOWERED_SIZE and peak > size and expected
    status, out, rows = run_check(check, lowered, tmp_path)
    assert status == 1, out
    overflows = of_rule(rows, "overflow")
    assert {r["rule"] for r in rows} == {"overflow"}
    _, packets = walk(data)
    video = [p for p in packets if p.stream_id == 0xE0]
    for r in overflows:
        assert r["stream"] == "Video stream 0"
        assert int(r["amount"]) > 0
        assert any(p.payload <= int(r["offset"]) < p.end for p in video), r
    got = [(int(r["pack"]), int(r["offset"]), r["time"], int(r["amount"])) for r in overflows]
    assert got == [(pack, offset, seconds(t), over)
                   for pack, offset, t, over in expected.values()]
    for row in LOWERED_OVERFLOWS_BY_HAND.get(lowered, []):
        assert row in got
    # The same stream with the buffer size mplex gave it passes.
    status, out, rows = run_check(check, original, tmp_path)
    assert status == 0 and rows == []


# mplex's DVD profile sends at 10.08 Mbit/s into a 232 kB video buffer and places some small
# pictures' first bytes in packs that arrive more than 1 s before their decode time. Checked by
# hand from pssift-probe's tables (--show packs, --show units) of mplex_f8_dvd.vob:
#  - video picture 26 (B, 165 bytes, decode time 1.120000 s, inferred) begins at offset 54338
#    in pack 26 (pack start code at 53248, SCR 2 720 914, 1 260 000 bytes/s): it arrives at
#    2 720 914 + (54338 - 53256) x 27e6 / 1 260 000 = 2 744 099 5/7 ticks and waits
#    30 240 000 - 2 744 099 5/7 = 27 495 900 2/7 ticks, 18.366677 ms over 1 s;
#  - video picture 42 (B, 168 bytes, decode time 1.760000 s) begins at offset 73704 in pack 35
#    (pack start code at 71680, SCR 16 808 228): 16 808 228 + 2016 x 150 / 7 = 16 851 428
#    ticks, a wait of 47 520 000 - 16 851 428 = 30 668 572 ticks, 135.873037 ms over 1 s.
MPLEX_DVD_DELAYS = [  # pack, offset, time, ms over 1 s
    (26, 54338, "1.120000", "18.366677"),
    (26, 54503, "1.160000", "58.235725"),
    (26, 54637, "1.200000", "98.129376"),
    (27, 56784, "1.280000", "18.761915"),
    (27, 57065, "1.320000", "58.538899"),
    (29, 60039, "1.400000", "17.524635"),
    (33, 68913, "1.520000", "13.453180"),
    (33, 69161, "1.560000", "53.256354"),
    (35, 72275, "1.640000", "17.007164"),
    (35, 72435, "1.680000", "56.880180"),
    (35, 73550, "1.720000", "95.995259"),
    (35, 73704, "1.760000", "135.873037"),
    (36, 74530, "1.840000", "12.042878"),
    (36, 74672, "1.880000", "51.930180"),
    (41, 84552, "2.000000", "14.552413"),
]


def test_mplex_dvd_delays():
    """The model finds the same delays as were checked by hand."""
    data = read("mplex_f8_dvd.vob")
    assert [(pack, offset, seconds(td), ms(over))
            for pack, offset, td, over in delay_rows(data, 0xE0)] == MPLEX_DVD_DELAYS
    assert delay_rows(data, 0xC0) == []
    assert underflow_rows(data, 0xE0) == [] and underflow_rows(data, 0xC0) == []
    assert overflow_rows(data, 0xE0)[0] == {}


def test_mplex_dvd_stream(check, tmp_path):
    status, out, rows = run_check(check, "mplex_f8_dvd.vob", tmp_path)
    assert status == 1, out
    rows, structure = split_dvd_structure(rows)
    assert_raw_dvd_output("mplex_f8_dvd.vob", structure)
    assert [(int(r["pack"]), int(r["offset"]), r["time"], r["amount"])
            for r in rows] == MPLEX_DVD_DELAYS
    assert {(r["rule"], r["stream"]) for r in rows} == {("delay", "Video stream 0")}


@pytest.mark.parametrize("name", GENERIC + sorted(LOWERED) + ["ffmpeg_dvd_muxdelay.vob",
                                                            "mplex_f8_dvd.vob"])
def test_units_csv_follows_the_model(check, name, tmp_path):
    """Every access unit's arrivals, decode time and fill, as the model works them out."""
    *_, units = run_check(check, name, tmp_path, units=True)
    data = read(name)
    columns = ["offset", "size", "first_arrival", "last_arrival", "decode_time", "inferred",
               "fill", "buffer_size"]
    for stream_id, stream in ((0xE0, "Video stream 0"), (0xC0, "MPEG Audio stream 0")):
        got = [{c: r[c] for c in columns} for r in units if r["stream"] == stream]
        assert got == unit_rows(data, stream_id), stream
    assert {r["stream"] for r in units} == {"Video stream 0", "MPEG Audio stream 0"}
    assert {r["segment"] for r in units} == {"0"}
