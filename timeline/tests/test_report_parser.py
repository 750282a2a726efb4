"""The level-1 report parser: the series, the events and the summary it makes of a report."""

import glob
import io
import os
import re

import pytest

from conftest import DATA, PROJECT_TESTS, data, run_pssift
from pssift_timeline.sources import report as pt

INF = float("inf")


def parse_text(text):
    return pt.parse_report(io.BytesIO(text.encode()))


def parse_file(name):
    with open(data(name), "rb") as f:
        return pt.parse_report(f)


def expected_summary(name):
    """The summary lines of a stored run, without the lines naming the output files."""
    with open(data(name)) as f:
        return [line for line in f.read().splitlines()
                if not line.startswith(("Picture: ", "CSV: "))]


def test_hand_written_dvd_report_gives_exact_events_series_and_summary():
    # A DVD title joined from two recordings: a jump of 1.1 s at pack 4, the clock restarting
    # at pack 5, PTS and DTS underflows, substreams named by the line after their lead line,
    # padding lines that psSIFT leaves open, an empty private stream 1 payload, and a
    # stream_id without a name.
    tl = parse_file("joined_title.vob.L1.txt")
    assert pt.summary_lines(tl) == expected_summary("joined_title.vob.summary.txt")
    assert tl.complete and tl.fatal is None
    assert tl.restarts == [(5, 1_500_000_000, b"2500.000000", b"20.000000")]
    assert tl.jumps == [(4, 1_500_000_000, b"1400.000000", b"2500.000000")]

    # Packs lie at 0, 0.1 ms, 0.2 ms, 400 ms, 1500 ms (jump), 1500 ms (restart) and 1540 ms
    # of the timeline; 1540 ms in at most 4096 bins makes bins of 2**19 ns.
    assert tl.bin_ns == 1 << 19
    assert tl.pack_bins == {0: [0, 2], 762: [3, 3], 2861: [4, 5], 2937: [6, 6]}
    assert tl.restart_bins == {2861: 1} and tl.jump_bins == {2861: 1}
    assert tl.end_ns == 1_540_000_000
    video = tl.streams["Video Stream 0"]
    assert video.bins == {
        0: [499.9, 499.9, 459.9, 459.9, INF, -INF, INF, -INF],
        762: [140.0, 140.0, 0.0, 0.0, INF, -INF, 0.0, 0.0],
        2861: [-100.0, 500.0, -140.0, 460.0, -100.0, -100.0, -140.0, -140.0],
    }
    assert tl.streams["Substream 0x1F"].bins == {
        762: [-100.0, -100.0, INF, -INF, -100.0, -100.0, INF, -INF]}
    assert tl.streams["AC3 Audio stream 0"].bins == {
        0: [399.8, 399.8, INF, -INF, INF, -INF, INF, -INF],
        2937: [360.0, 360.0, INF, -INF, INF, -INF, INF, -INF]}

    # Packets per second, in the timeline's seconds 0 and 1: [fewest, most, seconds counted].
    assert tl.second_shift == 0
    assert video.rates == {0: [2, 2, 1], 1: [2, 2, 1]}
    assert tl.streams["Padding Stream"].rates == {0: [2, 2, 1], 1: [1, 1, 1]}
    assert tl.streams["Private Stream 2"].rates == {0: [2, 2, 1]}
    assert list(tl.streams) == [
        "Private Stream 2", "Video Stream 0", "AC3 Audio stream 0", "Padding Stream",
        "MPEG Audio Stream 0", "Subpicture stream 0", "Substream 0x1F", "Private Stream 1",
        "Other stream 0x05"]


def test_csv_rows_hold_the_report_texts():
    out = io.BytesIO()
    with open(data("joined_title.vob.L1.txt"), "rb") as f:
        pt.parse_report(f, out.write)
    with open(data("joined_title.vob.csv"), "rb") as f:
        assert pt.CSV_HEADER + out.getvalue() == f.read()


BANNER = ("psSIFT - version 1.7, an MPEG program stream analyser by the psSIFT authors\n"
          "  Fast paths: thanks to everyone who profiled it on multi-gigabyte streams\n\n")
MPEG1_HEAD = BANNER + "\nFile cut.mpg is an MPEG-1 Program Stream\n"


def test_mpeg1_report_cut_short_by_psSIFTs_fatal_message():
    text = (MPEG1_HEAD
            + "\n\nPACK #0, pack_start_code = 000001BA, SCR = 20.000000 ms\n"
            "  packet #0\n"
            "  stream_id = C0  MPEG Audio Stream 0, PTS = 20.000000 ms underflow\n"
            "  stream_id = BE  Padding Stream, PTS = 10.000000 ms, DTS = 5.000000 ms\n"
            "\n\nPACK #1, pack_start_code = 000001BA, SCR = 30.000000 ms\n"
            "  packet #1\n"
            "  stream_id = C0  MPEG Audio Stream 0, PTS = 40.000000 ms, DTS = 30.000000 ms underflow\n"
            "  stream_id = BE  Padding Stream, \n"
            "  Invalid bits in MPEG-1 file\n")
    tl = parse_text(text)
    assert tl.fatal == "Invalid bits in MPEG-1 file" and not tl.complete
    assert tl.stream_kind == "MPEG-1 Program Stream"
    assert pt.summary_lines(tl) == [
        "File cut.mpg, MPEG-1 Program Stream",
        "Packs: 2",
        "Duration: 0.010000 s in 1 clock segment",
        "Clock restarts: 0",
        "Clock jumps over 0.7 s: 0",
        "  MPEG Audio Stream 0: 2 packets, 2 timestamped, PTS 20.000000 to 40.000000 ms, "
        "PTS - SCR 0.000000 to 10.000000 ms, underflows: 1 PTS, 1 DTS",
        "  Padding Stream: 2 packets, 1 timestamped, PTS 10.000000 to 10.000000 ms, "
        "PTS - SCR -10.000000 to -10.000000 ms, no underflows",
    ]


@pytest.mark.parametrize("ending, message", [
    ("  stream_id = E0  Video Stream 0, \n    pack header field flag value not allowed in "
     "program streams\n", "pack header field flag value not allowed in program streams"),
    ("  stream_id = E0  Video Stream 0, Unable to set file position.\n",
     "Unable to set file position."),
    ("  stream_id = BE  Padding Stream, \nUnable to read from file cut.mpg.\n",
     "Unable to read from file cut.mpg."),
])
def test_fatal_messages_end_the_report_also_behind_an_open_lead_line(ending, message):
    text = (BANNER + "\nFile cut.mpg is an MPEG-2 Program Stream\n"
            "\n\nPACK #0, pack_start_code = 000001BA, SCR = 20.000000 ms\n  packet #0\n"
            + ending + "\n")
    tl = parse_text(text)
    assert tl.fatal == message and tl.packs == 1


@pytest.mark.parametrize("text, message", [
    (BANNER + "No pack start code found in file x.mpg.\n",
     "No pack start code found in file x.mpg."),
    (BANNER + "Unable to read from file empty.mpg.\n", "Unable to read from file empty.mpg."),
])
def test_report_of_a_run_that_could_not_start(text, message):
    tl = parse_text(text)
    assert tl.fatal == message and tl.packs == 0 and tl.file_name is None


def test_report_without_summary_is_incomplete():
    text = MPEG1_HEAD + "\n\nPACK #0, pack_start_code = 000001BA, SCR = 20.000000 ms\n  pac"
    tl = parse_text(text)
    assert not tl.complete and tl.fatal is None and tl.packs == 1


@pytest.mark.parametrize("text, words", [
    ("", "the input is empty"),
    ("hello\nworld\n", "line 1: 'hello'"),
    (BANNER + "\npsSIFT is an MPEG program stream analyzer\n\n", "usage text"),
    (MPEG1_HEAD + "\n\nPACK #0, pack_start_code = 000001BA\n  0010 = 2\n",
     "another level (line 8"),
    (MPEG1_HEAD + "\n PS v0 a0\n", "another level (line 7"),
    (MPEG1_HEAD + "\n\nPACK #0, pack_start_code = 000001BA, SCR = 2.5 ms\n",
     "line 8: 'PACK #0, pack_start_code = 000001BA, SCR = 2.5 ms'"),
    (MPEG1_HEAD + "\n\nPACK #0, pack_start_code = 000001BA, SCR = 1.000000 ms\n"
     "  stream_id = E0  Video Stream 0, PTS = 1.000000 ms, DTS = x\n", "line 9"),
    (MPEG1_HEAD + "\n\nPACK #0, pack_start_code = 000001BA, SCR = 1.000000 ms\n"
     "  stream_id = E1  Video Stream 0, \n", "line 9"),
    (MPEG1_HEAD + "\n\nSummary:\n\nMPEG Packs = 0\nbye\n", "in the summary, line 11"),
    (MPEG1_HEAD + "  Invalid bits in MPEG-1 file\nmore\n", "text after psSIFT's message"),
])
def test_text_that_is_not_a_level_1_report_is_refused(text, words):
    with pytest.raises(pt.ReportError) as caught:
        parse_text(text)
    assert words in str(caught.value)


def long_report(packs, restart_every, spike_at, underflow_at):
    """A made-up level-1 report of a long stream, one line at a time: a video packet with PTS
    and DTS in every pack, the clock restarting every restart_every packs, one PTS far ahead
    at pack spike_at and a DTS underflow at each pack of underflow_at."""
    yield b"File long.vob is an MPEG-2 Program Stream\n"
    for n in range(packs):
        scr_ns = (n % restart_every) * 3_000_000          # 3 ms per pack
        yield b"\n"
        yield b"PACK #%d, pack_start_code = 000001BA, SCR = %s ms\n" % (
            n, pt.format_ms(scr_ns).encode())
        yield b"  packet #%d\n" % n
        pts = scr_ns + (60_000_000_000 if n == spike_at else 400_000_000 + (n % 7) * 1_000_000)
        dts = scr_ns - 1_000_000 if n in underflow_at else scr_ns + 300_000_000
        yield b"  stream_id = E0  Video Stream 0, PTS = %s ms, DTS = %s ms%s\n" % (
            pt.format_ms(pts).encode(), pt.format_ms(dts).encode(),
            b" underflow" if n in underflow_at else b"")
        yield b"    0 - picture_start_code\n"
    yield b"Summary:\n"
    yield b"MPEG Packs = %d\n" % packs


def test_reduction_keeps_every_extreme_and_underflow_in_bounded_bins():
    packs = 200_000
    underflows = {17, 90_001, 199_999}
    tl = pt.parse_report(long_report(packs, 50_000, 123_456, underflows))
    video = tl.streams["Video Stream 0"]
    assert tl.restart_count == 3 and tl.jump_count == 0
    assert tl.end_ns == (packs - 4) * 3_000_000      # four segments of 49999 steps, laid on
    assert len(tl.pack_bins) <= pt.BIN_LIMIT and len(video.bins) <= pt.BIN_LIMIT
    assert len(video.rates) <= pt.BIN_LIMIT
    assert min(b[0] for b in video.bins.values()) == 400.0
    assert max(b[1] for b in video.bins.values()) == 60_000.0
    under = [b for b in video.bins.values() if b[6] != INF]
    assert len(under) == 3 and all(b[6] == b[7] == -1.0 for b in under)
    assert video.dts_underflows == 3 and video.pts_underflows == 0
    first = min(tl.pack_bins)
    assert tl.pack_bins[first][0] == 0 and max(b[1] for b in tl.pack_bins.values()) == packs - 1
    # Every second of the timeline holds 333 or 334 packs, apart from the last one.
    rates = sorted(video.rates.items())
    assert all(r[0] >= 333 and r[1] <= 334 for _, r in rates[:-1])


def summary_counts(report):
    """psSIFT's own packet counts from its summary, by the names the lead lines use, and the
    names of the substream lines among them."""
    counts, substreams = {}, set()
    tail = report.split(b"\nSummary:\n", 1)[1].decode()
    for line in tail.splitlines():
        m = re.fullmatch(r"( *)(.*) packets = (\d+), total bytes = \d+", line)
        if m:
            name = re.sub(r"^(Video|MPEG Audio) stream", r"\1 Stream", m.group(2))
            counts[name] = int(m.group(3))
            if m.group(1):
                substreams.add(name)
        elif line.startswith("MPEG Packs = "):
            counts["MPEG Packs"] = int(line.split(" = ")[1])
    return counts, substreams


def bundled_streams():
    found = []
    for pattern in ("data/samples/*", "e2e/*/*"):
        for path in sorted(glob.glob(os.path.join(PROJECT_TESTS, pattern))):
            if os.path.isfile(path) and path.lower().endswith((".mpg", ".vob")):
                found.append(path)
    return found


def test_every_bundled_stream_parses_and_agrees_with_psSIFTs_own_counts(pssift):
    streams = bundled_streams()
    assert len(streams) > 20
    for stream in streams:
        report = run_pssift(pssift, stream)
        tl = pt.parse_report(io.BytesIO(report))
        if tl.fatal is not None:
            assert b"\nSummary:\n" not in report, stream
            continue
        assert tl.complete, stream
        counts, substreams = summary_counts(report)
        assert counts.pop("MPEG Packs") == tl.packs, stream
        ours = {s.name: s.packets for s in tl.streams.values()}
        # The summary counts private stream 1 as a whole and, in DVD files, by substream; the
        # timeline names each packet once: by its substream line, or else Private Stream 1.
        private1 = counts.pop("Private Stream 1", 0)
        assert ours.pop("Private Stream 1", 0) + sum(counts[n] for n in substreams) == private1
        assert ours == counts, stream


def test_generated_mpeg1_report_with_restart_jump_and_underflows(pssift):
    stream = os.path.join(PROJECT_TESTS, "e2e", "timestamps", "scr_pts_mpeg1.mpg")
    tl = pt.parse_report(io.BytesIO(run_pssift(pssift, stream)))
    assert [(p, prev, now) for p, _, prev, now in tl.restarts] == [
        (1, b"1.000000", b"0.000000")]
    assert [(p, prev, now) for p, _, prev, now in tl.jumps] == [
        (2, b"0.000000", b"95443717.677778")]
    video = tl.streams["Video Stream 0"]
    assert (video.packets, video.timestamped, video.pts_underflows, video.dts_underflows) == (
        9, 9, 5, 2)
    assert tl.streams["Padding Stream"].pts_underflows == 0
    assert tl.stream_kind == "MPEG-1 Program Stream"


def test_report_saved_with_crlf_line_ends_reads_the_same():
    with open(data("joined_title.vob.L1.txt"), "rb") as f:
        text = f.read()
    crlf = pt.parse_report(io.BytesIO(text.replace(b"\n", b"\r\n")).readlines())
    assert pt.summary_lines(crlf) == expected_summary("joined_title.vob.summary.txt")


def test_damaged_reports_are_read_or_refused_never_crash():
    # Random damage to a report: bytes changed, lines dropped, doubled or cut. Each result is
    # either read (a report whose damage still reads as one) or refused with a ReportError.
    import random
    rng = random.Random(20261212)
    with open(data("joined_title.vob.L1.txt"), "rb") as f:
        lines = f.read().splitlines(keepends=True)
    refused = 0
    for _ in range(3000):
        damaged = list(lines)
        for _ in range(rng.randint(1, 3)):
            i = rng.randrange(len(damaged))
            kind = rng.randrange(4) if damaged[i] else 1
            if kind == 0:
                line = bytearray(damaged[i])
                line[rng.randrange(len(line))] = rng.randrange(256)
                damaged[i] = bytes(line)
            elif kind == 1:
                del damaged[i]
            elif kind == 2:
                damaged.insert(i, damaged[i])
            else:
                damaged = damaged[:i] + [damaged[i][:rng.randrange(len(damaged[i]))]]
            if not damaged:
                break
        try:
            pt.summary_lines(pt.parse_report(damaged))
        except pt.ReportError:
            refused += 1
    assert 0 < refused < 3000
