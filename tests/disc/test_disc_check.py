"""pssift-check on whole DVD-Video discs: the test discs of make_discs.sh as folders and images,
damaged copies of them, and the disc of square samples.

PSSIFT_CHECK names the binary under test and PSSIFT_DISCS the folder make_discs.sh filled (ctest
sets both); without them the tests are skipped.
"""

import csv
import io
import os
import shutil
import struct
import subprocess

import pytest


@pytest.fixture
def check():
    path = os.environ.get("PSSIFT_CHECK")
    if not path:
        pytest.skip("PSSIFT_CHECK names no binary")
    return os.path.abspath(path)


@pytest.fixture
def discs():
    path = os.environ.get("PSSIFT_DISCS")
    if not path or not os.path.isdir(path):
        pytest.skip("PSSIFT_DISCS names no folder of discs")
    return os.path.abspath(path)


def run(check, *args):
    done = subprocess.run([check, *args], capture_output=True)
    return done.returncode, done.stdout.decode(), done.stderr.decode()


def without_head(report):
    """The report without its disc and kind lines."""
    return "\n".join(line for line in report.splitlines()
                     if not line.startswith(("disc ", "kind ")))


def violations(check, tmp_path, disc, *args):
    out = tmp_path / "violations.csv"
    status, report, _ = run(check, disc, "--csv", str(out), *args)
    with open(out, newline="") as f:
        return status, report, list(csv.DictReader(f))


@pytest.mark.parametrize("disc", ["pal", "ntsc", "pal_lower", "ntsc_lower", "pal/VIDEO_TS",
                                  "ntsc/VIDEO_TS", "pal_udf.iso", "ntsc_udf.iso", "square"])
def test_every_disc_is_read(check, discs, disc):
    status, report, err = run(check, os.path.join(discs, disc))
    assert err == ""
    if disc == "square":
        assert status == 1
        assert report.splitlines()[-1] == "FAIL: ifo-attr 1"
    else:
        assert status == 0, report
        assert report.splitlines()[-1] == "PASS"


def test_the_pal_disc_report(check, discs):
    status, report, _ = run(check, os.path.join(discs, "pal"))
    assert status == 0
    lines = report.splitlines()
    assert lines[1] == "kind       DVD-Video folder"
    assert lines[2] == "title sets 2"
    assert lines[3] == "titles     3"
    assert lines[5].split() == ["vobs", "files", "sectors", "nav_packs", "cells", "pgcs",
                                "violations"]
    names = [line[:14].strip() for line in lines[6:10]]
    assert names == ["VMGM", "VTS 1 menu", "VTS 1 title", "VTS 2 title"]
    title = lines[8].split()
    assert title[3] == "2"  # VTS_01_1.VOB and VTS_01_2.VOB
    for name in names:
        assert "== %s ==" % name in lines
    assert not any(line.startswith("file ") for line in lines)


@pytest.mark.parametrize("disc", ["pal", "ntsc"])
def test_folder_and_image_report_alike(check, discs, disc):
    _, folder, _ = run(check, os.path.join(discs, disc))
    _, lower, _ = run(check, os.path.join(discs, disc + "_lower"))
    status, image, _ = run(check, os.path.join(discs, disc + "_udf.iso"))
    assert status == 0
    assert "kind       DVD-Video image (UDF)" in image.splitlines()
    assert without_head(image) == without_head(folder)
    assert without_head(lower) == without_head(folder)


@pytest.mark.parametrize("image", ["pal_iso.iso", "ntsc_iso.iso", "pal_rr.iso"])
def test_plain_iso9660_images_place_files_elsewhere(check, discs, image):
    # Made without the DVD-Video layout: only where the files lie is wrong.
    status, report, _ = run(check, os.path.join(discs, image))
    assert status == 1
    assert "kind       DVD-Video image (ISO 9660)" in report.splitlines()
    verdict = report.splitlines()[-1]
    assert verdict.startswith("FAIL: ifo-image ") and "," not in verdict


def test_square_samples_break_the_aspect(check, discs, tmp_path):
    status, _, rows = violations(check, tmp_path, os.path.join(discs, "square"))
    assert status == 1
    assert rows == [{"rule": "ifo-attr", "vts": "1", "domain": "title", "file": "VTS_01_1.VOB",
                     "offset": rows[0]["offset"], "sector": rows[0]["sector"],
                     "entry": "VTSI_MAT", "stream": "", "time": "", "amount": "3"}]
    status, report, _ = run(check, os.path.join(discs, "square"), "--ignore", "ifo-attr")
    assert status == 0
    assert report.splitlines()[-1] == "PASS"


def copy_disc(discs, tmp_path, name="pal"):
    target = tmp_path / name
    shutil.copytree(os.path.join(discs, name), target)
    return target / "VIDEO_TS"


def patch(path, offset, data):
    with open(path, "r+b") as f:
        f.seek(offset)
        f.write(data)


def read_at(path, offset, size):
    with open(path, "rb") as f:
        f.seek(offset)
        return f.read(size)


def patch_ifo_and_bup(vts, stem, offset, data):
    patch(vts / (stem + ".IFO"), offset, data)
    patch(vts / (stem + ".BUP"), offset, data)


def test_a_changed_bup_byte(check, discs, tmp_path):
    vts = copy_disc(discs, tmp_path)
    byte = read_at(vts / "VTS_01_0.BUP", 0x300, 1)
    patch(vts / "VTS_01_0.BUP", 0x300, bytes([byte[0] ^ 0xFF]))
    status, _, rows = violations(check, tmp_path, str(vts.parent))
    assert status == 1
    assert [(r["rule"], r["vts"], r["file"], r["offset"], r["amount"]) for r in rows] == [
        ("ifo-bup", "1", "VTS_01_0.BUP", str(0x300), str(0x300))]


def test_a_cell_address_off_by_one_sector(check, discs, tmp_path):
    vts = copy_disc(discs, tmp_path)
    ifo = vts / "VTS_01_0.IFO"
    pgcit = struct.unpack(">I", read_at(ifo, 0xCC, 4))[0] * 2048
    pgc = pgcit + struct.unpack(">I", read_at(ifo, pgcit + 8 + 4, 4))[0]
    cells = pgc + struct.unpack(">H", read_at(ifo, pgc + 0xE8, 2))[0]
    last = struct.unpack(">I", read_at(ifo, cells + 20, 4))[0]
    patch_ifo_and_bup(vts, "VTS_01_0", cells + 20, struct.pack(">I", last + 1))
    status, _, rows = violations(check, tmp_path, str(vts.parent))
    assert status == 1
    assert [(r["rule"], r["vts"], r["domain"], r["file"], r["offset"], r["sector"], r["entry"],
             r["amount"]) for r in rows] == [
        ("ifo-cell-addr", "1", "title", "VTS_01_0.IFO", str(cells + 20), str(last),
         "VTS_PGCIT 1 cell 1", "1")]


def test_a_wrong_chapter_count(check, discs, tmp_path):
    vts = copy_disc(discs, tmp_path)
    ifo = vts / "VIDEO_TS.IFO"
    tt_srpt = struct.unpack(">I", read_at(ifo, 0xC4, 4))[0] * 2048
    chapters = struct.unpack(">H", read_at(ifo, tt_srpt + 8 + 2, 2))[0]
    patch_ifo_and_bup(vts, "VIDEO_TS", tt_srpt + 8 + 2, struct.pack(">H", chapters + 1))
    status, _, rows = violations(check, tmp_path, str(vts.parent))
    assert status == 1
    assert [(r["rule"], r["vts"], r["domain"], r["file"], r["offset"], r["entry"], r["amount"])
            for r in rows] == [
        ("ifo-title", "0", "", "VIDEO_TS.IFO", str(tt_srpt + 8 + 2), "TT_SRPT 1", "1")]


def test_a_folder_without_a_disc(check, tmp_path):
    (tmp_path / "VIDEO_TS").mkdir()
    status, report, err = run(check, str(tmp_path))
    assert status == 2 and report == ""
    assert err == "pssift-check: No VIDEO_TS.IFO or VIDEO_TS.BUP in %s.\n" % tmp_path


def test_units_are_refused_with_a_disc(check, discs, tmp_path):
    status, report, err = run(check, os.path.join(discs, "pal"), "--units",
                              str(tmp_path / "units.csv"))
    assert status == 2 and report == ""
    assert "--units" in err


def test_a_vob_file_stays_a_stream(check, discs):
    vob = os.path.join(discs, "pal", "VIDEO_TS", "VTS_02_1.VOB")
    status, report, _ = run(check, vob)
    assert status == 0
    assert report.splitlines()[0] == "file       " + vob


def test_a_title_vob_of_0_bytes_is_read(check, discs, tmp_path):
    vts = copy_disc(discs, tmp_path)
    open(vts / "VTS_02_1.VOB", "w").close()
    status, report, err = run(check, str(vts.parent))
    assert status == 1 and err == ""
    lines = report.splitlines()
    at = lines.index("== VTS 2 title ==")
    assert lines[at + 1] == ('fatal      "No pack start code found in file %s."'
                             % (vts / "VTS_02_1.VOB"))
    assert lines[-1].endswith(", fatal error")


def test_absent_files(check, discs, tmp_path):
    vts = copy_disc(discs, tmp_path)
    os.remove(vts / "VTS_01_0.IFO")  # the BUP is decoded instead
    os.remove(vts / "VTS_01_1.VOB")  # a gap: the title VOBS is not read
    status, report, rows = violations(check, tmp_path, str(vts.parent))
    assert status == 1
    assert [(r["rule"], r["vts"], r["file"]) for r in rows] == [
        ("ifo-files", "1", "VTS_01_0.IFO"), ("ifo-files", "1", "VTS_01_1.VOB")]
    assert "== VTS 1 title ==" not in report.splitlines()


def test_ignored_and_capped(check, discs, tmp_path):
    vts = copy_disc(discs, tmp_path)
    for name in ("VTS_01_0.BUP", "VTS_02_0.BUP"):
        os.remove(vts / name)
    status, report, rows = violations(check, tmp_path, str(vts.parent), "--max", "1")
    assert status == 1
    assert [r["rule"] for r in rows] == ["ifo-bup", "ifo-bup"]
    assert "(ifo-bup: 2 in all, 1 listed)" in report.splitlines()
    status, report, rows = violations(check, tmp_path, str(vts.parent), "--ignore", "ifo-bup")
    assert status == 0 and rows == []
    assert report.splitlines()[-1] == "PASS"


def test_the_worked_example(check, discs, tmp_path):
    # dvdauthor's disc of one title set: title 1 a VOB of 6 s with chapters at 0, 2 and 4 s,
    # title 2 a second VOB.
    status, report, _ = run(check, os.path.join(discs, "example"))
    assert status == 0
    assert report.splitlines()[-1] == "PASS"
    vts = copy_disc(discs, tmp_path, "example")
    vmg = vts / "VIDEO_TS.IFO"
    assert os.path.getsize(vmg) == 3 * 2048
    tt_srpt = struct.unpack(">I", read_at(vmg, 0xC4, 4))[0] * 2048
    assert struct.unpack(">H", read_at(vmg, tt_srpt + 8 + 2, 2))[0] == 3
    ifo = vts / "VTS_01_0.IFO"
    assert os.path.getsize(ifo) == 6 * 2048
    vob_sectors = os.path.getsize(vts / "VTS_01_1.VOB") // 2048
    assert struct.unpack(">I", read_at(ifo, 0x0C, 4))[0] == 6 + vob_sectors + 6 - 1
    # Time map 1 of a PGC of about 6 s at one second a step: 5 or 6 entries (6 when the audio
    # carries the PGC past 6 s). Entry 1 pointed at sector 0 (a VOBU that does not hold PGC
    # time 1 s) is one ifo-tmap row.
    tmapt = struct.unpack(">I", read_at(ifo, 0xD4, 4))[0] * 2048
    tmap = tmapt + struct.unpack(">I", read_at(ifo, tmapt + 8, 4))[0]
    assert read_at(ifo, tmap, 1) == b"\x01"
    assert struct.unpack(">H", read_at(ifo, tmap + 2, 2))[0] in (5, 6)
    right = struct.unpack(">I", read_at(ifo, tmap + 4, 4))[0] & 0x7FFFFFFF
    patch_ifo_and_bup(vts, "VTS_01_0", tmap + 4, struct.pack(">I", 0))
    status, _, rows = violations(check, tmp_path, str(vts.parent))
    assert status == 1
    assert [(r["rule"], r["vts"], r["domain"], r["file"], r["offset"], r["sector"], r["entry"],
             r["amount"]) for r in rows] == [
        ("ifo-tmap", "1", "title", "VTS_01_0.IFO", str(tmap + 4), str(right),
         "VTS_TMAPT 1 entry 1", str(-right))]
