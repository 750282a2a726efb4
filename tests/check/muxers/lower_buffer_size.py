#!/usr/bin/env python3
"""Lowers the buffer size that a stream's own packets declare.

Walks an MPEG-1 system stream or MPEG-2 program stream pack by pack and packet by packet, by
their length fields, and rewrites the 13-bit size of every P-STD buffer field of one stream
(MPEG-2: the PES extension's P-STD_buffer_size; MPEG-1: the STD_buffer_size of the packet
header) to a new value. The scale bit is kept, so the buffer becomes SIZE x 1024 or SIZE x 128
bytes as before. Nothing else changes: the file keeps its length and every other byte.

Usage: lower_buffer_size.py IN OUT --stream 0xE0 --size SIZE

The walker is also what test_muxers.py reads the streams with: walk(data) gives the packs and
packets with their times, timestamps and buffer fields.
"""

import argparse
import sys

PACK = 0xBA
SYSTEM_HEADER = 0xBB
END_CODE = 0xB9
# Packets whose header is only start code and length (no PES header fields).
PLAIN = {0xBC, 0xBE, 0xBF, 0xF0, 0xF1, 0xF2, 0xF8, 0xFF}


class Pack:
    def __init__(self, index, offset, mpeg2, scr27, rate):
        self.index = index
        self.offset = offset    # first byte of the pack start code
        self.mpeg2 = mpeg2
        self.scr27 = scr27      # SCR in 27 MHz ticks
        self.rate = rate        # bytes per second (program_mux_rate x 50)


class Packet:
    def __init__(self, index, pack, offset, stream_id, end):
        self.index = index
        self.pack = pack                  # the Pack it follows
        self.offset = offset              # first byte of its start code
        self.stream_id = stream_id
        self.end = end                    # one past its last byte
        self.payload = end                # first data byte (after the PES header)
        self.pts = None                   # 90 kHz
        self.dts = None
        self.buffer_field = None          # offset of the 2-byte buffer field, if any
        self.scale = None
        self.size = None


def _timestamp(b, i):
    return (((b[i] >> 1) & 7) << 30) | (b[i + 1] << 22) | ((b[i + 2] >> 1) << 15) \
        | (b[i + 3] << 7) | (b[i + 4] >> 1)


def _buffer_field(packet, b, i):
    packet.buffer_field = i
    packet.scale = (b[i] >> 5) & 1
    packet.size = ((b[i] & 0x1F) << 8) | b[i + 1]


def _pes_header(packet, b, start, end):
    """Fills in the header fields of a packet whose bytes are b[start:end] (after the length)."""
    i = start
    if i < end and b[i] >> 6 == 2:  # MPEG-2 PES header
        flags = b[i + 1]
        header_end = i + 3 + b[i + 2]
        j = i + 3
        if flags >> 6 in (2, 3):
            packet.pts = _timestamp(b, j)
            j += 5
            if flags >> 6 == 3:
                packet.dts = _timestamp(b, j)
                j += 5
        if flags & 0x20:  # ESCR
            j += 6
        if flags & 0x10:  # ES_rate
            j += 3
        if flags & 0x08:  # DSM trick mode
            j += 1
        if flags & 0x04:  # additional copy info
            j += 1
        if flags & 0x02:  # PES CRC
            j += 2
        if flags & 0x01:  # PES extension
            ext = b[j]
            j += 1
            if ext & 0x80:  # PES private data
                j += 16
            if ext & 0x40:  # pack header field
                j += 1 + b[j]
            if ext & 0x20:  # program packet sequence counter
                j += 2
            if ext & 0x10:  # P-STD buffer
                _buffer_field(packet, b, j)
        packet.payload = min(header_end, end)
        return
    while i < end and b[i] == 0xFF:  # MPEG-1 stuffing
        i += 1
    if i < end and b[i] >> 6 == 1:
        _buffer_field(packet, b, i)
        i += 2
    if i < end and b[i] >> 4 == 2:
        packet.pts = _timestamp(b, i)
        i += 5
    elif i < end and b[i] >> 4 == 3:
        packet.pts = _timestamp(b, i)
        packet.dts = _timestamp(b, i + 5)
        i += 10
    elif i < end and b[i] == 0x0F:
        i += 1
    packet.payload = min(i, end)


def walk(b):
    """The packs and packets of a stream, as two lists."""
    packs, packets = [], []
    pack = None
    i = 0
    while i + 4 <= len(b):
        if b[i:i + 3] != b"\x00\x00\x01":
            raise ValueError(f"no start code at offset {i}")
        code = b[i + 3]
        if code == END_CODE:
            break
        if code == PACK:
            if b[i + 4] >> 6 == 1:  # MPEG-2 pack header
                base = (((b[i + 4] >> 3) & 7) << 30) | ((b[i + 4] & 3) << 28) | (b[i + 5] << 20) \
                    | ((b[i + 6] >> 3) << 15) | ((b[i + 6] & 3) << 13) | (b[i + 7] << 5) \
                    | (b[i + 8] >> 3)
                ext = ((b[i + 8] & 3) << 7) | (b[i + 9] >> 1)
                rate = (b[i + 10] << 14) | (b[i + 11] << 6) | (b[i + 12] >> 2)
                pack = Pack(len(packs), i, True, base * 300 + ext, rate * 50)
                i += 14 + (b[i + 13] & 7)
            else:  # MPEG-1 pack header
                scr = _timestamp(b, i + 4)
                rate = ((b[i + 9] & 0x7F) << 15) | (b[i + 10] << 7) | (b[i + 11] >> 1)
                pack = Pack(len(packs), i, False, scr * 300, rate * 50)
                i += 12
            packs.append(pack)
            continue
        end = i + 6 + ((b[i + 4] << 8) | b[i + 5])
        if code != SYSTEM_HEADER:
            packet = Packet(len(packets), pack, i, code, min(end, len(b)))
            if code not in PLAIN:
                _pes_header(packet, b, i + 6, packet.end)
            packets.append(packet)
        i = end
    return packs, packets


def lower(data, stream_id, size):
    """A copy of data with every buffer field of stream_id set to size; and how many there were."""
    out = bytearray(data)
    _, packets = walk(data)
    count = 0
    for p in packets:
        if p.stream_id == stream_id and p.buffer_field is not None:
            j = p.buffer_field
            out[j] = (out[j] & 0xE0) | (size >> 8)
            out[j + 1] = size & 0xFF
            count += 1
    return bytes(out), count


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("input")
    parser.add_argument("output")
    parser.add_argument("--stream", required=True, type=lambda s: int(s, 0))
    parser.add_argument("--size", required=True, type=int, help="the new 13-bit size field")
    args = parser.parse_args()
    if not 0 <= args.size < 1 << 13:
        parser.error("--size must fit in 13 bits")
    with open(args.input, "rb") as f:
        data = f.read()
    out, count = lower(data, args.stream, args.size)
    if not count:
        sys.exit(f"no buffer field of stream 0x{args.stream:02X} in {args.input}")
    with open(args.output, "wb") as f:
        f.write(out)
    print(f"{args.output}: {count} buffer field(s) of stream 0x{args.stream:02X}"
          f" set to {args.size}")


if __name__ == "__main__":
    main()
