"""pssift-check's tables: its access units (--units) and its violations (--csv), and the
verdict that ends its summary."""

import numpy as np

from .csvtable import blocks, check_header, factorize, parse, read_header

UNITS_HEADER = ["stream", "unit", "kind", "offset", "size", "first_arrival", "last_arrival",
                "decode_time", "inferred", "fill", "buffer_size", "segment"]
VIOLATIONS_HEADER = ["rule", "stream", "pack", "offset", "time", "amount"]

# The rules in the order pssift-check lists them: the buffer model's, then the DVD-Video
# structure's (all of these leave the stream empty: they are drawn as the pack rules are).
RULES = ("underflow", "overflow", "delay", "scr-gap", "mux-rate", "pts-gap", "dts-after-pts",
         "framing", "mux-rate-zero", "dvd-pack-size", "dvd-mux-rate", "nav-missing",
         "nav-layout", "nav-empty", "nav-lbn", "nav-scr", "vobu-ea", "vobu-ref-ea", "vobu-sri",
         "vobu-synci", "vobu-ptm", "vobu-length", "vobu-start", "dvd-video-rate", "dvd-gop",
         "dvd-audio-number")

UNIT_COLUMNS = [("stream", 0, "S"), ("offset", 3, "f"), ("first_arrival", 5, "f"),
                ("last_arrival", 6, "f"), ("decode_time", 7, "f"), ("fill", 9, "f"),
                ("buffer_size", 10, "f"), ("segment", 11, "f")]
UNIT_TIME_COLUMNS = [("last_arrival", 6, "f"), ("decode_time", 7, "f"), ("segment", 11, "f")]
VIOLATION_COLUMNS = [("rule", 0, "S"), ("stream", 1, "S"), ("pack", 2, "f"), ("offset", 3, "f"),
                     ("time", 4, "f"), ("amount", 5, "f")]


class UnitTable:
    """Blocks of pssift-check's access units: the times that place them, then all columns."""

    what = "pssift-check's units table"

    def check_header(self, header):
        check_header(header, UNITS_HEADER, self.what)

    def times(self, block):
        """The block's (last_arrival, decode_time, segment) columns."""
        return parse(block, UNIT_TIME_COLUMNS, self.what)

    def parse(self, block):
        return parse(block, UNIT_COLUMNS, self.what)


def read_violations(stream, what="pssift-check's violations table"):
    """Yields chunks of violations: rule, stream ("" for pack rules), pack, offset, time (s on
    its segment's clock, NaN when none), amount."""
    read_header(stream, VIOLATIONS_HEADER, what)
    for block in blocks(stream):
        yield parse(block, VIOLATION_COLUMNS, what)


def count_rules(chunk, counts):
    """Adds the violations of a chunk to counts, a dict of rule -> number."""
    names, which = factorize(chunk["rule"])
    for name, number in zip(names, np.bincount(which, minlength=len(names)).tolist()):
        counts[name] = counts.get(name, 0) + number


def verdict_text(counts):
    """"PASS", or "FAIL: " and the count of each rule broken, in the order of the rules."""
    if not counts:
        return "PASS"
    order = sorted(counts, key=lambda r: (RULES.index(r) if r in RULES else len(RULES), r))
    return "FAIL: " + ", ".join("%s %d" % (rule, counts[rule]) for rule in order)


def summary_verdict(summary):
    """The PASS or FAIL line that ends pssift-check's summary, or None."""
    lines = [line for line in summary.splitlines() if line.strip()]
    if lines and (lines[-1] == "PASS" or lines[-1].startswith("FAIL")):
        return lines[-1]
    return None
