"""pssift-check's rules: their order, their counts and the verdict that ends its summary."""

import numpy as np

from .texts import factorize

# The rules in the order pssift-check lists them: the disc's (judged on a whole disc only), the
# buffer model's, then the DVD-Video structure's (all of these leave the stream empty: they are
# drawn as the pack rules are).
RULES = ("ifo-files", "ifo-bup", "ifo-id", "ifo-vob-size", "ifo-layout", "ifo-set-size",
         "ifo-image", "ifo-title", "ifo-ptt", "ifo-atrt", "ifo-program-map", "ifo-time-bcd",
         "ifo-admap", "ifo-cell-adt", "ifo-cell-addr", "ifo-cell-time", "ifo-pgc-time",
         "ifo-tmap", "ifo-attr", "ifo-nav-lbn", "underflow", "overflow", "delay", "scr-gap", "mux-rate", "pts-gap", "dts-after-pts",
         "framing", "mux-rate-zero", "dvd-pack-size", "dvd-mux-rate", "nav-missing",
         "nav-layout", "nav-empty", "nav-lbn", "nav-scr", "vobu-ea", "vobu-ref-ea", "vobu-sri",
         "vobu-synci", "vobu-ptm", "vobu-length", "vobu-start", "dvd-video-rate", "dvd-gop",
         "dvd-audio-number")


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
