"""A stream given as several files, read one after the other as one stream.

Each stream is cut into two and three files at awkward places (inside a pack header, inside a
PES header, inside a NAV pack, at the end of the reader's 1 MiB block and just around it) and
every output of pssift-probe, pssift-check and the module on the pieces must equal that of the
whole file: the tables, offsets running across the files, the summary but for its file lines,
both CSV files, the exit status. Then the files that cannot be read: a missing, a directory or
an empty one among them.

PSSIFT_PROBE and PSSIFT_CHECK name the programs; PYTHONPATH may hold the module (else its
tests are skipped).
"""

import csv
import io
import os
import subprocess

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.dirname(HERE)
BLOCK = 1 << 20


def program(variable):
    path = os.environ.get(variable)
    if not path:
        pytest.skip(f"{variable} names no binary")
    return os.path.abspath(path)


def stream(name):
    return os.path.join(TESTS, name)


# DVD streams with filled-in NAV packs, one of them longer than a block once three are joined.
DVDAUTHOR = ["dvd/streams/dvdauthor_pal_mp2.VOB", "dvd/streams/dvdauthor_pal_subpicture.VOB",
             "dvd/streams/dvdauthor_pal_three_cells.VOB"]


@pytest.fixture(scope="module")
def streams(tmp_path_factory):
    """The whole streams cut here: name -> path."""
    folder = tmp_path_factory.mktemp("whole")
    joined = folder / "joined.vob"
    joined.write_bytes(b"".join(open(stream(n), "rb").read() for n in DVDAUTHOR))
    return {
        "dvdauthor": str(joined),
        "ffmpeg_dvd": stream("data/samples/mpeg2_ffmpeg_dvd_multi.vob"),
        "mpeg1": stream("check/muxers/mplex_f0_mpeg1.mpg"),
        "across_block": stream("data/samples/block_plus_2_packet_crosses_boundary.mpg"),
    }


def probe_table(path_list, table):
    run = subprocess.run([program("PSSIFT_PROBE"), *path_list, "--show", table],
                         capture_output=True, text=True)
    return run.returncode, run.stdout, run.stderr


def rows(text):
    return list(csv.DictReader(io.StringIO(text)))


def check(path_list, folder):
    violations, units = folder / "v.csv", folder / "u.csv"
    run = subprocess.run([program("PSSIFT_CHECK"), *path_list, "--csv", str(violations),
                          "--units", str(units)], capture_output=True, text=True)
    summary = [line for line in run.stdout.splitlines() if not line.startswith("file ")]
    files = [line for line in run.stdout.splitlines() if line.startswith("file ")]
    out = (run.returncode, summary, run.stderr, violations.read_text(), units.read_text())
    violations.unlink()
    units.unlink()
    return out, files


def cut(path, offsets, folder, name="part"):
    """The file cut before each offset, the pieces named with its suffix (.vob tells a DVD
    stream)."""
    data = open(path, "rb").read()
    suffix = os.path.splitext(path)[1]
    bounds = [0, *offsets, len(data)]
    parts = []
    for i in range(len(bounds) - 1):
        part = folder / f"{name}_{i + 1}{suffix}"
        part.write_bytes(data[bounds[i]:bounds[i + 1]])
        parts.append(str(part))
    return parts


def awkward_offsets(path):
    """Named places to cut the stream at, from its own tables."""
    packs = rows(probe_table([path], "packs")[1])
    packets = rows(probe_table([path], "packets")[1])
    navs = rows(probe_table([path], "navs")[1])
    size = os.path.getsize(path)
    places = {
        "inside a pack header": int(packs[len(packs) // 2]["offset"]) + 5,
        "at a pack start": int(packs[len(packs) // 3]["offset"]),
        "inside a PES header": int(packets[len(packets) // 2]["offset"]) + 7,
        "inside a payload": int(packets[len(packets) // 3]["payload_offset"]) + 1,
        "one byte in": 1,
    }
    if navs:
        places["inside a NAV pack"] = int(navs[len(navs) // 2]["offset"]) + 1030
    if size > BLOCK + 8:
        places["at the block end"] = BLOCK
        places["two bytes before the block end"] = BLOCK - 2
        places["a byte after the block end"] = BLOCK + 1
    return places


CASES = [(name, place) for name in ("dvdauthor", "ffmpeg_dvd", "mpeg1", "across_block")
         for place in ("inside a pack header", "at a pack start", "inside a PES header",
                       "inside a payload", "one byte in", "inside a NAV pack", "at the block end",
                       "two bytes before the block end", "a byte after the block end")]


def cuts_of(streams, name, place):
    path = streams[name]
    places = awkward_offsets(path)
    if place not in places:
        pytest.skip(f"{name} has no place {place!r}")
    return path, places


@pytest.mark.parametrize("name,place", CASES)
def test_two_files_give_the_whole_streams_tables_and_check(streams, tmp_path, name, place):
    path, places = cuts_of(streams, name, place)
    parts = cut(path, [places[place]], tmp_path)
    for table in ("packs", "packets", "units", "navs"):
        assert probe_table(parts, table) == probe_table([path], table), table
    whole, _ = check([path], tmp_path)
    pieces, files = check(parts, tmp_path)
    assert pieces == whole
    assert files == [f"file       {p}" for p in parts]


@pytest.mark.parametrize("name", ["dvdauthor", "ffmpeg_dvd", "across_block"])
def test_three_files_and_an_empty_one_give_the_whole_stream(streams, tmp_path, name):
    path = streams[name]
    places = awkward_offsets(path)
    offsets = sorted({places["inside a PES header"], places["inside a pack header"],
                      places.get("at the block end", places["at a pack start"]),
                      places.get("inside a NAV pack", places["inside a payload"])})
    # The cuts, with an empty file where one lies at the same offset as the one before.
    parts = cut(path, [offsets[0], offsets[0], *offsets[1:]], tmp_path)
    assert os.path.getsize(parts[1]) == 0
    for table in ("packs", "packets", "units", "navs"):
        assert probe_table(parts, table) == probe_table([path], table), table
    whole, _ = check([path], tmp_path)
    pieces, _ = check(parts, tmp_path)
    assert pieces == whole


def test_a_dvd_stream_is_told_by_the_first_files_name(streams, tmp_path):
    path = streams["dvdauthor"]
    data = open(path, "rb").read()
    first, second = tmp_path / "title.mpg", tmp_path / "title_2.vob"
    first.write_bytes(data[:40960])
    second.write_bytes(data[40960:])
    navs = rows(probe_table([str(second), str(first)], "navs")[1])
    assert probe_table([str(first), str(second)], "navs")[1].count("\n") == 1  # the header only
    assert navs  # a .vob first: NAV packs decoded


def test_the_files_that_cannot_be_read(streams, tmp_path):
    path = streams["ffmpeg_dvd"]
    parts = cut(path, [400000], tmp_path)
    missing = str(tmp_path / "VTS_01_9.VOB")
    # A file missing among them: nothing is read, the message names it.
    status, out, err = probe_table([parts[0], missing, parts[1]], "packs")
    assert (status, out) == (1, "")
    assert err == f"pssift-probe: Unable to open file {missing} for reading.\n"
    run = subprocess.run([program("PSSIFT_CHECK"), parts[0], missing, "--csv",
                          str(tmp_path / "v.csv")], capture_output=True, text=True)
    assert (run.returncode, run.stdout) == (2, "")
    assert run.stderr == f"pssift-check: Unable to open file {missing} for reading.\n"
    assert not (tmp_path / "v.csv").exists()
    # A folder among them cannot be read: the rows before it are written, the message names it.
    status, out, err = probe_table([parts[0], str(tmp_path)], "packs")
    assert status == 1
    assert err == f"pssift-probe: Unable to read from file {tmp_path}.\n"
    whole = rows(probe_table([path], "packs")[1])
    got = rows(out)
    assert got and [r["offset"] for r in got] == [r["offset"] for r in whole[:len(got)]]
    assert int(got[-1]["offset"]) < 400000
    run = subprocess.run([program("PSSIFT_CHECK"), parts[0], str(tmp_path)],
                         capture_output=True, text=True)
    assert (run.returncode, run.stdout) == (2, "")
    assert run.stderr == f"pssift-check: Unable to read from file {tmp_path}.\n"


def test_empty_files_at_either_end_change_nothing(streams, tmp_path):
    path = streams["ffmpeg_dvd"]
    empty = tmp_path / "empty.vob"
    empty.write_bytes(b"")
    for table in ("packs", "navs"):
        assert probe_table([path, str(empty)], table) == probe_table([path], table)
    # An empty first file names the stream a DVD one all the same.
    assert probe_table([str(empty), path], "navs") == probe_table([path], "navs")


def test_the_module_reads_a_list_of_files_as_one_stream(streams, tmp_path):
    pssift = pytest.importorskip("pssift")
    np = pytest.importorskip("numpy")
    path = streams["dvdauthor"]
    places = awkward_offsets(path)
    parts = cut(path, [places["inside a NAV pack"], places["at the block end"]], tmp_path)
    for table in ("packs", "packets", "units", "navs", "violations", "check_units"):
        whole, pieces = pssift.read(path, table), pssift.read(parts, table)
        assert list(whole) == list(pieces)
        for column in whole:
            nan = whole[column].dtype.kind == "f"
            assert np.array_equal(whole[column], pieces[column], equal_nan=nan), (table, column)
    assert pssift.check(parts).verdict == pssift.check(path).verdict
    with pytest.raises(FileNotFoundError) as error:
        pssift.read([parts[0], str(tmp_path / "gone.vob")], "packs")
    assert error.value.filename == str(tmp_path / "gone.vob")
    with pytest.raises(ValueError):
        pssift.read([], "packs")
