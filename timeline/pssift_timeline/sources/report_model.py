"""What pssift-timeline keeps of a psSIFT level-1 report: per stream and for the whole
report, reduced to the minimum and maximum of each series per time bin as it is read."""

# A clock step larger than this (0.7 s, the largest SCR interval the MPEG-2 systems standard
# allows) is a jump. Times are held as integer nanoseconds: the report prints milliseconds
# with six decimals.
JUMP_NS = 700_000_000
LISTED_EVENTS = 20          # restarts and jumps named one by one in the summary and picture
BIN_LIMIT = 4096            # time bins kept per series; pairs merge when a stream outgrows it
FIRST_BIN_NS = 1 << 10      # the finest time bin, about a microsecond


CSV_HEADER = b"pack,scr_ms,stream,pts_ms,dts_ms,pts_underflow,dts_underflow\n"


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
