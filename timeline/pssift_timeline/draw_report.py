"""The picture of a psSIFT level-1 report (--report): the pack clock, the decoder headroom
(PTS and DTS minus the pack's SCR) and the packets per second of each stream."""

from .sources.report_model import INF, format_s
from .style import (JUMP_COLOUR, RESTART_COLOUR, STREAM_COLOURS, UNDERFLOW_COLOUR,
                    place_legend, save_figure, start_figure)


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


def draw_picture(tl, path, kind, title_name):
    """Draws the three panels into path, as kind "png" or "svg"."""
    from matplotlib.lines import Line2D

    plt, fig, (ax_pack, ax_lead, ax_rate) = start_figure(3, [1.0, 1.8, 1.1])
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

    save_figure(plt, fig, path, kind)
