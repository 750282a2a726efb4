"""Series kept in bounded memory: per time bin (the whole stream) or point by point (a window).

A Grid holds time bins of one width from an origin; when a value falls beyond its last bin,
neighbouring bins merge (the width doubles) until it fits. Its series keep, per bin, the
smallest and largest value (Extremes) or a total (Totals), so however long the stream, no
extreme and no violation is lost. At the end the bins merge once more, to at most one per
pixel column of the picture. Points keeps every value whose position lies in a window.
"""

import numpy as np

BIN_LIMIT = 4096            # bins of a grid; a power of two
FIRST_BIN_S = 2.0 ** -20    # the finest bin, about a microsecond


def merge(values, factor, how, empty):
    """values in groups of factor neighbours, combined by how (np.minimum, np.maximum,
    np.add); the last group padded with empty."""
    if factor == 1:
        return values
    pad = (-len(values)) % factor
    if pad:
        values = np.concatenate((values, np.full(pad, empty)))
    return how.reduce(values.reshape(-1, factor), axis=1)


class Grid:
    def __init__(self, origin=None, limit=BIN_LIMIT, width=FIRST_BIN_S):
        self.origin = origin
        self.limit = limit
        self.width = width
        self.series = []

    def index(self, x):
        """Bin numbers of positions x (no NaN), widening the bins as needed; positions before
        the origin go to the first bin."""
        if self.origin is None:
            self.origin = float(x.min())
        i = np.floor((x - self.origin) / self.width)
        np.maximum(i, 0, out=i)
        i = i.astype(np.int64)
        top = int(i.max()) if len(i) else 0
        factor = 1
        while top // factor >= self.limit:
            factor *= 2
        if factor > 1:
            self.widen(factor)
            i //= factor
        return i

    def widen(self, factor):
        self.width *= factor
        for s in self.series:
            s.widen(factor)

    def coarsen(self, end, columns):
        """Merges bins until the span from the origin to end takes at most columns bins."""
        used = max(1, int(np.ceil((end - self.origin) / self.width)))
        factor = 1
        while used > columns * factor:
            factor *= 2
        if factor > 1:
            self.widen(factor)

    def centres(self):
        return self.origin + (np.arange(self.limit) + 0.5) * self.width


def group_extremes(i, v):
    """(bins, minimum, maximum) of the values v per bin number i."""
    if len(i) > 1 and np.any(i[1:] < i[:-1]):
        order = np.argsort(i, kind="stable")
        i, v = i[order], v[order]
    starts = np.flatnonzero(np.concatenate(([True], i[1:] != i[:-1])))
    return i[starts], np.minimum.reduceat(v, starts), np.maximum.reduceat(v, starts)


class Extremes:
    """The smallest and largest value per bin of a grid."""

    def __init__(self, grid):
        self.grid = grid
        self.low = np.full(grid.limit, np.inf)
        self.high = np.full(grid.limit, -np.inf)
        grid.series.append(self)

    def add(self, x, v):
        ok = ~(np.isnan(x) | np.isnan(v))
        if not ok.all():
            x, v = x[ok], v[ok]
        if len(x) == 0:
            return
        keys, low, high = group_extremes(self.grid.index(x), v)
        self.low[keys] = np.minimum(self.low[keys], low)
        self.high[keys] = np.maximum(self.high[keys], high)

    def widen(self, factor):
        limit = self.grid.limit
        self.low = merge(self.low, factor, np.minimum, np.inf)
        self.high = merge(self.high, factor, np.maximum, -np.inf)
        self.low = np.concatenate((self.low, np.full(limit - len(self.low), np.inf)))
        self.high = np.concatenate((self.high, np.full(limit - len(self.high), -np.inf)))

    def __len__(self):
        return int(np.count_nonzero(self.low != np.inf))

    def breaks(self, x, gap):
        """Where a line through bins with values at x breaks: after more than gap seconds
        without values, and never between neighbouring bins (a long stream's bins are wider
        than gap)."""
        return np.flatnonzero(np.diff(x) > max(gap, 1.5 * self.grid.width)) + 1

    def line(self, gap=None):
        """x and y of a line through each bin's minimum and maximum, in time order, broken
        (NaN) where bins with values lie more than gap seconds apart (see breaks)."""
        keys = np.flatnonzero(self.low != np.inf)
        x = self.grid.origin + (keys + 0.5) * self.grid.width
        low, high = self.low[keys], self.high[keys]
        two = high != low
        counts = 1 + two
        place = np.cumsum(counts) - counts          # where each bin's values begin
        xs = np.repeat(x, counts)
        ys = np.empty(len(xs))
        ys[place] = low
        ys[place[two] + 1] = high[two]
        if gap is not None and len(x) > 1:
            breaks = place[self.breaks(x, gap)]
            xs = np.insert(xs, breaks, np.nan)
            ys = np.insert(ys, breaks, np.nan)
        return xs, ys

    def points(self):
        """x and y of every bin's minimum and maximum: every marker, none lost."""
        return self.line()

    def band(self, gap=None):
        """(x, least, greatest) per bin with values, in time order, broken (NaN) where bins
        with values lie more than gap seconds apart (see breaks): the greatest or the least is
        a series' line, the stretch between them a band."""
        keys = np.flatnonzero(self.low != np.inf)
        x = self.grid.origin + (keys + 0.5) * self.grid.width
        low, high = self.low[keys], self.high[keys]
        if gap is not None and len(x) > 1:
            breaks = self.breaks(x, gap)
            x, low, high = (np.insert(a, breaks, np.nan) for a in (x, low, high))
        return x, low, high

    def bounds(self):
        keys = self.low != np.inf
        if not keys.any():
            return None
        return float(self.low[keys].min()), float(self.high[keys].max())


class Totals:
    """A total per bin of a grid (bytes, counts)."""

    def __init__(self, grid):
        self.grid = grid
        self.sums = np.zeros(grid.limit)
        grid.series.append(self)

    def add(self, x, v):
        ok = ~(np.isnan(x) | np.isnan(v))
        if not ok.all():
            x, v = x[ok], v[ok]
        if len(x):
            # The bins first: finding them may widen the grid, and with it these sums.
            bins = self.grid.index(x)
            self.sums += np.bincount(bins, weights=v, minlength=self.grid.limit)

    def widen(self, factor):
        sums = merge(self.sums, factor, np.add, 0.0)
        self.sums = np.concatenate((sums, np.zeros(self.grid.limit - len(sums))))

    def steps(self, least_width):
        """(bin starts, width, totals) in bins at least least_width seconds wide."""
        factor = 1
        while self.grid.width * factor < least_width:
            factor *= 2
        sums = merge(self.sums, factor, np.add, 0.0)
        width = self.grid.width * factor
        return self.grid.origin + np.arange(len(sums)) * width, width, sums


class Points:
    """Every value whose position lies in the window [start, end]."""

    def __init__(self, start, end):
        self.start, self.end = start, end
        self.xs, self.ys = [], []

    def add(self, x, v):
        ok = (x >= self.start) & (x <= self.end) & ~np.isnan(v)
        if ok.any():
            self.xs.append(x[ok])
            self.ys.append(v[ok])

    def __len__(self):
        return sum(len(x) for x in self.xs)

    def line(self, gap=None):
        if not self.xs:
            return np.empty(0), np.empty(0)
        x, y = np.concatenate(self.xs), np.concatenate(self.ys)
        order = np.argsort(x, kind="stable")
        x, y = x[order], y[order]
        if gap is not None and len(x) > 1:
            breaks = np.flatnonzero(np.diff(x) > gap) + 1
            x, y = np.insert(x, breaks, np.nan), np.insert(y, breaks, np.nan)
        self.xs, self.ys = [x[~np.isnan(x)]], [y[~np.isnan(x)]]
        return x, y

    def points(self):
        return self.line()

    def bounds(self):
        if not self.ys:
            return None
        y = np.concatenate(self.ys)
        return float(y.min()), float(y.max())
