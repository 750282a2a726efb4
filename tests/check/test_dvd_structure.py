"""pssift-check on DVD files made by real producers (tests/dvd/streams, see make_streams.sh
there): authored titles pass, raw muxer output shows its NAV packs as placeholders, and each
broken title breaks exactly the rules of the DVD-Video structure it was made to break."""

import csv
import os

import pytest

from conftest import TESTS, run, verdict

STREAMS = os.path.join(TESTS, "dvd", "streams")
STRUCTURE = {"nav-missing", "nav-layout", "nav-empty", "nav-lbn", "nav-scr", "vobu-ea",
             "vobu-ref-ea", "vobu-sri", "vobu-synci", "vobu-ptm", "vobu-length", "vobu-start",
             "dvd-video-rate", "dvd-gop", "dvd-audio-number"}
PLACEHOLDERS = "every NAV pack"

# file: (exit status, verdict, the DVD line's NAV packs, decoded, cells, the structure's rows:
# (rule, pack, amount) or PLACEHOLDERS for one nav-empty at each NAV pack)
CASES = {
    "dvdauthor_pal_mp2.VOB": (0, "PASS", 13, 13, 1, []),
    "dvdauthor_ntsc_ac3.VOB": (0, "PASS", 7, 7, 1, []),
    "dvdauthor_pal_subpicture.VOB": (0, "PASS", 7, 7, 1, []),
    "dvdauthor_pal_three_cells.VOB": (0, "PASS", 7, 7, 3, []),
    "dvdauthor_pal_cut_at_vobu.VOB": (0, "PASS", 7, 7, 1, []),
    # The first file of a title split by the authoring tool: its last VOBU goes on in the next.
    "dvdauthor_pal_first_part.VOB": (0, "PASS", 7, 7, 1, []),
    # mplex's pictures wait over 1 s in the buffer; the authored structure is right.
    "dvdauthor_pal_mplex.VOB": (1, "FAIL: delay 19", 7, 7, 1, []),
    "dvdauthor_pal_gop16.VOB": (1, "FAIL: dvd-gop 1", 5, 5, 1,
                                [("dvd-gop", "1", "16.000000")]),
    "dvdauthor_pal_gop30.VOB": (1, "FAIL: vobu-length 2, dvd-gop 3", 3, 3, 1,
                                [("vobu-length", "0", "1120.000000"),
                                 ("dvd-gop", "1", "28.000000"),
                                 ("vobu-length", "26", "1200.000000"),
                                 ("dvd-gop", "27", "30.000000"),
                                 ("dvd-gop", "60", "17.000000")]),
    "mplex_f8_pal.vob": (1, "FAIL: delay 19, nav-empty 7", 7, 0, 0, PLACEHOLDERS),
    "ffmpeg_dvd_ntsc_ac3.vob": (1, "FAIL: nav-empty 7", 7, 0, 0, PLACEHOLDERS),
    # ffmpeg's DVD mux numbers AC3 and MPEG audio from 0 each: both are the disc's audio 0.
    "ffmpeg_dvd_ac3_mp2.vob": (1, "FAIL: nav-empty 7, dvd-audio-number 1", 7, 0, 0,
                               PLACEHOLDERS),
}


def nav_packs(path):
    """(pack number, offset) of each pack whose PCI packet lies where DVD muxers put it."""
    with open(path, "rb") as f:
        data = f.read()
    return [(k, k * 2048) for k in range(len(data) // 2048)
            if data[k * 2048 + 38:k * 2048 + 45] == b"\x00\x00\x01\xbf\x03\xd4\x00"]


@pytest.mark.parametrize("name", sorted(CASES))
def test_real_producers(check, tmp_path, name):
    status_wanted, last, navs, decoded, cells, rows_wanted = CASES[name]
    path = os.path.join(STREAMS, name)
    status, out, err = run(check, path, "--csv", str(tmp_path / "v.csv"))
    assert (status, err) == (status_wanted, "")
    assert verdict(out) == last
    line = next(l for l in out.split("\n") if l.startswith("dvd "))
    assert line.split()[1:6] == [str(navs), "NAV", "packs" if navs != 1 else "pack",
                                 f"({decoded}", "decoded),"]
    assert line.endswith(f", {cells} cell{'s' if cells != 1 else ''}")
    with open(tmp_path / "v.csv", newline="") as f:
        rows = [r for r in csv.DictReader(f) if r["rule"] in STRUCTURE]
    if rows_wanted == PLACEHOLDERS:
        assert [(r["rule"], r["pack"], r["offset"], r["amount"]) for r in rows
                if r["rule"] != "dvd-audio-number"] == [
            ("nav-empty", str(k), str(offset + 45), "0") for k, offset in nav_packs(path)]
        assert "not authored yet" in out
    else:
        assert [(r["rule"], r["pack"], r["amount"]) for r in rows] == rows_wanted


def test_raw_muxer_output_passes_with_the_placeholders_ignored(check):
    """A muxer's test suite checks its DVD output before authoring."""
    path = os.path.join(STREAMS, "ffmpeg_dvd_ntsc_ac3.vob")
    status, out, _ = run(check, path, "--ignore", "nav-empty,dvd-mux-rate")
    assert (status, verdict(out)) == (0, "PASS")
    assert "not authored yet" not in out


def test_cut_at_a_nav_pack_and_a_cut_out_pack(check, tmp_path):
    """A title cut at a NAV pack passes (above); a pack cut out of the middle shows at the
    VOBU before it, at every NAV pack after it (their numbering), and where pointers land."""
    with open(os.path.join(STREAMS, "dvdauthor_pal_mp2.VOB"), "rb") as f:
        data = f.read()
    navs = nav_packs(os.path.join(STREAMS, "dvdauthor_pal_mp2.VOB"))
    cut = navs[5][0] + 3  # a pack inside the sixth VOBU
    (tmp_path / "cut.VOB").write_bytes(data[:cut * 2048] + data[(cut + 1) * 2048:])
    status, out, err = run(check, str(tmp_path / "cut.VOB"), "--csv", str(tmp_path / "v.csv"))
    assert status == 1
    with open(tmp_path / "v.csv", newline="") as f:
        rows = [r for r in csv.DictReader(f) if r["rule"] in STRUCTURE]
    lbn = [int(r["pack"]) for r in rows if r["rule"] == "nav-lbn"]
    assert lbn == [k - 1 for k, _ in navs[6:]]
    assert ("vobu-ea", str(navs[5][0])) in {(r["rule"], r["pack"]) for r in rows}
