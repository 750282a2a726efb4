"""Stretches of the stream where a pack rule fires all along.

A muxer that gets one field of every pack wrong breaks its rule a million times; a cross per
pack would hide the clock line under a solid band of crosses. So, over the whole stream, a run
of at least LEAST_COLUMNS consecutive pixel columns (the bins of the reduced picture) in each of
which the rule fires is a stretch, drawn as one labelled bar along it with the packs it fires
on; columns without packs neither break a run nor count for it, and every violation outside
the stretches stays a cross. Where the picture holds fewer packs than pixel columns that is a
rule broken on every pack of the stretch; on a long stream, one broken in every column, whose
crosses would merge into a band. A window draws every violation as a cross.
"""

import numpy as np

LEAST_COLUMNS = 8


class Stretch:
    def __init__(self, rule, start, end, violations, packs):
        self.rule = rule
        self.start, self.end = start, end          # positions (s) of its first and last edge
        self.violations = violations
        self.packs = packs

    def __contains__(self, x):
        return self.start <= x < self.end

    def __repr__(self):
        return "Stretch(%r, %g, %g, %d of %d packs)" % (self.rule, self.start, self.end,
                                                      self.violations, self.packs)


def runs(dense):
    """(first, last) index of each run of True."""
    if not len(dense):
        return []
    edges = np.diff(np.concatenate(([0], dense.astype(np.int8), [0])))
    return list(zip(np.flatnonzero(edges == 1).tolist(), (np.flatnonzero(edges == -1) - 1)
                    .tolist()))


def rule_stretches(g, rule, least=LEAST_COLUMNS):
    """The stretches of one pack rule in a Gathered of the whole stream, in time order."""
    counts = g.pack_rule_counts.get(rule)
    if g.pack_counts is None or counts is None:
        return []
    packs, fired = g.pack_counts.sums, counts.sums
    held = np.flatnonzero(packs > 0)           # the columns with packs
    out = []
    width, origin = g.grid.width, g.grid.origin
    for first, last in runs(fired[held] > 0):
        if last - first + 1 < least:
            continue
        a, b = held[first], held[last]
        violations = int(fired[a:b + 1].sum())
        out.append(Stretch(rule, origin + a * width, origin + (b + 1) * width, violations,
                           int(packs[a:b + 1].sum())))
    return out


def outside(stretches, x):
    """A mask of the positions x that lie in none of the stretches."""
    keep = np.ones(len(x), bool)
    for s in stretches:
        keep &= ~((x >= s.start) & (x < s.end))
    return keep
