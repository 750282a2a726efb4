"""The reader of psSIFT's level-1 report (pssift-timeline --report).

The report is read line by line as bytes; a line's kind is told by its first characters.
Series are reduced as they are read, to the minimum and maximum of each series per time bin,
so memory does not grow with the stream. A report ends complete (psSIFT's summary), in one of
psSIFT's fatal messages, or cut short; text that is not a level-1 report raises ReportError.
"""

import itertools
import re

from .report_model import (BIN_LIMIT, CSV_HEADER, FIRST_BIN_NS, INF, JUMP_NS,  # noqa: F401
                           LISTED_EVENTS, Stream, Timeline, format_ms, format_s)
from .report_summary import event_list, summary_lines  # noqa: F401

PACK_LINE = re.compile(rb"PACK #(\d+), pack_start_code = 000001BA, SCR = ((\d+)\.(\d{6})) ms\n")
TIMING = re.compile(rb"PTS = ((\d+)\.(\d{6})) ms(,? underflow)?"
                    rb"(?:, DTS = ((\d+)\.(\d{6})) ms( underflow)?)?\n")
FILE_LINE = re.compile(rb"File (.*) is an (MPEG-[12]) Program Stream\n")
SUBSTREAM_LINE = re.compile(rb"    substream id = 0x([0-9A-F]{2})(?:  ((?:AC3|DTS|PCM) Audio stream \d+"
                            rb"|Subpicture stream \d+)(?:, num of syncwords = 0x[0-9A-F]{2}, "
                            rb"first offset = 0x[0-9A-F]{4})?)?\n")
SCAN_LINE = re.compile(rb"    -?\d+ - [a-z_ ]+\n")
SUMMARY_LINE = re.compile(rb"(MPEG Packs = \d+|System headers = \d+"
                          rb"|(    )?[A-Za-z0-9 .\-]+ packets = \d+, total bytes = \d+)\n")

# psSIFT's fatal messages. One ends the report, on a line of its own or behind a lead line
# that psSIFT had left open.
FATAL_ENDING = re.compile(rb"(Unable to open file .* for reading\.|Unable to read from file .*\."
                          rb"|No pack start code found in file .*\.|Unable to set file position\."
                          rb"|Invalid bits in MPEG-1 file"
                          rb"|pack header field flag value not allowed in program streams)\n$")


class ReportError(Exception):
    """The input is not a psSIFT level-1 report."""


def stream_name_table():
    """The lead line of each stream_id at level 1, and the stream's name.

    Returns a list of 256 (lead, name) pairs. A lead ending in ", " is left open by psSIFT
    for the packet header's timing text; the others are whole lines.
    """
    fixed = {
        0xBC: (b"Program Stream Map\n", "Program Stream Map"),
        0xBD: (b"Private Stream 1, ", "Private Stream 1"),
        0xBE: (b"Padding Stream, ", "Padding Stream"),
        0xBF: (b"Private Stream 2\n", "Private Stream 2"),
        0xF0: (b"ECM Stream\n", "ECM Stream"),
        0xF1: (b"EMM Stream\n", "EMM Stream"),
        0xF2: (b"DSMCC Stream\n", "DSMCC Stream"),
        0xF8: (b"ITU-T Rec. H.222.1 type E\n", "ITU-T Rec. H.222.1 type E"),
        0xFF: (b"Program Stream Directory\n", "Program Stream Directory"),
    }
    table = []
    for sid in range(256):
        head = b"  stream_id = %02X" % sid
        if sid in fixed:
            text, name = fixed[sid]
            table.append((head + b"  " + text, name))
        elif 0xC0 <= sid <= 0xDF:
            table.append((head + b"  MPEG Audio Stream %d, " % (sid - 0xC0),
                          "MPEG Audio Stream %d" % (sid - 0xC0)))
        elif 0xE0 <= sid <= 0xEF:
            table.append((head + b"  Video Stream %d, " % (sid - 0xE0),
                          "Video Stream %d" % (sid - 0xE0)))
        else:
            # psSIFT's summary calls these "Other stream 0x.."
            table.append((head + b", ", "Other stream 0x%02X" % sid))
    return table


STREAMS = stream_name_table()

# Whole lines that need no parsing: blank and fixed lines (to skip, "") and the lead lines of
# packets without timestamps (the stream's name). Most lines of a report are among them.
EXACT_LINES = {b"\n": "", b"system_header_start_code = 000001BB\n": "",
               b"mpeg_program_end_code = 000001B9\n": ""}
for _lead, _name in STREAMS:
    EXACT_LINES[_lead if _lead.endswith(b"\n") else _lead + b"\n"] = _name


def fatal_message(line):
    """psSIFT's fatal message that ends this line, or None."""
    m = FATAL_ENDING.search(line)
    return m.group(1).decode("utf-8", "replace") if m else None


def describe_line(number, line):
    text = line.decode("utf-8", "replace").rstrip("\n")
    if len(text) > 70:
        text = text[:67] + "..."
    return "line %d: %r" % (number, text)


def not_a_report(number, line):
    if line.startswith(b"psSIFT is an MPEG program stream analyzer"):
        return ReportError("psSIFT's usage text, not a report of a stream")
    if line.startswith(b" P") or (line.startswith(b"PACK #") and line.endswith(b"000001BA\n")):
        return ReportError("a psSIFT report of another level (%s); pssift-timeline reads "
                           "level 1: psSIFT FILE 1" % describe_line(number, line))
    return ReportError("not a psSIFT level-1 report: " + describe_line(number, line))


def parse_report(lines, csv_write=None):
    """Reads a psSIFT level-1 report from an iterable of byte lines, each ending in "\\n".

    csv_write, when given, is called with one CSV row (bytes) per timestamped packet as the
    packet is read. Returns a Timeline; raises ReportError for text that is not a level-1
    report.
    """
    tl = Timeline()
    streams = STREAMS
    pack_match = PACK_LINE.fullmatch
    timing_match = TIMING.fullmatch
    get_stream = tl.stream
    by_name = tl.streams
    exact_lines = EXACT_LINES.get

    # The current pack: its number and SCR as printed, its SCR in ns, its position on the
    # timeline (ns from the first SCR, clock segments laid end to end) and that position's
    # second, where its packets are counted.
    pack_text = b""
    scr_text = b""
    scr_ns = 0
    t = 0
    second = 0
    segment_base = 0              # timeline position where the current clock segment began
    segment_scr = 0               # the SCR there
    packs = 0
    bin_ns = tl.bin_ns
    pack_key = -1                 # the time bin of the latest pack, and its [first, last] pack
    pack_bin = None

    def book_packet(name, timing):
        """One packet of stream name; timing is the match of its timestamps, or None."""
        s = by_name.get(name) or get_stream(name)
        s.packets += 1
        if s.second != second:
            tl.flush_second(s)
            s.second = second
            s.second_count = 1
        else:
            s.second_count += 1
        if timing is None:
            return
        pts_text = timing.group(1)
        lead_ns = int(timing.group(2)) * 1_000_000 + int(timing.group(3)) - scr_ns
        pts_under = timing.group(4) is not None
        s.timestamped += 1
        if s.first_pts is None:
            s.first_pts = pts_text
            s.min_lead_ns = s.max_lead_ns = lead_ns
        elif lead_ns < s.min_lead_ns:
            s.min_lead_ns = lead_ns
        elif lead_ns > s.max_lead_ns:
            s.max_lead_ns = lead_ns
        s.last_pts = pts_text
        lead = lead_ns / 1e6
        key = t // tl.bin_ns
        b = s.bins.get(key)
        if b is None:
            b = s.bins[key] = [INF, -INF, INF, -INF, INF, -INF, INF, -INF]
        if lead < b[0]:
            b[0] = lead
        if lead > b[1]:
            b[1] = lead
        if pts_under:
            s.pts_underflows += 1
            if lead < b[4]:
                b[4] = lead
            if lead > b[5]:
                b[5] = lead
        dts_text = timing.group(5)
        dts_under = False
        if dts_text is not None:
            s.has_dts = True
            dts = (int(timing.group(6)) * 1_000_000 + int(timing.group(7)) - scr_ns) / 1e6
            if dts < b[2]:
                b[2] = dts
            if dts > b[3]:
                b[3] = dts
            if timing.group(8) is not None:
                dts_under = True
                s.dts_underflows += 1
                if dts < b[6]:
                    b[6] = dts
                if dts > b[7]:
                    b[7] = dts
        if csv_write is not None:
            csv_write(b"%s,%s,%s,%s,%s,%d,%d\n" % (
                pack_text, scr_text, name.encode(), pts_text,
                b"" if dts_text is None else dts_text, pts_under, dts_under))

    lines = iter(lines)
    number = 0
    banner = False
    # The head: the banner (two lines and a blank one), then the stream-type line, or one of
    # psSIFT's messages when it could not start.
    head = next(lines, b"")
    lines = itertools.chain((head,), lines) if head else lines
    if head.endswith(b"\r\n"):
        # A report saved with CR LF line ends: read on with LF alone.
        lines = (raw[:-2] + b"\n" if raw.endswith(b"\r\n") else raw for raw in lines)
    for line in lines:
        number += 1
        if number == 1 and line.startswith(b"psSIFT - version "):
            banner = True
            continue
        if number == 2 and line.startswith(b"  "):
            continue
        if line == b"\n":
            continue
        m = FILE_LINE.fullmatch(line)
        if m is not None:
            tl.file_name = m.group(1).decode("utf-8", "replace")
            tl.stream_kind = m.group(2).decode() + " Program Stream"
            break
        tl.fatal = fatal_message(line)
        if tl.fatal is None:
            raise not_a_report(number, line)
        break
    else:
        if banner:
            return tl                 # psSIFT's report, cut short before it named the stream
        raise ReportError("not a psSIFT level-1 report: " + (
            "the input is empty" if number == 0 else "it ends before naming a stream"))

    pending = False               # a private stream 1 packet waits for its substream line
    pending_timing = None
    for line in lines if tl.fatal is None else ():
        number += 1
        if pending:
            pending = False
            if line.startswith(b"    substream id = "):
                m = SUBSTREAM_LINE.fullmatch(line)
                if m is None:
                    raise not_a_report(number, line)
                book_packet(m.group(2).decode() if m.group(2)
                            else "Substream 0x" + m.group(1).decode(), pending_timing)
                continue
            book_packet("Private Stream 1", pending_timing)

        name = exact_lines(line)
        if name is not None:
            if not name:
                continue
            if name == "Private Stream 1":
                pending = True
                pending_timing = None
                continue
            book_packet(name, None)
            continue

        first = line[:1]

        if first == b"P" and (m := pack_match(line)) is not None:
            pack_text, new_scr_text, whole, fraction = m.groups()
            new_scr = int(whole) * 1_000_000 + int(fraction)
            packs += 1
            event = None
            if packs == 1:
                tl.first_scr_ns = segment_scr = new_scr
            elif new_scr < scr_ns:
                # The clock restarts: a new segment begins where the last one ended.
                segment_base = t
                segment_scr = new_scr
                event = tl.restarts
                tl.restart_count += 1
            elif new_scr - scr_ns > JUMP_NS:
                event = tl.jumps
                tl.jump_count += 1
            t = segment_base + new_scr - segment_scr
            second = t // 1_000_000_000
            key = t // bin_ns
            number_in_file = int(pack_text)
            if key != pack_key:
                if key >= BIN_LIMIT:
                    key = tl.widen_bins(key)
                    bin_ns = tl.bin_ns
                pack_key = key
                pack_bin = tl.pack_bins.get(key)
                if pack_bin is None:
                    pack_bin = tl.pack_bins[key] = [number_in_file, number_in_file]
            pack_bin[1] = number_in_file
            if event is not None:
                if len(event) < LISTED_EVENTS:
                    event.append((number_in_file, t, scr_text, new_scr_text))
                counts = tl.restart_bins if event is tl.restarts else tl.jump_bins
                counts[key] = counts.get(key, 0) + 1
            scr_ns = new_scr
            scr_text = new_scr_text
            continue

        if first == b" ":
            third = line[2:3]
            if third == b"s":
                # A lead line; psSIFT's MPEG-2 padding line stays open, so what it printed
                # next may follow on the same line.
                while line.startswith(b"  stream_id = "):
                    try:
                        lead, name = streams[int(line[14:16], 16)]
                    except ValueError:
                        break
                    if not line.startswith(lead):
                        break
                    rest = line[len(lead):]
                    if lead[-1] == 10 or rest == b"\n":
                        timing = None
                    elif rest[:6] == b"PTS = ":
                        timing = timing_match(rest)
                        if timing is None:
                            break
                    elif name == "Padding Stream":
                        book_packet(name, None)
                        line = rest
                        continue
                    else:
                        break
                    if name == "Private Stream 1":
                        pending = True
                        pending_timing = timing
                    else:
                        book_packet(name, timing)
                    line = b""
                    break
                if not line:
                    continue
                if line.startswith(b"  packet #") and line[10:-1].isdigit():
                    continue
            elif third == b"p":
                if line.startswith(b"  packet #") and line[10:-1].isdigit():
                    continue
            elif third == b" ":
                if SCAN_LINE.fullmatch(line):
                    continue
        elif line == b"Summary:\n":
            tl.complete = True
            break

        tl.fatal = fatal_message(line)
        if tl.fatal is None:
            if not line.endswith(b"\n"):
                break                 # a last line cut short: the report ends before its summary
            raise not_a_report(number, line)
        break

    if pending:
        book_packet("Private Stream 1", pending_timing)
    for s in tl.streams.values():
        tl.flush_second(s)
    tl.end_ns = t
    tl.packs = packs

    # After the summary or a fatal message nothing but the summary's own lines may follow.
    for line in lines:
        number += 1
        if line == b"\n" or (tl.complete and SUMMARY_LINE.fullmatch(line)):
            continue
        if tl.complete:
            raise ReportError("not a psSIFT level-1 report: in the summary, "
                              + describe_line(number, line))
        raise ReportError("not a psSIFT level-1 report: text after psSIFT's message \"%s\", %s"
                          % (tl.fatal, describe_line(number, line)))
    return tl
