"""Hand-made streams of the pssift-probe tests, built with the end-to-end tests' field writer.
Each builder returns the bytes and what the tables must say of them."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from make_fixtures import (END_CODE, mpeg1_packet, pack1, pack2, packet,  # noqa: E402
                           pes_packet, system_header)


def packs_with_junk():
    """MPEG-2 packs with junk between them, a system header, stuffing, every kind of packet
    body, a program end code and bytes after it.

    Returns (bytes, [(offset, size, scr_27mhz, mux_rate_bytes_per_second)])."""
    parts = []
    packs = []

    def add_pack(header, scr27, mux_rate):
        packs.append([sum(len(p) for p in parts), 0, scr27, mux_rate * 50])
        parts.append(header)

    add_pack(pack2(1000, ext=7, mux_rate=25200), 1000 * 300 + 7, 25200)
    parts.append(system_header(True, [(0xE0, 1, 230), (0xC0, 0, 32)]))
    parts.append(pes_packet(0xE0, b"\x00\x00\x01\xb3" + bytes(60), pts=90000, dts=87000,
                            extension={"buffer": (1, 230)}))
    parts.append(b"\x12\x34\x00\x00\x00\x55")  # junk between packs
    add_pack(pack2(2000, mux_rate=20000, stuffing=b"\xff\xff"), 2000 * 300, 20000)
    parts.append(pes_packet(0xC0, b"\xff\xfd" + bytes(30), pts=91000))
    parts.append(packet(0xBE, b"\xff" * 20))
    parts.append(b"\x00\x00\x00\x00\x00\x00\x00")  # junk, zeros
    add_pack(pack2(2 ** 33 - 1, ext=299, mux_rate=1), (2 ** 33 - 1) * 300 + 299, 1)
    parts.append(packet(0xBF, b"\x00" * 10))
    parts.append(END_CODE)
    end = sum(len(p) for p in parts)
    parts.append(b"\xaa" * 5)  # after the end code
    data = b"".join(parts)
    for i, p in enumerate(packs):
        p[1] = (packs[i + 1][0] if i + 1 < len(packs) else end) - p[0]
    return data, [tuple(p) for p in packs]


def mpeg1_no_end_code():
    """MPEG-1 packs whose last pack runs to the end of the file (no end code), with bytes after
    the last packet that hold no start code.

    Returns (bytes, [(offset, size, scr_27mhz, mux_rate_bytes_per_second)])."""
    first = (pack1(3600, mux_rate=2000)
             + mpeg1_packet(0xE0, b"\x00\x00\x01\x00" + bytes(12), pts=7200, buffer=(1, 46)))
    second = (pack1(3700, mux_rate=2000)
              + mpeg1_packet(0xC0, b"\xff\xfd" + bytes(8), stuffing=b"\xff\xff", pts=7300,
                             dts=7100)
              + b"\x00\x00\x07")
    return first + second, [(0, len(first), 3600 * 300, 100000),
                            (len(first), len(second), 3700 * 300, 100000)]
