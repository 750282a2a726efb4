"""pssift-probe's packs and packets tables (pssift-probe FILE --show packs|packets)."""

from .csvtable import blocks, last_row, parse, read_header

PACKS_HEADER = ["pack", "offset", "size", "scr", "scr_time", "mux_rate"]
PACKETS_HEADER = ["packet", "pack", "offset", "stream_id", "substream", "stream", "length",
                  "payload_offset", "payload_size", "pts", "pts_time", "dts", "dts_time",
                  "buffer_size"]

PACK_COLUMNS = [("pack", 0, "f"), ("offset", 1, "f"), ("scr", 3, "f"), ("mux_rate", 5, "f")]
PACKET_COLUMNS = [("pack", 1, "f"), ("stream", 5, "S"), ("payload_size", 8, "f")]
TIMESTAMP_COLUMNS = [("pts", 9, "f"), ("dts", 11, "f")]


def read_packs(stream, what="pssift-probe's packs table"):
    """Yields chunks of packs: pack number, offset, SCR (27 MHz ticks), mux rate (bytes/s)."""
    read_header(stream, PACKS_HEADER, what)
    for block in blocks(stream):
        yield parse(block, PACK_COLUMNS, what)


def read_packets(stream, timestamps=False, skip=None, what="pssift-probe's packets table"):
    """Yields chunks of packets: pack number, stream name, payload size, and with timestamps
    their PTS and DTS (90 kHz ticks).

    skip, when given, is called with the pack number of a block's last row (an int, or None
    when that packet lies before every pack); a block it says yes to is not parsed.
    """
    read_header(stream, PACKETS_HEADER, what)
    columns = PACKET_COLUMNS + (TIMESTAMP_COLUMNS if timestamps else [])
    for block in blocks(stream):
        if skip is not None:
            field = last_row(block)[1] if block.count(b",", 0, 64) else b""
            if skip(int(field) if field.isdigit() else None):
                continue
        yield parse(block, columns, what)
