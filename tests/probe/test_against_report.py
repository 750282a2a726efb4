"""pssift-probe reads every stream as psSIFT reads it: the same packets with the same
timestamps as the level-1 report, the same counts and bytes as its summary."""

import os
import re
from fractions import Fraction

import pytest

from conftest import TESTS, bundled_streams, run, table

PACKET = re.compile(rb"stream_id = ([0-9A-F]{2})")
PTS = re.compile(rb"(?<![A-Z])PTS = (-?[0-9.]+) ms")
DTS = re.compile(rb"(?<![A-Z])DTS = (-?[0-9.]+) ms")
SUMMARY_LINE = re.compile(r"^(\s*)(.+?) packets = (\d+), total bytes = (\d+)$")

# Substream header bytes that the summary's per-kind totals leave out.
SUBSTREAM_HEADER = [(0x80, 0x87, 4), (0x88, 0x8F, 1), (0xA0, 0xAF, 1), (0x20, 0x3F, 1)]


def report_packets(report):
    """(stream_id, PTS text, DTS text) of every packet of a level-1 report, in order."""
    body = report.split(b"\nSummary:\n")[0]
    starts = [m for m in PACKET.finditer(body)]
    packets = []
    for i, m in enumerate(starts):
        end = starts[i + 1].start() if i + 1 < len(starts) else len(body)
        text = body[m.end():end].split(b"\n\nPACK #")[0]
        pts, dts = PTS.search(text), DTS.search(text)
        packets.append((int(m.group(1), 16), pts and pts.group(1), dts and dts.group(1)))
    return packets


def same_millis(ticks, text):
    """The report's millisecond text is the 90 kHz value rounded to six decimals."""
    if ticks == "":
        return text is None
    return text is not None and abs(Fraction(int(ticks), 90) - Fraction(text.decode())) <= Fraction(1, 10**6)


def summary(report):
    lines = report.decode().split("\nSummary:\n")[1].splitlines()
    packs = int(next(line for line in lines if line.startswith("MPEG Packs = ")).split("= ")[1])
    streams = {}
    for line in lines:
        m = SUMMARY_LINE.match(line)
        if m:
            streams[m.group(2)] = (int(m.group(3)), int(m.group(4)))
    return packs, streams


@pytest.mark.parametrize("stream", bundled_streams())
def test_packets_and_summary_match_the_report(probe, pssift, stream):
    folder, name = os.path.split(os.path.join(TESTS, stream))
    status, report, _ = run(pssift, name, "1", cwd=folder)
    rows, probe_status = table(probe, name, "packets", cwd=folder)
    assert probe_status == status

    expected = report_packets(report)
    if status == 0:
        assert len(rows) == len(expected)
    else:
        # The packet that ends the run in a fatal message is reported, not tabled.
        assert len(expected) - len(rows) in (0, 1)
    for row, (stream_id, pts, dts) in zip(rows, expected):
        assert int(row["stream_id"], 16) == stream_id, row
        assert same_millis(row["pts"], pts), (row, pts)
        assert same_millis(row["dts"], dts), (row, dts)
    if status != 0:
        return

    packs, streams = summary(report)
    pack_rows, _ = table(probe, name, "packs", cwd=folder)
    assert len(pack_rows) == packs
    totals = {}
    for row in rows:
        size = int(row["payload_size"])
        names = [row["stream"]]
        if row["substream"]:
            names = ["Private Stream 1", row["stream"]]
            s = int(row["substream"], 16)
            header = next((h for lo, hi, h in SUBSTREAM_HEADER if lo <= s <= hi), 0)
        for i, n in enumerate(names):
            booked = size if i == 0 else size - min(size, header)
            count = 1 if i == 0 or size > 0 else 0
            packets, total = totals.get(n, (0, 0))
            totals[n] = (packets + count, total + max(booked, 0))
    assert totals == streams
