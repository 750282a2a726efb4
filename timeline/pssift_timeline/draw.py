"""The picture of a stream checked by pssift-check: bitrate, decode slack, buffer fill and the
pack clock, over one time axis (clock segments laid end to end)."""

import numpy as np

from .style import (DELAY_COLOUR, JUMP_COLOUR, OVERFLOW_COLOUR, PICTURE_DPI, PICTURE_INCHES,
                    PACK_RULE_COLOURS, RESTART_COLOUR, STREAM_COLOURS, UNDERFLOW_COLOUR,
                    VOBU_COLOUR, place_legend, save_figure, start_figure)
from .rules import RULES
from .stretches import outside, rule_stretches

LEFT, RIGHT = 0.07, 0.80            # the panels' share of the picture's width
LEAST_RATE_BIN_S = 0.1              # bitrate bins are at least this wide
GAP_S = 2.0                         # a series' line breaks over longer stretches without values
BAND_ALPHA = 0.2                    # the band between a column's least and greatest value
RULE_BAR_ALPHA = 0.35
EMPTY = "#888888"


def columns():
    """Pixel columns of a panel: the reduction of the whole stream goes down to these."""
    return int(PICTURE_INCHES[0] * PICTURE_DPI * (RIGHT - LEFT))


def span_of(g):
    if g.window is not None:
        return g.start, g.end
    ends = [e for e in (g.clock.end_x, g.units_end) if e is not None]
    start = g.grid.origin if g.grid.origin is not None else 0.0
    return start, max(ends) if ends else start + 1.0


def plot_series(ax, series, colour, window, **style):
    x, y = series.line(gap=GAP_S)
    if len(x) == 0:
        return None
    marker = dict(marker=".", markersize=3) if window or len(x) < 80 else {}
    return ax.plot(x, y, color=colour, **marker, **style)


def plot_extreme(ax, series, colour, window, which, band=True, **style):
    """A series of units: with a window, every unit a point; over the whole stream, per pixel
    column the value that matters (which: "high", the greatest, or "low", the least) as the
    line, over a light band to the other extreme of the column."""
    if window:
        return plot_series(ax, series, colour, window, **style)
    x, low, high = series.band(gap=GAP_S)
    if len(x) == 0:
        return None
    if band:
        ax.fill_between(x, low, high, color=colour, alpha=BAND_ALPHA, linewidth=0,
                        zorder=style.get("zorder", 3) - 0.5)
    marker = dict(marker=".", markersize=3) if len(x) < 80 else {}
    return ax.plot(x, high if which == "high" else low, color=colour, **marker, **style)


def plot_marks(ax, series, label, colour, marker, handles):
    x, y = series.points()
    if len(x):
        ax.scatter(x, y, marker=marker, s=30, color=colour, edgecolors="black", linewidths=0.4,
                   zorder=10, clip_on=False)
        handles.append(ax.scatter([], [], marker=marker, s=30, color=colour, edgecolors="black",
                                  linewidths=0.4, label=label))
    return len(x)


def no_data(ax, text):
    ax.text(0.5, 0.5, text, transform=ax.transAxes, ha="center", va="center", fontsize=12,
            color=EMPTY)


def draw_bitrate(ax, g, colours, start, end, Line2D):
    names = [n for n, s in g.streams.items() if s.bitrate.sums.any()]
    handles = []
    peak = 0.0
    if names:
        first = g.streams[names[0]].bitrate
        x, width, _ = first.steps(LEAST_RATE_BIN_S)
        used = (x < end) & (x + width > start)
        x = x[used]
        rates = [g.streams[n].bitrate.steps(LEAST_RATE_BIN_S)[2][used] * 8 / width / 1e6
                 for n in names]
        edges = np.append(x, x[-1] + width) if len(x) else x
        values = [np.append(r, r[-1]) if len(r) else r for r in rates]
        peak = float(np.sum(rates, axis=0).max()) if len(x) else 0.0
        ax.stackplot(edges, values, colors=[colours[n] for n in names], step="post",
                     linewidth=0, alpha=0.85)
        handles = [Line2D([], [], color=colours[n], linewidth=6, label=n) for n in names]
    else:
        no_data(ax, "no packets")
    fixed = []
    label = "mux rate"
    _, mux = g.mux_rate.line(gap=GAP_S)
    mux_peak = float(np.nanmax(mux)) if len(mux) and not np.isnan(mux).all() else 0.0
    # A declared rate far above what the streams carry would flatten them: the axis is kept to
    # the streams and the rate named in the legend.
    above = peak > 0 and mux_peak > 3 * peak
    if above:
        label = f"mux rate {mux_peak:.1f} Mbit/s, above the axis"
    if plot_series(ax, g.mux_rate, "black", g.window is not None, linewidth=1.0,
                   linestyle="dashed"):
        fixed.append(Line2D([], [], color="black", linewidth=1.0, linestyle="dashed",
                            label=label))
    ax.set_ylim(bottom=0, top=peak * 1.25 if above else None)
    place_legend(ax, handles, fixed, rows=8)


def draw_slack(ax, g, colours, Line2D):
    window = g.window is not None
    handles, extreme = [], 0.0
    for name, s in g.streams.items():
        if not len(s.slack):
            continue
        plot_extreme(ax, s.delay, colours[name], window, "high", band=False, linewidth=0.7,
                     alpha=0.35, zorder=3)
        plot_extreme(ax, s.slack, colours[name], window, "low", linewidth=1.0, zorder=4)
        handles.append(Line2D([], [], color=colours[name], linewidth=1.2, label=name))
        for series in (s.slack, s.delay, s.underflows, s.delays):
            b = series.bounds()
            if b is not None:
                extreme = max(extreme, abs(b[0]), abs(b[1]))
    fixed = []
    for attr, label, colour, marker in (("underflows", "underflow", UNDERFLOW_COLOUR, "v"),
                                        ("delays", "delay over 1 s", DELAY_COLOUR, "^")):
        marks = []
        total = sum(plot_marks(ax, getattr(s, attr), label, colour, marker, marks)
                    for s in g.streams.values())
        if total:
            marks[0].set_label("%s (%d)" % (label, g.counts.get(attr.rstrip("s"), total)))
            fixed.append(marks[0])
    fixed.append(Line2D([], [], color="black", linewidth=0.8, linestyle="dashed",
                        label="1 s delay limit"))
    if extreme > 5000:
        ax.set_yscale("symlog", linthresh=1000)
    if not handles:
        no_data(ax, "no decode times")
    place_legend(ax, handles, fixed, rows=16)


def draw_fill(ax, g, colours, Line2D):
    window = g.window is not None
    handles, bytes_ax = [], None
    for name, s in g.streams.items():
        if len(s.fill):
            plot_extreme(ax, s.fill, colours[name], window, "high", linewidth=1.0, zorder=4)
            handles.append(Line2D([], [], color=colours[name], linewidth=1.2, label=name))
        if len(s.fill_bytes):
            if bytes_ax is None:
                bytes_ax = ax.twinx()
                bytes_ax.set_ylabel("bytes (size unknown)")
                bytes_ax.set_ylim(bottom=0)
            plot_extreme(bytes_ax, s.fill_bytes, colours[name], window, "high", linewidth=0.9,
                         linestyle="dotted", zorder=3)
            handles.append(Line2D([], [], color=colours[name], linewidth=0.9, linestyle="dotted",
                                  label="%s (size unknown, bytes)" % name))
    marks = []
    total = sum(plot_marks(ax, s.overflows, "overflow", OVERFLOW_COLOUR, "^", marks)
                for s in g.streams.values())
    fixed = []
    if total:
        marks[0].set_label("overflow (%d)" % g.counts.get("overflow", total))
        fixed.append(marks[0])
    fixed.append(Line2D([], [], color="black", linewidth=0.8, linestyle="dashed",
                        label="100 %: the buffer size"))
    ax.set_ylim(bottom=0)
    if not handles:
        no_data(ax, "no buffered units")
    place_legend(ax, handles, fixed, rows=12)


def draw_rule_bars(ax, bars, lane, colour):
    """One bar per stretch where the rule fires all along (stretches.py), in its lane along the
    bottom of the clock panel, labelled with its counts."""
    low = 0.03 + lane * 0.15
    transform = ax.get_xaxis_transform()
    for bar in bars:
        ax.axvspan(bar.start, bar.end, low, low + 0.12, color=colour, alpha=RULE_BAR_ALPHA,
                   linewidth=0, zorder=9, gid="rule-bar:%s:%d" % (bar.rule, bar.violations))
        ax.text(bar.start, low + 0.06, " %s on %d of %d packs" % (bar.rule, bar.violations,
                                                                  bar.packs),
                transform=transform, fontsize=6.5, va="center", ha="left", color="black",
                zorder=11, clip_on=True)


def rule_order(item):
    return RULES.index(item[0]) if item[0] in RULES else len(RULES)


def draw_clock(ax, g, axes, Line2D):
    handles = []
    if plot_series(ax, g.packs, "#1f3b73", g.window is not None, linewidth=1.2):
        handles.append(Line2D([], [], color="#1f3b73", linewidth=1.2, label="packs"))
    else:
        no_data(ax, "no packs")
    clock = g.clock
    for marks, events, colour, word, count in (
            (g.restart_marks, clock.restarts, RESTART_COLOUR, "restart", clock.restart_count),
            (g.jump_marks, clock.jumps, JUMP_COLOUR, "jump", clock.jump_count)):
        xs = marks.points()[0]
        if not len(xs):
            continue
        style = "dotted" if word == "restart" else "dashed"
        for a in axes:
            a.vlines(np.unique(xs), 0, 1, transform=a.get_xaxis_transform(), colors=colour,
                     linestyles=style, linewidth=1.0, zorder=1)
        top = word == "restart"
        for pack, x in events:
            ax.annotate("%s at pack %d" % (word, pack), xy=(x, 1.0 if top else 0.0),
                        xycoords=("data", "axes fraction"), xytext=(2, -3 if top else 3),
                        textcoords="offset points", rotation=90, va="top" if top else "bottom",
                        ha="left", fontsize=6, color=colour, annotation_clip=True)
        label = "clock %s%s (%d)" % (word, "s" if count > 1 else "", count)
        handles.append(Line2D([], [], color=colour, linewidth=1.0, linestyle=style, label=label))
    if g.vobu_starts is not None:
        x = np.unique(g.vobu_starts.points()[0])
        if len(x):
            ax.vlines(x, 0.8, 1.0, transform=ax.get_xaxis_transform(), colors=VOBU_COLOUR,
                      linewidth=1.5, zorder=2)
            handles.append(Line2D([], [], color=VOBU_COLOUR, linewidth=1.5,
                                  label="VOBU start (%d)" % len(x)))
    lane = 0
    for k, (rule, marks) in enumerate(sorted(g.pack_rule_marks.items(), key=rule_order)):
        colour = PACK_RULE_COLOURS[k % len(PACK_RULE_COLOURS)]
        x, y = marks.points()
        bars = rule_stretches(g, rule)
        if bars:
            draw_rule_bars(ax, bars, lane, colour)
            lane += 1
            keep = outside(bars, x)
            x, y = x[keep], y[keep]
        if len(x):
            ax.scatter(x, y, marker="x", s=18, color=colour, zorder=10, gid="rule-marks:" + rule)
        if len(x) or bars:
            label = "%s (%d)" % (rule, g.counts.get(rule, len(x)))
            if bars:
                handles.append(Line2D([], [], color=colour, linewidth=5,
                                      alpha=RULE_BAR_ALPHA + 0.2, marker="x" if len(x) else None,
                                      label=label + "; bars: where it fires all along"))
            else:
                handles.append(Line2D([], [], color=colour, marker="x", linestyle="none",
                                      label=label))
    place_legend(ax, handles, rows=5)


PANELS = (  # title, name of the y axis
    ("Bitrate of each stream (payload, stacked) and the pack layer's mux rate", "Mbit/s"),
    ("Decode slack: td minus the arrival of each unit's last byte (solid); td minus the first "
     "byte's arrival (faint) against the 1 s limit", "ms"),
    ("Buffer fill just before each unit leaves, in percent of the buffer size",
     "% of buffer size"),
    ("Pack clock (SCR) against position in the file", "pack"),
)


def lay_out():
    """The figure with what does not depend on the stream: the panels over one time axis, their
    titles and axis names, the lines of the limits. Returns (plt, fig, axes)."""
    plt, fig, axes = start_figure(4, [1.2, 1.8, 1.4, 0.6])
    fig.subplots_adjust(left=LEFT, right=RIGHT, top=0.91, bottom=0.06, hspace=0.22)
    for ax, (title, name) in zip(axes, PANELS):
        # y given: the title is not moved clear of tick labels, which these panels lack above.
        ax.set_title(title, fontsize=10, loc="left", y=1.0)
        ax.set_ylabel(name)
    _, ax_slack, ax_fill, ax_clock = axes
    ax_slack.axhline(0, color="black", linewidth=0.8, zorder=2)
    ax_slack.axhline(1000, color="black", linewidth=0.8, linestyle="dashed", zorder=2)
    ax_fill.axhline(100, color="black", linewidth=0.8, linestyle="dashed", zorder=2)
    ax_clock.ticklabel_format(axis="y", style="plain", useOffset=False)
    return plt, fig, axes


def draw_picture(g, path, kind, title_name, verdict, layout=None):
    """Draws the four panels of a Gathered into path, as kind "png" or "svg"; layout: what
    lay_out() gave, when it was made beforehand."""
    from matplotlib.lines import Line2D

    plt, fig, axes = layout or lay_out()
    ax_rate, ax_slack, ax_fill, ax_clock = axes
    clock = g.clock
    fig.suptitle("%s: %s" % (title_name, verdict), fontsize=13, fontweight="bold", y=0.985)
    facts = "%d packs, %d clock segment%s, %d clock restart%s, %d jump%s over 0.7 s" % (
        clock.packs, clock.segments, "" if clock.segments == 1 else "s", clock.restart_count,
        "" if clock.restart_count == 1 else "s", clock.jump_count,
        "" if clock.jump_count == 1 else "s")
    start, end = span_of(g)
    if g.window is not None:
        what = ("packs #%d to #%d" % g.window[1:] if g.window[0] == "pack" else
                "%g to %g s" % g.window[1:])
        facts = "window: %s, every unit a point; whole stream: %s" % (what, facts)
    else:
        g.grid.coarsen(end, columns())
        facts += ("; reduced per pixel column: lines the greatest fill and delay, the least "
                  "slack; light bands the rest")
    fig.text(0.5, 0.945, facts, ha="center", fontsize=10)

    colours = {name: STREAM_COLOURS[i % len(STREAM_COLOURS)]
               for i, name in enumerate(g.streams)}
    draw_bitrate(ax_rate, g, colours, start, end, Line2D)
    draw_slack(ax_slack, g, colours, Line2D)
    draw_fill(ax_fill, g, colours, Line2D)
    draw_clock(ax_clock, g, axes, Line2D)
    for ax in axes:
        ax.grid(True, color="#dddddd", linewidth=0.6)
        ax.set_axisbelow(True)
    if np.isfinite(start) and np.isfinite(end):
        span = max(end - start, 1e-3)
        margin = 0 if g.window is not None else span * 0.01
        ax_clock.set_xlim(start - margin, end + margin)
    ax_clock.set_xlabel("SCR (s); after a clock restart the next segment follows on")
    save_figure(plt, fig, path, kind)
