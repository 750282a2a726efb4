"""The packs and packets tables on hand-made streams: every offset and size, the formats byte
for byte, and the command line's errors."""

import json
import os
import stat
import subprocess

import pytest

import streams
from conftest import data, run, table

FORMAT_CASES = [  # (table, format, expected file)
    ("packets", "csv", "packs_with_junk.packets.csv"),
    ("packets", "jsonl", "packs_with_junk.packets.jsonl"),
    ("packs", "csv", "packs_with_junk.packs.csv"),
    ("packs", "jsonl", "packs_with_junk.packs.jsonl"),
]


@pytest.mark.parametrize("builder", [streams.packs_with_junk, streams.mpeg1_no_end_code])
def test_pack_offsets_and_sizes(probe, tmp_path, builder):
    stream, packs = builder()
    path = tmp_path / "stream.mpg"
    path.write_bytes(stream)
    rows, status = table(probe, str(path), "packs")
    assert status == 0
    got = [(int(r["offset"]), int(r["size"]), int(r["scr"]), int(r["mux_rate"])) for r in rows]
    assert got == packs
    assert [int(r["pack"]) for r in rows] == list(range(len(packs)))
    # Every pack start code is where the table says.
    for offset, _, _, _ in packs:
        assert stream[offset:offset + 4] == b"\x00\x00\x01\xba"


def test_packet_places_in_the_file(probe, tmp_path):
    stream, _ = streams.packs_with_junk()
    path = tmp_path / "stream.mpg"
    path.write_bytes(stream)
    rows, status = table(probe, str(path), "packets")
    assert status == 0
    assert [r["stream_id"] for r in rows] == ["0xE0", "0xC0", "0xBE", "0xBF"]
    for r in rows:
        offset = int(r["offset"])
        assert stream[offset:offset + 3] == b"\x00\x00\x01"
        assert stream[offset + 3] == int(r["stream_id"], 16)
        length = int(stream[offset + 4:offset + 6].hex(), 16)
        assert int(r["length"]) == length
        # The payload ends where the packet ends.
        assert int(r["payload_offset"]) + int(r["payload_size"]) == offset + 6 + length
    video = rows[0]
    assert (video["pts"], video["dts"], video["buffer_size"]) == ("90000", "87000", str(230 * 1024))
    assert (video["pts_time"], video["dts_time"]) == ("1.000000", "0.966667")


@pytest.mark.parametrize("show,fmt,expected", FORMAT_CASES)
def test_formats_byte_for_byte(probe, show, fmt, expected):
    status, out, err = run(probe, "packs_with_junk.mpg", "--show", show, "--format", fmt,
                           cwd=data(""))
    assert (status, err) == (0, "")
    with open(data(expected), "rb") as f:
        assert out == f.read()
    if fmt == "jsonl":
        for line in out.decode().splitlines():
            json.loads(line)


def test_output_file_equals_standard_output(probe, tmp_path):
    out_path = tmp_path / "packets.csv"
    status, out, err = run(probe, data("packs_with_junk.mpg"), "-o", str(out_path))
    assert (status, out, err) == (0, b"", "")
    _, expected, _ = run(probe, data("packs_with_junk.mpg"))
    assert out_path.read_bytes() == expected
    assert os.listdir(tmp_path) == ["packets.csv"]


BAD_COMMAND_LINES = [  # (arguments, exit status, text on standard error)
    ([], 2, "no FILE given"),
    (["{stream}", "--show"], 2, "--show needs a value"),
    (["{stream}", "--show", "frames"], 2,
     "--show takes packets, packs, units, navs or cells, not: frames"),
    (["{stream}", "--format=xml"], 2, "--format takes csv or jsonl, not: xml"),
    (["{stream}", "--colour"], 2, "unknown option: --colour"),
    (["{stream}"] * 256, 2, "too many FILEs at: {stream}"),
    (["{stream}", "-o"], 2, "-o needs a file name"),
    (["{stream}", "--show", "packs,packs", "-o", "{tmp}/a", "-o", "{tmp}/b"], 2,
     "--show names a table twice: packs"),
    (["{stream}", "--show", "packs,units"], 2, "each table of --show needs its own -o"),
    (["{stream}", "--show", "packs,units", "-o", "{tmp}/a"], 2,
     "each table of --show needs its own -o"),
    (["{stream}", "-o", "{tmp}/a", "-o", "{tmp}/b"], 2, "more -o than tables: {tmp}/b"),
    (["{stream}", "--columns"], 2, "--columns needs a value"),
    (["{stream}", "--columns", "pack,,stream"], 2, "--columns holds an empty name"),
    (["{stream}", "--columns", "scr"], 2, "--columns: no table shown has the column: scr"),
    (["{stream}", "--show", "packs,packets", "--columns", "scr", "-o", "{tmp}/a", "-o",
      "{tmp}/b"], 2, "--columns keeps no column of the table: packets"),
    (["{stream}", "--show", "packs,packets", "-o", "{tmp}/a", "-o", "{tmp}/no/such/b"], 2,
     "cannot write {tmp}/no/such/b"),
    (["{stream}", "--show", "packs,packets", "-o", "{tmp}/a", "-o", "{tmp}/a"], 2,
     "-o names one file for two tables: {tmp}/a"),
    (["{stream}", "-o", "{tmp}/no/such/folder/out.csv"], 2, "cannot write"),
    (["{stream}", "-o", "{tmp}"], 2, "Is a directory"),
    (["{tmp}/missing.mpg", "-o", "{tmp}/out.csv"], 1,
     "pssift-probe: Unable to open file {tmp}/missing.mpg for reading."),
    # A folder is looked at as a disc.
    (["{tmp}", "-o", "{tmp}/out.csv"], 2, "pssift-probe: No VIDEO_TS.IFO or VIDEO_TS.BUP in {tmp}."),
    (["{empty}", "-o", "{tmp}/out.csv"], 1, "pssift-probe: Unable to read from file {empty}."),
    (["{junk}", "-o", "{tmp}/out.csv"], 1,
     "pssift-probe: No pack start code found in file {junk}."),
]


@pytest.mark.parametrize("args,status,message", BAD_COMMAND_LINES)
def test_bad_input(probe, tmp_path, args, status, message):
    empty = tmp_path / "empty.mpg"
    empty.write_bytes(b"")
    junk = tmp_path / "junk.mpg"
    junk.write_bytes(bytes(range(256)) * 4)
    names = {"stream": data("packs_with_junk.mpg"), "tmp": str(tmp_path),
             "empty": str(empty), "junk": str(junk)}
    before = sorted(os.listdir(tmp_path))
    got_status, out, err = run(probe, *[a.format(**names) for a in args])
    assert got_status == status
    assert out == b""
    assert message.format(**names) in err
    assert len(err.splitlines()) == 1
    assert sorted(os.listdir(tmp_path)) == before  # no output file left behind


def project(text, names, fmt):
    """A whole table's text cut to the columns names, as --columns writes it."""
    lines = text.decode().splitlines()
    if fmt == "jsonl":
        return [{k: v for k, v in json.loads(line).items() if k in names} for line in lines]
    header = lines[0].split(",")
    keep = [i for i, name in enumerate(header) if name in names]
    rows = [[line.split(",")[i] for i in keep] for line in lines]
    # A row whose only field is empty is written as "" (a blank line is no row).
    return [",".join(r) if r != [""] else '""' for r in rows]


@pytest.mark.parametrize("fmt", ["csv", "jsonl"])
@pytest.mark.parametrize("columns", [None, "pack,stream,pts,kind", "pts"])
def test_one_pass_writes_each_table_as_its_own_run_does(probe, tmp_path, fmt, columns):
    stream = data("mpeg2_mplex_f3_generic.mpg")
    tables = ["units", "packets", "packs"] if columns != "pts" else ["units", "packets"]
    outs = [str(tmp_path / (t + "." + fmt)) for t in tables]
    args = [stream, "--show", ",".join(tables), "--format", fmt]
    if columns is not None:
        args += ["--columns", columns]
    for out in outs:
        args += ["-o", out]
    status, out, err = run(probe, *args)
    assert (status, out, err) == (0, b"", "")
    for name, path in zip(tables, outs):
        status, whole, _ = run(probe, stream, "--show", name, "--format", fmt)
        assert status == 0
        got = open(path, "rb").read()
        if columns is None:
            assert got == whole
        else:
            names = set(columns.split(","))
            expected = project(whole, names, fmt)
            assert (got.decode().splitlines() if fmt == "csv" else
                    [json.loads(line) for line in got.decode().splitlines()]) == expected
            assert len(expected) > 1


def test_fatal_condition_keeps_the_rows_before_it(probe, tmp_path):
    """An MPEG-1 packet with an invalid no-timestamp byte ends the walk: the packets before it
    are written, it is not, the pack it lies in runs to its start code, and psSIFT's message
    goes to standard error."""
    good, packs = streams.mpeg1_no_end_code()
    good = good[:-3]  # without the bytes after the last packet
    bad_packet = streams.mpeg1_packet(0xE0, b"\x00" * 4, marker=0x0E)
    stream = good + streams.pack1(3800) + bad_packet
    path = tmp_path / "fatal.mpg"
    path.write_bytes(stream)
    out_path = tmp_path / "out.csv"
    status, out, err = run(probe, str(path), "-o", str(out_path))
    assert (status, out) == (1, b"")
    assert err == "pssift-probe: Invalid bits in MPEG-1 file\n"
    rows = out_path.read_text().splitlines()
    assert [r.split(",")[3] for r in rows[1:]] == ["0xE0", "0xC0"]
    pack_rows, status = table(probe, str(path), "packs")
    assert status == 1
    assert [int(p["size"]) for p in pack_rows] == [packs[0][1], packs[1][1] - 3, 12]


def _read_fifo_in_background(fifo, sink):
    """A reader for a named pipe, so that a program can open it for writing."""
    return subprocess.Popen(["sh", "-c", 'cat "$0" > "$1"', str(fifo), str(sink)])


def test_output_to_a_link_or_a_pipe(probe, tmp_path):
    """-o through a symbolic link replaces the file it names and keeps the link; -o to a pipe
    (or a device such as /dev/null) writes into it and leaves it what it was."""
    _, expected, _ = run(probe, data("packs_with_junk.mpg"))
    real = tmp_path / "real.csv"
    real.write_text("old")
    link = tmp_path / "link.csv"
    link.symlink_to(real)
    assert run(probe, data("packs_with_junk.mpg"), "-o", str(link))[0] == 0
    assert link.is_symlink() and real.read_bytes() == expected

    fifo = tmp_path / "pipe.csv"
    os.mkfifo(fifo)
    sink = tmp_path / "sink.csv"
    reader = _read_fifo_in_background(fifo, sink)
    assert run(probe, data("packs_with_junk.mpg"), "-o", str(fifo))[0] == 0
    reader.wait(timeout=20)
    assert stat.S_ISFIFO(os.lstat(fifo).st_mode)
    assert sink.read_bytes() == expected
    assert sorted(os.listdir(tmp_path)) == ["link.csv", "pipe.csv", "real.csv", "sink.csv"]


def test_navs_of_an_authored_vob(probe):
    """dvdauthor's NAV packs: each at a pack start code, its fields as in its bytes, the VOBUs
    tiling the file, and next_vobu leading to the next NAV pack."""
    path = os.path.join(os.path.dirname(__file__), "..", "dvd", "data",
                        "dvdauthor_VTS_01_1_first_10_vobus.VOB")
    rows, status = table(probe, path, "navs")
    assert status == 0
    stream = open(path, "rb").read()
    assert [int(r["nav"]) for r in rows] == list(range(10))
    assert sum(int(r["vobu_packs"]) for r in rows) == len(stream) // 2048
    for r, after in zip(rows, rows[1:] + [None]):
        offset = int(r["offset"])
        assert offset == int(r["pack"]) * 2048
        assert stream[offset + 38:offset + 45] == b"\x00\x00\x01\xbf\x03\xd4\x00"
        assert int(r["vobu_s_ptm"]) == int(stream[offset + 57:offset + 61].hex(), 16)
        assert int(r["vobu_ea"]) == int(r["vobu_packs"]) - 1
        if after is not None:
            assert int(r["next_vobu"], 16) & 0x3FFFFFFF == int(after["pack"]) - int(r["pack"])
            assert r["video_end"] == after["video_start"]


@pytest.mark.parametrize("fmt, suffix", [("csv", "csv"), ("jsonl", "jsonl")])
def test_navs_byte_for_byte(probe, fmt, suffix):
    """A title of three cells (fields checked against their bytes by tests/dvd/streams/navs.py):
    the pointers that would cross into another cell are none (0x3FFFFFFF, 0xBFFFFFFF), the last
    VOBU of the file is the short end of its cell."""
    path = os.path.join(os.path.dirname(__file__), "..", "dvd", "streams",
                        "dvdauthor_pal_three_cells.VOB")
    status, out, err = run(probe, path, "--show", "navs", "--format", fmt)
    assert (status, err) == (0, "")
    with open(data("dvdauthor_pal_three_cells.navs." + suffix), "rb") as f:
        assert out == f.read()


def test_navs_of_a_file_that_is_not_a_dvd_file(probe):
    status, out, err = run(probe, data("mpeg2_mplex_f3_generic.mpg"), "--show", "navs")
    assert (status, err) == (0, "")
    assert out.decode().splitlines() == [
        "nav,pack,offset,lbn,scr,vobu_s_ptm,vobu_e_ptm,vobu_se_e_ptm,vobu_ea,ref1_ea,ref2_ea,"
        "ref3_ea,vob_idn,c_idn,next_video,next_vobu,prev_vobu,prev_video,vobu_packs,pictures,"
        "video_start,video_end,vobu_duration"]
