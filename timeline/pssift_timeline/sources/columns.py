"""What pssift-timeline asks of pssift-probe: both tables from one run of it, and of each only
the columns the picture uses. Kept free of numpy, so that the programs can be started before it
is imported."""

PACK_COLUMNS = [("pack", "f"), ("scr", "f"), ("mux_rate", "f")]
PACKET_COLUMNS = [("pack", "f"), ("stream", "S"), ("payload_size", "f")]
TIMESTAMP_COLUMNS = [("pts", "f"), ("dts", "f")]


def probe_arguments(timestamps=False):
    """pssift-probe's options before the two -o (packs, then packets)."""
    names = [n for n, _ in PACK_COLUMNS + PACKET_COLUMNS + (TIMESTAMP_COLUMNS if timestamps
                                                               else [])]
    return ["--show", "packs,packets", "--columns", ",".join(dict.fromkeys(names))]
