"""The drawn time axis: every pack placed by its SCR, clock segments laid end to end.

A pack whose SCR is lower than the previous pack's restarts the clock: a new segment begins,
and it is drawn from where the previous pack was drawn, so that nothing lies over anything
else. The axis reads in seconds of the first segment's clock. A step of more than 0.7 s (the
largest SCR interval the MPEG-2 systems standard allows) within a segment is a jump.

Positions are monotonic in the pack number, so packets are placed by their pack number through
a sliding window of pack positions: memory does not grow with the stream.
"""

import numpy as np

TICKS = 27_000_000          # the system clock, per second
JUMP_TICKS = 18_900_000     # 0.7 s
LISTED_EVENTS = 20          # restarts and jumps named one by one


class Clock:
    def __init__(self):
        self.packs = 0
        self.first_x = None           # position (s) of the first pack
        self.end_x = None             # of the latest pack
        self.last_scr = None          # its SCR, in ticks
        self.shift = 0.0              # position minus SCR seconds in the current segment
        self.segment_packs = [0]      # the first pack number of each segment
        self.segment_shifts = [0.0]
        self.restarts = []            # (pack number, position), the first LISTED_EVENTS
        self.jumps = []
        self.restart_count = 0
        self.jump_count = 0
        self.low = 0                  # the sliding window: pack number of xs[0]
        self.xs = np.empty(0)
        self.scrs = np.empty(0)
        self.last_pack = -1           # the highest pack number added

    def add(self, chunk):
        """Places a chunk of packs (rows of pssift-probe's packs table); returns
        (positions, restart mask, jump mask) of its packs."""
        scr = chunk["scr"]
        packs = chunk["pack"]
        if len(scr) == 0:
            return np.empty(0), np.zeros(0, bool), np.zeros(0, bool)
        before = np.empty_like(scr)
        before[0] = scr[0] if self.last_scr is None else self.last_scr
        before[1:] = scr[:-1]
        restart = scr < before
        jump = ~restart & (scr - before > JUMP_TICKS)
        seconds = scr / TICKS
        shifts = [self.shift]
        for i in np.flatnonzero(restart).tolist():
            previous = (self.end_x if i == 0 else seconds[i - 1] + shifts[-1])
            shifts.append(previous - seconds[i])
            self.segment_packs.append(int(packs[i]))
            self.segment_shifts.append(shifts[-1])
        x = seconds + np.asarray(shifts)[np.cumsum(restart)]
        self.shift = shifts[-1]
        for mask, events, word in ((restart, self.restarts, "restart"),
                                   (jump, self.jumps, "jump")):
            where = np.flatnonzero(mask)
            room = LISTED_EVENTS - len(events)
            events.extend(zip(packs[where[:room]].astype(int).tolist(), x[where[:room]].tolist()))
        self.restart_count += int(restart.sum())
        self.jump_count += int(jump.sum())
        if self.first_x is None:
            self.first_x = float(x[0])
        self.end_x = float(x[-1])
        self.last_scr = float(scr[-1])
        self.packs += len(scr)
        self.last_pack = int(packs[-1])
        if len(self.xs) == 0:
            self.low = int(packs[0])
        self.xs = np.concatenate((self.xs, x))
        self.scrs = np.concatenate((self.scrs, scr))
        return x, restart, jump

    def forget_before(self, pack):
        """Drops the positions of packs below pack from the sliding window."""
        cut = int(pack) - self.low
        if cut > 0:
            self.xs = self.xs[cut:]
            self.scrs = self.scrs[cut:]
            self.low += cut

    def lookup(self, packs, table):
        """Values of table (self.xs or self.scrs) for pack numbers in the window, NaN else."""
        out = np.full(len(packs), np.nan)
        index = packs - self.low
        ok = (index >= 0) & (index < len(table))
        out[ok] = table[index[ok].astype(np.int64)]
        return out

    def positions(self, packs):
        return self.lookup(packs, self.xs)

    def scr_of(self, packs):
        return self.lookup(packs, self.scrs)

    @property
    def segments(self):
        return len(self.segment_packs) if self.packs else 0

    def segment_shift(self, segments):
        """Position minus clock seconds for segment numbers (pssift-check counts from 0)."""
        shifts = np.asarray(self.segment_shifts)
        index = np.clip(np.nan_to_num(segments, nan=0).astype(np.int64), 0, len(shifts) - 1)
        return shifts[index]

    def shift_of_packs(self, packs):
        """Position minus clock seconds for the segments that pack numbers lie in."""
        index = np.searchsorted(np.asarray(self.segment_packs, dtype=float),
                                np.nan_to_num(packs, nan=0), side="right") - 1
        return np.asarray(self.segment_shifts)[np.maximum(index, 0)]
