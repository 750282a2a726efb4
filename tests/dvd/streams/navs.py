#!/usr/bin/env python3
"""Prints the NAV packs of a DVD VOB file, one line each.

A NAV pack is a 2048-byte pack whose bytes 38-43 are 00 00 01 BF 03 D4: the PCI packet right
after the 14-byte pack header and the 24-byte system header, followed at byte 1024 by the DSI
packet. For each one this prints the pack number (the pack's offset / 2048) and these fields,
read big-endian at their byte positions from the pack start:

  PCI  nv_pck_lbn    45  (4 bytes)   the NAV pack's own block number in the VOB
       vobu_s_ptm    57  (4)         the VOBU's first and end presentation times (90 kHz)
       vobu_e_ptm    61  (4)
  DSI  nv_pck_lbn  1035  (4)
       vobu_ea     1039  (4)         the VOBU's last pack, relative to this NAV pack
       vobu_vob_idn 1055 (2)
       vobu_c_idn  1058  (1)
       next_vobu   1345  (4)         relative block number of the next VOBU's NAV pack
       prev_vobu   1349  (4)         and of the previous one (the top bit says "exists")

An authored VOB has these filled in; a muxer that only reserves the NAV packs (mplex -f 8,
ffmpeg -f dvd) leaves them zero. A file cut before its end has a last VOBU whose vobu_ea
points past the file's last pack: that is shown as "(past the end)".

Usage: navs.py FILE.VOB [--limit N]     (N: print only the first N NAV packs and the last one)
"""

import argparse
import sys

PACK_SIZE = 2048
NAV_MARK = bytes([0x00, 0x00, 0x01, 0xBF, 0x03, 0xD4])


def be(data, pos, size):
    return int.from_bytes(data[pos:pos + size], "big")


def nav_packs(data):
    """Yields (pack number, fields) for every NAV pack of the file."""
    for number in range(len(data) // PACK_SIZE):
        pack = data[number * PACK_SIZE:(number + 1) * PACK_SIZE]
        if pack[0:4] != b"\x00\x00\x01\xba" or pack[38:44] != NAV_MARK:
            continue
        yield number, {
            "pci_lbn": be(pack, 45, 4),
            "s_ptm": be(pack, 57, 4),
            "e_ptm": be(pack, 61, 4),
            "dsi_lbn": be(pack, 1035, 4),
            "vobu_ea": be(pack, 1039, 4),
            "vob_idn": be(pack, 1055, 2),
            "c_idn": pack[1058],
            "next": be(pack, 1345, 4),
            "prev": be(pack, 1349, 4),
        }


def line(number, f, packs):
    end = number + f["vobu_ea"]
    past = " (past the end)" if f["vobu_ea"] and end >= packs else ""
    return (f"pack {number:5d}  lbn {f['pci_lbn']:5d}/{f['dsi_lbn']:<5d} "
            f"s_ptm {f['s_ptm']:7d} e_ptm {f['e_ptm']:7d}  vobu_ea {f['vobu_ea']:4d}{past}  "
            f"vob {f['vob_idn']} cell {f['c_idn']}  "
            f"next 0x{f['next']:08x} prev 0x{f['prev']:08x}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("file")
    parser.add_argument("--limit", type=int, default=0)
    args = parser.parse_args()
    with open(args.file, "rb") as f:
        data = f.read()
    packs = len(data) // PACK_SIZE
    navs = list(nav_packs(data))
    print(f"{args.file}: {len(data)} bytes, {packs} packs, {len(navs)} NAV packs")
    shown = navs
    if args.limit and len(navs) > args.limit + 1:
        shown = navs[:args.limit] + [None] + navs[-1:]
    for item in shown:
        print("  ..." if item is None else line(item[0], item[1], packs))
    return 0


if __name__ == "__main__":
    sys.exit(main())
