#!/usr/bin/python3
"""pssift-timeline: one picture of a program stream's clocks and timestamps.

Reads psSIFT's level-1 report as it streams (running `psSIFT FILE 1`, or reading a saved
report) and draws three panels over one time axis: the pack clock (SCR) against the pack
number with every clock restart and jump marked, each stream's PTS and DTS minus its pack's
SCR with the underflows the report flags, and each stream's packets per second. A short text
summary goes to standard output; --csv writes one row per timestamped packet.

The report is read line by line as bytes; a line's kind is told by its first characters.
Series are reduced as they are read, to the minimum and maximum of each series per time bin,
so memory does not grow with the stream.

Exit status: 0 after a complete report, 1 when the report ends in one of psSIFT's fatal
messages or is cut short, 2 for input that is not a psSIFT level-1 report, a missing file or
an output that cannot be written.
"""

import itertools
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

USAGE = "usage: pssift-timeline FILE [-o PICTURE] [--csv CSV] [--report REPORT]"

# A clock step larger than this (0.7 s, the largest SCR interval the MPEG-2 systems standard
# allows) is a jump. Times are held as integer nanoseconds: the report prints milliseconds
# with six decimals.
JUMP_NS = 700_000_000
LISTED_EVENTS = 20          # restarts and jumps named one by one in the summary and picture
BIN_LIMIT = 4096            # time bins kept per series; pairs merge when a stream outgrows it
FIRST_BIN_NS = 1 << 10      # the finest time bin, about a microsecond

PICTURE_INCHES = (16.0, 10.0)
PICTURE_DPI = 100           # a PNG of 1600 x 1000 pixels; an SVG of 1152 x 720 points

CSV_HEADER = b"pack,scr_ms,stream,pts_ms,dts_ms,pts_underflow,dts_underflow\n"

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


def format_ms(ns):
    """Integer nanoseconds as milliseconds with six decimals, as psSIFT prints them."""
    sign = "-" if ns < 0 else ""
    ns = abs(ns)
    return "%s%d.%06d" % (sign, ns // 1_000_000, ns % 1_000_000)


def format_s(ns):
    """Integer nanoseconds as seconds with six decimals, rounded half up."""
    us = (ns + 500) // 1000
    return "%d.%06d" % (us // 1_000_000, us % 1_000_000)


def merge_bins(bins, shift, combine):
    """Re-keys a dict of time bins to bins 2**shift times wider, combining what meets."""
    merged = {}
    for index, value in bins.items():
        key = index >> shift
        other = merged.get(key)
        merged[key] = value if other is None else combine(other, value)
    return merged


def combine_extremes(a, b):
    """Element-wise minimum of the even slots and maximum of the odd slots."""
    return [min(x, y) if k % 2 == 0 else max(x, y) for k, (x, y) in enumerate(zip(a, b))]


def combine_rates(a, b):
    return [min(a[0], b[0]), max(a[1], b[1]), a[2] + b[2]]


INF = float("inf")


class Stream:
    """What the timeline keeps of one stream, named as the report names it."""

    def __init__(self, name):
        self.name = name
        self.packets = 0
        self.timestamped = 0
        self.first_pts = None        # texts, as the report prints them
        self.last_pts = None
        self.min_lead_ns = None      # PTS minus its pack's SCR
        self.max_lead_ns = None
        self.pts_underflows = 0
        self.dts_underflows = 0
        self.has_dts = False
        # Time bin -> [PTS-SCR min, max, DTS-SCR min, max, underflowed PTS-SCR min, max,
        # underflowed DTS-SCR min, max], in milliseconds.
        self.bins = {}
        # Packets per second: the second being counted, then reduced second bins
        # -> [fewest packets in a second, most, seconds with packets].
        self.second = None
        self.second_count = 0
        self.rates = {}


class Timeline:
    """Everything read from one report: the summary figures and the reduced series."""

    def __init__(self):
        self.file_name = None
        self.stream_kind = None
        self.packs = 0
        self.first_scr_ns = None
        self.end_ns = 0               # timeline position of the last pack, from the first SCR
        self.restarts = []            # (pack number, timeline ns, previous SCR text, SCR text)
        self.jumps = []
        self.restart_count = 0
        self.jump_count = 0
        self.restart_bins = {}        # time bin -> number of restarts in it
        self.jump_bins = {}
        self.pack_bins = {}           # time bin -> [first pack number, last pack number]
        self.bin_ns = FIRST_BIN_NS
        self.second_shift = 0         # a rate bin spans 2**second_shift seconds
        self.streams = {}
        self.complete = False         # the report ended in psSIFT's summary
        self.fatal = None             # psSIFT's fatal message, when the report ends in one

    def stream(self, name):
        s = self.streams.get(name)
        if s is None:
            s = self.streams[name] = Stream(name)
        return s

    def widen_bins(self, index):
        """Merges time bins until index fits below BIN_LIMIT; returns the index in them."""
        shift = 0
        while (index >> shift) >= BIN_LIMIT:
            shift += 1
        self.bin_ns <<= shift
        self.pack_bins = merge_bins(self.pack_bins, shift, lambda a, b: [a[0], b[1]])
        self.restart_bins = merge_bins(self.restart_bins, shift, lambda a, b: a + b)
        self.jump_bins = merge_bins(self.jump_bins, shift, lambda a, b: a + b)
        for s in self.streams.values():
            s.bins = merge_bins(s.bins, shift, combine_extremes)
        return index >> shift

    def flush_second(self, s):
        """Books the packets counted in stream s's current second into its rate bins."""
        second = s.second
        if second is None:
            return
        key = second >> self.second_shift
        if key >= BIN_LIMIT:
            shift = 0
            while (second >> (self.second_shift + shift)) >= BIN_LIMIT:
                shift += 1
            self.second_shift += shift
            for other in self.streams.values():
                other.rates = merge_bins(other.rates, shift, combine_rates)
            key = second >> self.second_shift
        n = s.second_count
        r = s.rates.get(key)
        if r is None:
            s.rates[key] = [n, n, 1]
        else:
            if n < r[0]:
                r[0] = n
            if n > r[1]:
                r[1] = n
            r[2] += 1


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


# ---------------------------------------------------------------------------------------------
# The text summary

def event_list(count, events):
    if count == 0:
        return "0"
    packs = ", ".join(str(e[0]) for e in events)
    more = " and %d more" % (count - len(events)) if count > len(events) else ""
    return "%d, at pack%s %s%s" % (count, "s" if count > 1 else "", packs, more)


def summary_lines(tl):
    """The text summary of a timeline, one string per line."""
    out = []
    if tl.file_name is not None:
        out.append("File %s, %s" % (tl.file_name, tl.stream_kind))
    out.append("Packs: %d" % tl.packs)
    segments = tl.restart_count + 1 if tl.packs else 0
    out.append("Duration: %s s in %d clock segment%s"
               % (format_s(tl.end_ns), segments, "" if segments == 1 else "s"))
    out.append("Clock restarts: " + event_list(tl.restart_count, tl.restarts))
    out.append("Clock jumps over 0.7 s: " + event_list(tl.jump_count, tl.jumps))
    for s in tl.streams.values():
        packets = "%d packet%s" % (s.packets, "" if s.packets == 1 else "s")
        if s.timestamped == 0:
            out.append("  %s: %s, none timestamped" % (s.name, packets))
            continue
        if s.pts_underflows or s.dts_underflows:
            under = "underflows: %d PTS, %d DTS" % (s.pts_underflows, s.dts_underflows)
        else:
            under = "no underflows"
        out.append("  %s: %s, %d timestamped, PTS %s to %s ms, PTS - SCR %s to %s ms, %s"
                   % (s.name, packets, s.timestamped, s.first_pts.decode(), s.last_pts.decode(),
                      format_ms(s.min_lead_ns), format_ms(s.max_lead_ns), under))
    return out


# ---------------------------------------------------------------------------------------------
# The picture

# Orange and red are kept for clock jumps and underflows.
STREAM_COLOURS = ("#1f77b4", "#2ca02c", "#9467bd", "#8c564b", "#e377c2", "#17becf",
                  "#bcbd22", "#7f7f7f", "#393b79", "#637939", "#8c6d31", "#7b4173",
                  "#3182bd", "#31a354", "#756bb1", "#636363")
RESTART_COLOUR = "#555555"
JUMP_COLOUR = "#ff7f0e"
UNDERFLOW_COLOUR = "#d62728"


def envelope(bins, low, high, origin_s, width_s, gap_s=2.0):
    """x and y of a line through each bin's minimum and maximum, in time order.

    Bins whose slot `low` is empty (infinite) are left out; the line breaks (NaN) where
    consecutive bins lie more than gap_s apart.
    """
    xs, ys = [], []
    last_x = None
    for key in sorted(bins):
        b = bins[key]
        lo, hi = b[low], b[high]
        if lo == INF:
            continue
        x = origin_s + (key + 0.5) * width_s
        if last_x is not None and x - last_x > gap_s:
            xs.append(float("nan"))
            ys.append(float("nan"))
        xs.append(x)
        ys.append(lo)
        if hi != lo:
            xs.append(x)
            ys.append(hi)
        last_x = x
    return xs, ys


def extreme_points(bins, low, high, origin_s, width_s):
    """The minimum and maximum of slot pair (low, high) in every bin that has them."""
    xs, ys = [], []
    for key, b in bins.items():
        if b[low] == INF:
            continue
        x = origin_s + (key + 0.5) * width_s
        xs.append(x)
        ys.append(b[low])
        if b[high] != b[low]:
            xs.append(x)
            ys.append(b[high])
    return xs, ys


def rate_series(s, tl, origin_s):
    """x and y of stream s's packets per second: each second's count, or where a bin holds
    several seconds, the fewest and the most; seconds without packets count 0."""
    seconds = tl.end_ns // 1_000_000_000 + 1
    span = 1 << tl.second_shift
    xs, ys = [], []
    for key in range((seconds + span - 1) // span):
        first = key * span
        covered = min(span, seconds - first)
        r = s.rates.get(key)
        lo, hi = (0, 0) if r is None else (r[0] if r[2] == covered else 0, r[1])
        if span == 1:
            xs += [origin_s + first, origin_s + first + 1]
            ys += [lo, lo]
        else:
            x = origin_s + first + covered / 2
            xs += [x, x]
            ys += [lo, hi]
    return xs, ys


def place_legend(ax, handles, fixed=(), rows=4):
    """The legend right of the panel: handles, cut to rows lines in all (a damaged stream can
    hold hundreds of stream_ids), then the fixed ones."""
    from matplotlib.lines import Line2D
    room = rows - len(fixed)
    if len(handles) > room:
        more = len(handles) - room + 1
        handles = handles[:room - 1] + [Line2D([], [], linestyle="none",
                                               label="and %d more" % more)]
    ax.legend(handles=list(handles) + list(fixed), loc="upper left", bbox_to_anchor=(1.005, 1.0),
              fontsize=8, frameon=False)


def draw_picture(tl, path, kind, title_name):
    """Draws the three panels into path, as kind "png" or "svg"."""
    import matplotlib
    matplotlib.use("Agg")
    matplotlib.rcParams["svg.hashsalt"] = "pssift-timeline"
    import matplotlib.pyplot as plt
    from matplotlib.lines import Line2D

    fig, (ax_pack, ax_lead, ax_rate) = plt.subplots(
        3, 1, sharex=True, figsize=PICTURE_INCHES, dpi=PICTURE_DPI,
        gridspec_kw={"height_ratios": [1.0, 1.8, 1.1]})
    fig.subplots_adjust(left=0.07, right=0.80, top=0.91, bottom=0.06, hspace=0.12)

    segments = tl.restart_count + 1 if tl.packs else 0
    title = "%s: %s" % (title_name, tl.stream_kind or "no stream found")
    facts = "%d packs, %s s in %d clock segment%s, %d clock restart%s, %d jump%s over 0.7 s" % (
        tl.packs, format_s(tl.end_ns), segments, "" if segments == 1 else "s",
        tl.restart_count, "" if tl.restart_count == 1 else "s",
        tl.jump_count, "" if tl.jump_count == 1 else "s")
    if tl.fatal is not None:
        facts += "; report ends in psSIFT's message \"%s\"" % tl.fatal
    elif not tl.complete:
        facts += "; report cut short"
    fig.suptitle(title, fontsize=14, fontweight="bold", y=0.985)
    fig.text(0.5, 0.945, facts, ha="center", fontsize=10)

    origin_s = (tl.first_scr_ns or 0) / 1e9
    width_s = tl.bin_ns / 1e9

    # 1. The pack clock against the pack number, with restarts and jumps marked.
    xs, ys = envelope(tl.pack_bins, 0, 1, origin_s, width_s, gap_s=float("inf"))
    ax_pack.plot(xs, ys, color="#1f3b73", linewidth=1.2,
                 marker="o" if len(xs) < 60 else None, markersize=3, label="pack")
    ax_pack.set_ylabel("pack number")
    ax_pack.ticklabel_format(axis="y", style="plain", useOffset=False)
    ax_pack.set_title("Pack clock (SCR) against position in the file", fontsize=10, loc="left")
    handles = [Line2D([], [], color="#1f3b73", linewidth=1.2, label="packs (SCR, pack number)")]
    for bins, events, colour, word, count in (
            (tl.restart_bins, tl.restarts, RESTART_COLOUR, "restart", tl.restart_count),
            (tl.jump_bins, tl.jumps, JUMP_COLOUR, "jump", tl.jump_count)):
        if not bins:
            continue
        marks = sorted(origin_s + (k + 0.5) * width_s for k in bins)
        for ax in (ax_pack, ax_lead, ax_rate):
            ax.vlines(marks, 0, 1, transform=ax.get_xaxis_transform(), colors=colour,
                      linestyles="dotted" if word == "restart" else "dashed", linewidth=1.0,
                      zorder=1)
        # Restarts are labelled along the top of the panel, jumps along the bottom, so that a
        # jump followed at once by a restart keeps both labels.
        top = word == "restart"
        for pack, t, _, _ in events:
            ax_pack.annotate("%s at pack %d" % (word, pack),
                             xy=(origin_s + t / 1e9, 1.0 if top else 0.0),
                             xycoords=("data", "axes fraction"),
                             xytext=(2, -4 if top else 4), textcoords="offset points",
                             rotation=90, va="top" if top else "bottom", ha="left", fontsize=7,
                             color=colour)
        label = "clock %s%s (%d)" % (word, "s" if count > 1 else "", count)
        if count > len(events):
            label += ", the first %d labelled" % len(events)
        handles.append(Line2D([], [], color=colour, linewidth=1.0,
                              linestyle="dotted" if word == "restart" else "dashed", label=label))
    place_legend(ax_pack, handles)
    if tl.packs == 0:
        ax_pack.text(0.5, 0.5, "no packs in this report", transform=ax_pack.transAxes,
                     ha="center", va="center", fontsize=12, color="#888888")

    # 2. PTS and DTS minus the pack's SCR, per stream, with the underflows in red.
    ax_lead.axhline(0, color="black", linewidth=0.8, zorder=2)
    ax_lead.axhline(1000, color="black", linewidth=0.8, linestyle="dashed", zorder=2)
    ax_lead.annotate("1 s", xy=(1.0, 1000), xycoords=("axes fraction", "data"),
                     xytext=(-4, 2), textcoords="offset points", ha="right", va="bottom",
                     fontsize=8)
    ax_lead.set_ylabel("timestamp - SCR (ms)")
    ax_lead.set_title("Decoder headroom: PTS and DTS minus their pack's SCR", fontsize=10,
                      loc="left")
    handles = []
    under_x, under_y = [], []
    extreme = 0.0
    timed = [s for s in tl.streams.values() if s.timestamped]
    colours = {s.name: STREAM_COLOURS[i % len(STREAM_COLOURS)]
               for i, s in enumerate(tl.streams.values())}
    for s in timed:
        colour = colours[s.name]
        xs, ys = envelope(s.bins, 0, 1, origin_s, width_s)
        few = len(xs) < 80
        ax_lead.plot(xs, ys, color=colour, linewidth=1.0, marker="o" if few else None,
                     markersize=3, label="%s PTS" % s.name, zorder=3)
        handles.append(Line2D([], [], color=colour, linewidth=1.2, label="%s PTS" % s.name))
        extreme = max([extreme] + [abs(y) for y in ys if y == y])
        if s.has_dts:
            xs, ys = envelope(s.bins, 2, 3, origin_s, width_s)
            ax_lead.plot(xs, ys, color=colour, linewidth=0.9, linestyle=(0, (3, 2)), alpha=0.7,
                         marker="s" if few else None, markersize=2.5, zorder=3)
            handles.append(Line2D([], [], color=colour, linewidth=0.9, linestyle=(0, (3, 2)),
                                  alpha=0.7, label="%s DTS" % s.name))
            extreme = max([extreme] + [abs(y) for y in ys if y == y])
        for low in (4, 6):
            xs, ys = extreme_points(s.bins, low, low + 1, origin_s, width_s)
            under_x += xs
            under_y += ys
    underflows = sum(s.pts_underflows + s.dts_underflows for s in tl.streams.values())
    if under_x:
        ax_lead.scatter(under_x, under_y, marker="v", s=28, color=UNDERFLOW_COLOUR,
                        edgecolors="#7f0000", linewidths=0.5, zorder=10, clip_on=False)
        handles.append(Line2D([], [], color=UNDERFLOW_COLOUR, marker="v", linestyle="none",
                              markersize=6, label="underflow (%d)" % underflows))
        extreme = max([extreme] + [abs(y) for y in under_y])
    if extreme > 5000:
        ax_lead.set_yscale("symlog", linthresh=1000)
    if not timed:
        ax_lead.text(0.5, 0.5, "no timestamps in this report", transform=ax_lead.transAxes,
                     ha="center", va="center", fontsize=12, color="#888888")
    fixed = [Line2D([], [], color="black", linewidth=0.8, linestyle="dashed", label="1 s limit")]
    if under_x:
        fixed.insert(0, handles.pop())
    place_legend(ax_lead, handles, fixed, rows=22)

    # 3. Packets per second, in one-second bins of the timeline.
    ax_rate.set_ylabel("packets per second")
    ax_rate.set_title("Packets per second of each stream", fontsize=10, loc="left")
    handles = []
    for s in tl.streams.values():
        xs, ys = rate_series(s, tl, origin_s)
        ax_rate.plot(xs, ys, color=colours[s.name], linewidth=1.0, label=s.name)
        handles.append(Line2D([], [], color=colours[s.name], linewidth=1.2, label=s.name))
    ax_rate.set_ylim(bottom=0)
    place_legend(ax_rate, handles, rows=13)
    ax_rate.set_xlabel("SCR (s); after a clock restart the next segment follows on")

    for ax in (ax_pack, ax_lead, ax_rate):
        ax.grid(True, color="#dddddd", linewidth=0.6)
        ax.set_axisbelow(True)
    if tl.packs:
        span = max(tl.end_ns / 1e9, 1e-3)
        ax_rate.set_xlim(origin_s - span * 0.01, origin_s + span * 1.01)

    metadata = {"Date": None} if kind == "svg" else {"Software": None}
    fig.savefig(path, format=kind, dpi=PICTURE_DPI, metadata=metadata)
    plt.close(fig)


# ---------------------------------------------------------------------------------------------
# The command line

class UsageError(Exception):
    """A bad command line, a missing input or an output that cannot be written."""


def parse_arguments(argv):
    """Returns (file, picture, csv, report) from the arguments after the program name."""
    file = picture = csv = report = None
    args = list(argv)
    while args:
        arg = args.pop(0)
        option, value = arg, None
        if arg.startswith("--") and "=" in arg:
            option, value = arg.split("=", 1)
        if option in ("-h", "--help"):
            raise UsageError(None)
        if option in ("-o", "--output", "--csv", "--report"):
            if value is None:
                if not args:
                    raise UsageError("%s needs a value" % option)
                value = args.pop(0)
            if option == "--csv":
                csv = value
            elif option == "--report":
                report = value
            else:
                picture = value
        elif arg.startswith("-") and arg != "-":
            raise UsageError("unknown option %s" % arg)
        elif file is None:
            file = arg
        else:
            raise UsageError("one FILE only (%s and %s given)" % (file, arg))
    if file is not None and report is not None:
        raise UsageError("give FILE or --report REPORT, not both")
    if file is None and report is None:
        raise UsageError("no FILE given")
    if picture is None:
        picture = os.path.basename(file) + ".timeline.png" if file is not None else "timeline.png"
    if not picture.lower().endswith((".png", ".svg")):
        raise UsageError("the picture's name must end in .png or .svg: %s" % picture)
    return file, picture, csv, report


def find_pssift():
    """psSIFT from $PSSIFT, else the one installed beside this program, else from PATH."""
    chosen = os.environ.get("PSSIFT")
    if chosen:
        return chosen
    beside = os.path.join(os.path.dirname(os.path.realpath(sys.argv[0] or __file__)), "psSIFT")
    if os.path.isfile(beside) and os.access(beside, os.X_OK):
        return beside
    found = shutil.which("psSIFT")
    if found is None:
        raise UsageError("psSIFT not found beside pssift-timeline nor on PATH (set PSSIFT)")
    return found


def check_readable(path):
    try:
        with open(path, "rb"):
            pass
    except OSError as e:
        raise UsageError("cannot read %s: %s" % (path, e.strerror or e))
    if os.path.isdir(path):
        raise UsageError("cannot read %s: it is a directory" % path)


def open_output(path):
    """A temporary file beside path, renamed to path once it is whole; (name, file)."""
    directory = os.path.dirname(path) or "."
    if os.path.isdir(path):
        raise UsageError("cannot write %s: it is a directory" % path)
    try:
        fd, name = tempfile.mkstemp(prefix="." + os.path.basename(path) + ".",
                                    suffix=".part", dir=directory)
    except OSError as e:
        raise UsageError("cannot write %s: %s" % (path, e.strerror or e))
    # mkstemp makes the file private; give it the mode a plain new file would have.
    umask = os.umask(0)
    os.umask(umask)
    os.fchmod(fd, 0o666 & ~umask)
    return name, os.fdopen(fd, "wb", buffering=1 << 20)


def guarded(action, path):
    """action (a file's write or close), its failure told as the output path that failed."""
    def run_action(*args):
        try:
            return action(*args)
        except OSError as e:
            raise UsageError("cannot write %s: %s" % (path, e.strerror or e))
    return run_action


def run(argv):
    file, picture, csv_path, report = parse_arguments(argv)
    kind = "svg" if picture.lower().endswith(".svg") else "png"
    if file is not None:
        check_readable(file)
        pssift = find_pssift()
    elif report != "-":
        check_readable(report)

    temporaries = []
    process = None
    try:
        picture_tmp, picture_file = open_output(picture)
        picture_file.close()
        temporaries.append(picture_tmp)
        csv_file = csv_write = None
        if csv_path is not None:
            csv_tmp, csv_file = open_output(csv_path)
            temporaries.append(csv_tmp)
            csv_write = guarded(csv_file.write, csv_path)
            csv_write(CSV_HEADER)

        if file is not None:
            try:
                process = subprocess.Popen([pssift, file, "1"], stdout=subprocess.PIPE,
                                           bufsize=1 << 20)
            except OSError as e:
                raise UsageError("cannot run %s: %s" % (pssift, e.strerror or e))
            source = process.stdout
            title_name = file
        elif report == "-":
            source = sys.stdin.buffer
            title_name = None
        else:
            source = open(report, "rb", buffering=1 << 20)
            title_name = None

        where = "standard input" if report == "-" else report
        try:
            tl = parse_report(source, csv_write)
        except OSError as e:
            raise UsageError("cannot read %s: %s" % (where or "psSIFT's report of %s" % file,
                                                      e.strerror or e))
        except ReportError as e:
            if file is None:
                raise UsageError("%s: %s" % (where, e))
            # psSIFT's own failure explains a broken report; its end by the closed pipe does not.
            process.stdout.close()
            status = process.wait()
            process = None
            note = "" if status in (0, 1, -signal.SIGPIPE) else (
                " (psSIFT exited with status %d)" % status)
            raise UsageError("psSIFT's report of %s: %s%s" % (file, e, note))
        finally:
            if process is not None and process.poll() is None:
                # Whatever psSIFT prints after the report's end is not read.
                process.stdout.close()
            if source is not sys.stdin.buffer:
                source.close()

        ended = None
        if process is not None:
            status = process.wait()
            process = None
            if status < 0 and tl.fatal is None and not tl.complete:
                ended = "psSIFT was stopped by signal %d" % -status
            elif status not in (0, 1) and tl.fatal is None:
                ended = "psSIFT exited with status %d" % status

        if csv_file is not None:
            guarded(csv_file.close, csv_path)()
        draw_picture(tl, picture_tmp, kind, title_name or tl.file_name or report)
        os.replace(picture_tmp, picture)
        temporaries.remove(picture_tmp)
        if csv_path is not None:
            os.replace(csv_tmp, csv_path)
            temporaries.remove(csv_tmp)
    except OSError as e:
        raise UsageError("cannot write %s: %s" % (getattr(e, "filename", None) or picture,
                                                  e.strerror or e))
    finally:
        if process is not None:
            process.kill()
            process.wait()
        for name in temporaries:
            try:
                os.unlink(name)
            except OSError:
                pass

    lines = summary_lines(tl)
    lines.append("Picture: %s" % picture)
    if csv_path is not None:
        lines.append("CSV: %s" % csv_path)
    status = 0
    if tl.fatal is not None:
        lines.append("The report ends in psSIFT's message: \"%s\"" % tl.fatal)
        status = 1
    elif not tl.complete:
        lines.append("The report ends before psSIFT's summary: it was cut short"
                     + (" (%s)" % ended if ended else ""))
        status = 1
    sys.stdout.write("\n".join(lines) + "\n")
    sys.stdout.flush()
    return status


def main(argv=None):
    try:
        return run(sys.argv[1:] if argv is None else argv)
    except UsageError as e:
        if e.args[0] is None:
            print(USAGE)
            return 0
        print("pssift-timeline: %s" % e.args[0], file=sys.stderr)
        return 2
    except KeyboardInterrupt:
        return 130
    except BrokenPipeError:
        try:
            sys.stdout = open(os.devnull, "w")
        except OSError:
            pass
        return 1


if __name__ == "__main__":
    sys.exit(main())
