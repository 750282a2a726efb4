"""What the pictures share: their size, the colours and the legend beside a panel."""

PICTURE_INCHES = (16.0, 10.0)
PICTURE_DPI = 100           # a PNG of 1600 x 1000 pixels; an SVG of 1152 x 720 points

# Orange and red are kept for clock jumps and underflows.
STREAM_COLOURS = ("#1f77b4", "#2ca02c", "#9467bd", "#8c564b", "#e377c2", "#17becf",
                  "#bcbd22", "#7f7f7f", "#393b79", "#637939", "#8c6d31", "#7b4173",
                  "#3182bd", "#31a354", "#756bb1", "#636363")
RESTART_COLOUR = "#555555"
JUMP_COLOUR = "#ff7f0e"
UNDERFLOW_COLOUR = "#d62728"
OVERFLOW_COLOUR = "#b10dc9"
DELAY_COLOUR = "#ff7f0e"
PACK_RULE_COLOURS = ("#d62728", "#8c564b", "#e377c2", "#bcbd22", "#17becf", "#7f7f7f")
VOBU_COLOUR = "#7f9fcf"  # light: the VOBUs' starts along the top of the clock panel


def start_figure(panels, height_ratios):
    """A figure of the set size with panels over one shared time axis; (plt, fig, axes)."""
    import matplotlib
    matplotlib.use("Agg")
    matplotlib.rcParams["svg.hashsalt"] = "pssift-timeline"
    import matplotlib.pyplot as plt
    fig, axes = plt.subplots(panels, 1, sharex=True, figsize=PICTURE_INCHES, dpi=PICTURE_DPI,
                             gridspec_kw={"height_ratios": height_ratios})
    return plt, fig, axes


def save_figure(plt, fig, path, kind):
    """Writes the figure to path as kind ("png" or "svg") without dates or version stamps."""
    if kind == "svg":
        fig.savefig(path, format=kind, dpi=PICTURE_DPI, metadata={"Date": None})
    else:
        # The quickest zlib level: half the time of the default for a file 7 % larger.
        fig.savefig(path, format=kind, dpi=PICTURE_DPI, metadata={"Software": None},
                    pil_kwargs={"compress_level": 1})
    plt.close(fig)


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
