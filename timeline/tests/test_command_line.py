"""pssift-timeline as users run it on a saved report, and on input or output it cannot use
(test_check_mode.py runs it on streams)."""

import os
import struct
import xml.etree.ElementTree as ET

import pytest

from conftest import PROJECT_TESTS, data, run_timeline

SAMPLE = os.path.join(PROJECT_TESTS, "data", "samples", "mpeg2_ffmpeg_dvd_multi.vob")


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR"
    return struct.unpack(">II", head[16:24])


def svg_size(path):
    root = ET.parse(path).getroot()
    assert root.tag == "{http://www.w3.org/2000/svg}svg"
    return root.get("width"), root.get("height")


def test_saved_report_gives_the_summary_and_the_csv_byte_for_byte(tmp_path):
    report = data("joined_title.vob.L1.txt")
    status, out, err = run_timeline("--report", report, "-o", "joined.png", "--csv",
                                    "joined.csv", cwd=tmp_path)
    assert (status, err) == (0, "")
    with open(data("joined_title.vob.summary.txt")) as f:
        assert out == f.read()
    with open(data("joined_title.vob.csv"), "rb") as f:
        assert (tmp_path / "joined.csv").read_bytes() == f.read()
    assert png_size(tmp_path / "joined.png") == (1600, 1000)
    assert sorted(os.listdir(tmp_path)) == ["joined.csv", "joined.png"]
    umask = os.umask(0)
    os.umask(umask)
    for name in ("joined.csv", "joined.png"):
        assert os.stat(tmp_path / name).st_mode & 0o777 == 0o666 & ~umask

    with open(report, "rb") as f:
        status, out2, err = run_timeline("--report", "-", cwd=tmp_path, stdin=f.read())
    assert status == 0 and out2 == out.replace("joined.png", "timeline.png").replace(
        "CSV: joined.csv\n", "")
    assert (tmp_path / "timeline.png").exists()


FATAL_REPORT = (
    "psSIFT - version 1.7, an MPEG program stream analyser by the psSIFT authors\n"
    "  Fast paths: thanks to everyone who profiled it on multi-gigabyte streams\n\n"
    "\nFile bad.mpg is an MPEG-1 Program Stream\n"
    "\n\nPACK #0, pack_start_code = 000001BA, SCR = 20.000000 ms\n  packet #0\n"
    "  stream_id = C0  MPEG Audio Stream 0, PTS = 22.222222 ms\n"
    "\n\nPACK #1, pack_start_code = 000001BA, SCR = 30.000000 ms\n"
    "  stream_id = BE  Padding Stream, \n  Invalid bits in MPEG-1 file\n")


@pytest.mark.parametrize("report, last", [
    (FATAL_REPORT, "The report ends in psSIFT's message: \"Invalid bits in MPEG-1 file\""),
    (FATAL_REPORT.rsplit("  Invalid", 1)[0],
     "The report ends before psSIFT's summary: it was cut short"),
])
def test_report_ending_early_still_gives_picture_and_summary_with_status_1(tmp_path, report,
                                                                           last):
    (tmp_path / "r.txt").write_text(report)
    status, out, err = run_timeline("--report", "r.txt", "--csv", "r.csv", cwd=tmp_path)
    assert (status, err) == (1, "")
    lines = out.splitlines()
    assert lines[:2] == ["File bad.mpg, MPEG-1 Program Stream", "Packs: 2"]
    assert lines[-1] == last
    assert png_size(tmp_path / "timeline.png") == (1600, 1000)
    assert (tmp_path / "r.csv").read_text().splitlines()[1:] == [
        "0,20.000000,MPEG Audio Stream 0,22.222222,,0,0"]


@pytest.mark.parametrize("report, words", [
    ("Hello, world\n", "not a psSIFT level-1 report: line 1: 'Hello, world'"),
    (FATAL_REPORT.replace("SCR = 30.000000 ms", "SCR = 30 ms"), "line 13"),
    (FATAL_REPORT.split("\n\nPACK")[0] + "\n\nPACK #0, pack_start_code = 000001BA\n",
     "another level"),
    ("", "the input is empty"),
])
def test_input_that_is_not_a_report_leaves_no_output_and_exits_2(tmp_path, report, words):
    (tmp_path / "r.txt").write_text(report)
    status, out, err = run_timeline("--report", "r.txt", "-o", "p.png", "--csv", "r.csv",
                                    cwd=tmp_path)
    assert (status, out) == (2, "")
    assert err.count("\n") == 1 and err.startswith("pssift-timeline: r.txt: ") and words in err
    assert os.listdir(tmp_path) == ["r.txt"]


@pytest.mark.parametrize("args, words", [
    ([], "no FILE given"),
    (["a.vob", "--report", "r.txt"], "not both"),
    (["missing.vob"], "cannot read missing.vob: No such file or directory"),
    (["--report", "missing.txt"], "cannot read missing.txt"),
    (["--report", "r.txt", "-o", "no/such/dir/p.png"], "cannot write no/such/dir/p.png"),
    (["--report", "r.txt", "-o", "p.jpg"], "must end in .png or .svg"),
    (["--report", "r.txt", "-o", "."], "must end in .png or .svg"),
    (["--report", "r.txt", "--csv", "no/such/dir/r.csv"], "cannot write no/such/dir/r.csv"),
    (["--report", "r.txt", "--csv"], "--csv needs a value"),
    (["--report", "r.txt", "--colour"], "unknown option --colour"),
])
def test_bad_command_lines_give_one_line_and_status_2(tmp_path, args, words):
    (tmp_path / "a.vob").write_bytes(b"")
    (tmp_path / "r.txt").write_bytes(open(data("joined_title.vob.L1.txt"), "rb").read())
    status, out, err = run_timeline(*args, cwd=tmp_path, env={"PSSIFT": "psSIFT"})
    assert (status, out) == (2, "")
    assert err.count("\n") == 1 and words in err, err
    assert sorted(os.listdir(tmp_path)) == ["a.vob", "r.txt"]


def test_outputs_through_a_link_and_into_a_pipe(tmp_path):
    """-o through a symbolic link replaces the file it names and keeps the link; --csv into a
    pipe (or a device such as /dev/null) writes into it and leaves it what it was."""
    import stat
    import subprocess

    real = tmp_path / "real.png"
    real.write_bytes(b"old")
    (tmp_path / "link.png").symlink_to(real)
    os.mkfifo(tmp_path / "pipe.csv")
    reader = subprocess.Popen(["sh", "-c", "cat pipe.csv > sink.csv"], cwd=tmp_path)
    status, _, err = run_timeline("--report", data("joined_title.vob.L1.txt"), "-o", "link.png",
                                  "--csv", "pipe.csv", cwd=tmp_path)
    reader.wait(timeout=60)
    assert (status, err) == (0, "")
    assert (tmp_path / "link.png").is_symlink() and png_size(real) == (1600, 1000)
    assert stat.S_ISFIFO(os.lstat(tmp_path / "pipe.csv").st_mode)
    with open(data("joined_title.vob.csv"), "rb") as f:
        assert (tmp_path / "sink.csv").read_bytes() == f.read()
    assert sorted(os.listdir(tmp_path)) == ["link.png", "pipe.csv", "real.png", "sink.csv"]
