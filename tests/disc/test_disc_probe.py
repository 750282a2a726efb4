"""pssift-probe on whole DVD-Video discs: the cells table of the test discs of make_discs.sh as
folders and images, the stream tables across a disc's VOBS, and a damaged copy.

PSSIFT_PROBE names the binary under test and PSSIFT_DISCS the folder make_discs.sh filled (ctest
sets both); without them the tests are skipped.
"""

import csv
import io
import json
import os
import shutil
import struct
import subprocess

import pytest

CELLS = ("vts,domain,lu,pgc,cell,vob_id,cell_id,category,first,last_vobu,last,time,adt_first,"
         "adt_last,vobus,nav_first,nav_last_vobu,nav_last,ifo_seconds,nav_seconds")


@pytest.fixture
def probe():
    path = os.environ.get("PSSIFT_PROBE")
    if not path:
        pytest.skip("PSSIFT_PROBE names no binary")
    return os.path.abspath(path)


@pytest.fixture
def discs():
    path = os.environ.get("PSSIFT_DISCS")
    if not path or not os.path.isdir(path):
        pytest.skip("PSSIFT_DISCS names no folder of discs")
    return os.path.abspath(path)


def run(probe, *args):
    done = subprocess.run([probe, *args], capture_output=True)
    return done.returncode, done.stdout.decode(), done.stderr.decode()


def rows_of(text):
    return list(csv.DictReader(io.StringIO(text)))


def cells(probe, disc):
    status, out, err = run(probe, disc, "--show", "cells")
    assert (status, err) == (0, "")
    assert out.splitlines()[0] == CELLS
    return out


def test_the_pal_disc_cells_agree_with_its_nav_packs(probe, discs):
    out = cells(probe, os.path.join(discs, "pal"))
    rows = rows_of(out)
    assert [(r["vts"], r["domain"]) for r in rows] == [
        ("0", "menu"), ("1", "menu")] + [("1", "title")] * 6 + [("2", "title")] * 2
    assert [(r["pgc"], r["cell"]) for r in rows if r["vts"] == "1" and r["domain"] == "title"] == [
        ("1", "1"), ("1", "2"), ("1", "3"), ("1", "4"), ("2", "1"), ("2", "2")]
    for r in rows:
        assert (r["first"], r["last_vobu"], r["last"]) == (
            r["nav_first"], r["nav_last_vobu"], r["nav_last"]), r
        assert (r["adt_first"], r["adt_last"]) == (r["first"], r["last"]), r
        assert r["category"].startswith("0x") and len(r["category"]) == 10
        assert r["time"].endswith("/1")  # PAL
        assert int(r["vobus"]) > 0
        assert abs(float(r["ifo_seconds"]) - float(r["nav_seconds"])) < 0.04 + 1e-9, r
        assert (r["lu"] != "") == (r["domain"] == "menu")


@pytest.mark.parametrize("image", ["pal_udf.iso", "pal_iso.iso", "pal_lower", "pal/VIDEO_TS"])
def test_folder_and_image_give_the_same_cells(probe, discs, image):
    assert cells(probe, os.path.join(discs, image)) == cells(probe, os.path.join(discs, "pal"))


def test_cells_as_json_lines_and_chosen_columns(probe, discs):
    status, out, err = run(probe, os.path.join(discs, "pal"), "--show", "cells", "--format",
                           "jsonl", "--columns", "vts,lu,time,nav_seconds")
    assert (status, err) == (0, "")
    first = json.loads(out.splitlines()[0])
    assert first == {"vts": 0, "lu": 1, "time": "00:00:01:00/1", "nav_seconds": 1.0}
    title = json.loads(out.splitlines()[2])
    assert "lu" not in title


def test_navs_on_the_split_title_vobs(probe, discs, tmp_path):
    out = tmp_path / "navs.csv"
    status, _, err = run(probe, os.path.join(discs, "pal"), "--show", "navs", "-o", str(out))
    assert (status, err) == (0, "")
    with open(out, newline="") as f:
        text = f.read()
    assert text.splitlines()[0].startswith("vts,domain,file,nav,pack,offset,")
    rows = [r for r in rows_of(text) if (r["vts"], r["domain"]) == ("1", "title")]
    first_size = os.path.getsize(os.path.join(discs, "pal", "VIDEO_TS", "VTS_01_1.VOB"))
    files = [r["file"] for r in rows]
    assert files[0] == "VTS_01_1.VOB" and files[-1] == "VTS_01_2.VOB"
    change = files.index("VTS_01_2.VOB")
    assert files[:change] == ["VTS_01_1.VOB"] * change
    assert int(rows[change - 1]["offset"]) < first_size <= int(rows[change]["offset"])
    assert [int(r["nav"]) for r in rows] == list(range(len(rows)))  # counted across the VOBS
    assert all(int(r["offset"]) == 2048 * int(r["pack"]) for r in rows)
    # The image gives the same rows.
    status, image, _ = run(probe, os.path.join(discs, "pal_udf.iso"), "--show", "navs")
    assert status == 0 and image == text


def test_the_other_tables_on_a_disc(probe, discs):
    status, out, err = run(probe, os.path.join(discs, "pal"), "--show", "packs")
    assert (status, err) == (0, "")
    rows = rows_of(out)
    assert out.splitlines()[0] == "vts,domain,file,pack,offset,size,scr,scr_time,mux_rate"
    order = []
    for r in rows:
        if not order or order[-1] != r["file"]:
            order.append(r["file"])
    assert order == ["VIDEO_TS.VOB", "VTS_01_0.VOB", "VTS_01_1.VOB", "VTS_01_2.VOB",
                     "VTS_02_1.VOB"]


def test_a_cell_address_changed(probe, discs, tmp_path):
    shutil.copytree(os.path.join(discs, "pal"), tmp_path / "pal")
    vts = tmp_path / "pal" / "VIDEO_TS"
    ifo = vts / "VTS_01_0.IFO"
    with open(ifo, "rb") as f:
        data = f.read()
    pgcit = struct.unpack(">I", data[0xCC:0xD0])[0] * 2048
    pgc = pgcit + struct.unpack(">I", data[pgcit + 12:pgcit + 16])[0]
    entries = pgc + struct.unpack(">H", data[pgc + 0xE8:pgc + 0xEA])[0]
    cell2 = entries + 24  # the second cell playback entry of PGC 1
    first = struct.unpack(">I", data[cell2 + 8:cell2 + 12])[0]
    for stem in ("VTS_01_0.IFO", "VTS_01_0.BUP"):
        with open(vts / stem, "r+b") as f:
            f.seek(cell2 + 8)
            f.write(struct.pack(">I", first + 1))
    rows = rows_of(cells(probe, str(tmp_path / "pal")))
    changed = [r for r in rows if r["first"] != r["nav_first"]]
    assert [(r["vts"], r["domain"], r["pgc"], r["cell"], r["first"], r["nav_first"])
            for r in changed] == [("1", "title", "1", "2", str(first + 1), str(first))]


def test_cells_of_a_vobs_that_is_no_stream_say_so(probe, discs, tmp_path):
    # VTS_02_1.VOB of 0 bytes: its cells are written unmeasured, the message names the file and
    # the status is 1, as for the other tables; the other VOBS keep their measures.
    shutil.copytree(os.path.join(discs, "pal"), tmp_path / "pal")
    vob = tmp_path / "pal" / "VIDEO_TS" / "VTS_02_1.VOB"
    vob.write_bytes(b"")
    status, out, err = run(probe, str(tmp_path / "pal"), "--show", "cells")
    assert status == 1
    assert err == f"pssift-probe: No pack start code found in file {vob}.\n"
    rows = rows_of(out)
    assert [r["nav_first"] for r in rows if r["vts"] == "2"] == ["", ""]
    assert all(r["nav_first"] != "" for r in rows if r["vts"] != "2")
    status, _, err = run(probe, str(tmp_path / "pal"), "--show", "packs")
    assert status == 1 and "No pack start code found" in err


def test_no_disc(probe, discs, tmp_path):
    for path in (os.path.join(discs, "nodisc_udf.iso"), str(tmp_path)):
        status, out, err = run(probe, path, "--show", "cells")
        assert (status, out) == (2, "")
        assert err == "pssift-probe: No VIDEO_TS.IFO or VIDEO_TS.BUP in %s.\n" % path


def test_cells_need_a_disc(probe, discs):
    stream = os.path.join(discs, "pal", "VIDEO_TS", "VTS_01_1.VOB")
    status, out, err = run(probe, stream, "--show", "cells")
    assert (status, out) == (2, "")
    assert "--show cells takes a disc" in err
    status, _, err = run(probe, stream, "--show", "navs", "--columns", "file,nav")
    assert status == 2 and "columns of a disc" in err
