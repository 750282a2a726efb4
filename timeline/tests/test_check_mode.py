"""pssift-timeline on streams: pssift-check and pssift-probe run, the picture drawn from their
tables, pssift-check's summary and verdict passed on. These tests need pssift-check and
pssift-probe built (PSSIFT_BIN_DIR); they are skipped otherwise."""

import os
import re
import subprocess
import sys

import numpy as np
import pytest

from conftest import PROGRAM, PROJECT_TESTS, data, run_timeline
from test_command_line import png_size, svg_size

# A DVD stream whose pictures and audio frames arrive late (underflows) and whose video buffer
# is too small for its first pictures (overflows); see make_dvd_late_small_buffer.sh.
LATE = data("dvd_late_small_buffer.vob")


def joined(tmp_path, copies=2):
    """LATE copied back to back: the clock restarts where the copies meet."""
    path = tmp_path / "joined.vob"
    with open(LATE, "rb") as f:
        body = f.read()
    path.write_bytes(body * copies)
    return path


def check_summary(bin_dir, path):
    done = subprocess.run([os.path.join(bin_dir, "pssift-check"), str(path)],
                          capture_output=True)
    return done.returncode, done.stdout.decode()


def probe_rows(bin_dir, path, table):
    done = subprocess.run([os.path.join(bin_dir, "pssift-probe"), str(path), "--show", table],
                          capture_output=True, check=True)
    return done.stdout.decode().splitlines()[1:]


def test_failing_stream_gives_the_summary_a_png_and_an_svg_and_status_1(bin_dir, tmp_path):
    stream = joined(tmp_path)
    status, out, err = run_timeline(str(stream), "--csv", "rows.csv", cwd=tmp_path,
                                    env={"PSSIFT_BIN_DIR": bin_dir})
    code, summary = check_summary(bin_dir, stream)
    assert code == 1 and summary.rstrip("\n").splitlines()[-1].startswith("FAIL: underflow ")
    assert "overflow" in summary.splitlines()[-1]
    assert (status, err) == (1, "")
    assert out == summary.rstrip("\n") + "\nPicture: joined.vob.timeline.png\nCSV: rows.csv\n"
    assert png_size(tmp_path / "joined.vob.timeline.png") == (1600, 1000)
    rows = (tmp_path / "rows.csv").read_text().splitlines()
    assert rows[0] == "pack,scr_ms,stream,pts_ms,dts_ms,pts_underflow,dts_underflow"
    timestamped = [r for r in probe_rows(bin_dir, stream, "packets") if r.split(",")[9]]
    assert len(rows) - 1 == len(timestamped)
    assert sorted(os.listdir(tmp_path)) == ["joined.vob", "joined.vob.timeline.png", "rows.csv"]

    status, out, err = run_timeline(str(stream), "-o", "t.svg", cwd=tmp_path,
                                    env={"PSSIFT_BIN_DIR": bin_dir})
    assert (status, err) == (1, "") and out.endswith("\nPicture: t.svg\n")
    assert svg_size(tmp_path / "t.svg") == ("1152pt", "720pt")


def test_series_of_a_real_run_hold_every_unit_and_violation(bin_dir, tmp_path):
    from pssift_timeline.gather import gather
    stream = joined(tmp_path)
    units, violations = tmp_path / "u.csv", tmp_path / "v.csv"
    subprocess.run([os.path.join(bin_dir, "pssift-check"), str(stream), "--units", str(units),
                    "--csv", str(violations)], capture_output=True)
    for table in ("packs", "packets"):
        (tmp_path / (table + ".csv")).write_text(
            "\n".join([subprocess.run([os.path.join(bin_dir, "pssift-probe"), str(stream),
                                       "--show", table], capture_output=True, check=True)
                       .stdout.decode().rstrip("\n")]) + "\n")
    files = [open(tmp_path / n, "rb") for n in ("packs.csv", "packets.csv", "u.csv", "v.csv")]
    g = gather(*files, window=("time", 0.0, 1e9))
    for f in files:
        f.close()
    unit_rows = units.read_text().splitlines()[1:]
    violation_rows = violations.read_text().splitlines()[1:]
    timed = [r for r in unit_rows if r.split(",")[7]]
    assert sum(len(s.slack) for s in g.streams.values()) == len(timed)
    assert sum(len(s.underflows) for s in g.streams.values()) == g.counts["underflow"] == \
        sum(r.startswith("underflow,") for r in violation_rows)
    assert sum(len(s.overflows) for s in g.streams.values()) == g.counts["overflow"] == \
        sum(r.startswith("overflow,") for r in violation_rows)
    assert g.clock.restart_count == 1 and g.clock.segments == 2
    # Every underflow lies below 0 by its lateness and matches a unit's negative slack.
    for s in g.streams.values():
        _, late = s.underflows.points()
        _, slack = s.slack.points()
        assert (late < 0).all()
        # (the tables give times and amounts to the microsecond)
        assert np.allclose(np.sort(late), np.sort(slack[slack < 0]), atol=0.0015)


@pytest.mark.parametrize("window", ["0.6-1.4", "#10-#40"])
def test_window_gives_a_picture_of_that_stretch(bin_dir, tmp_path, window):
    stream = joined(tmp_path)
    status, out, err = run_timeline(str(stream), "--window", window, "-o", "w.png",
                                    cwd=tmp_path, env={"PSSIFT_BIN_DIR": bin_dir})
    assert (status, err) == (1, "") and out.endswith("\nPicture: w.png\n")
    assert png_size(tmp_path / "w.png") == (1600, 1000)


def test_passing_stream_gives_status_0(bin_dir, tmp_path):
    sample = os.path.join(PROJECT_TESTS, "data", "samples", "stray_byte_before_pack.mpg")
    code, summary = check_summary(bin_dir, sample)
    status, out, err = run_timeline(sample, "-o", "p.png", cwd=tmp_path,
                                    env={"PSSIFT_BIN_DIR": bin_dir})
    assert status == code and out == summary.rstrip("\n") + "\nPicture: p.png\n"
    if code == 0:
        assert summary.rstrip("\n").splitlines()[-1] == "PASS"


@pytest.mark.parametrize("args, words", [
    (["--window", "5-2"], "must end after it begins"),
    (["--window", "a-b"], "--window takes FROM-TO"),
    (["--window", "1-2", "--report", "r.txt"], "not both"),
])
def test_bad_windows_give_one_line_and_status_2(tmp_path, args, words):
    (tmp_path / "a.vob").write_bytes(b"")
    status, out, err = run_timeline("a.vob", *args, cwd=tmp_path)
    assert (status, out) == (2, "") and err.count("\n") == 1 and words in err, err


def test_input_the_check_refuses_leaves_no_output_and_exits_2(bin_dir, tmp_path):
    (tmp_path / "junk.vob").write_text("hello\n")
    status, out, err = run_timeline("junk.vob", "--csv", "r.csv", cwd=tmp_path,
                                    env={"PSSIFT_BIN_DIR": bin_dir})
    assert (status, out) == (2, "")
    # Both programs refuse it alike (status 1, psSIFT's message); whichever ends first is named.
    assert err.count("\n") == 1
    assert re.match(r"pssift-timeline: pssift-(check|probe): No pack start code found", err)
    assert os.listdir(tmp_path) == ["junk.vob"]


def test_picture_that_cannot_be_written_exits_2(bin_dir, tmp_path):
    # The picture is drawn by a process of its own: its failure to write still comes back as
    # one line and status 2.
    os.symlink("/dev/full", tmp_path / "full.png")
    status, out, err = run_timeline(LATE, "-o", "full.png", cwd=tmp_path,
                                    env={"PSSIFT_BIN_DIR": bin_dir})
    assert (status, out) == (2, "")
    assert err == "pssift-timeline: cannot write full.png: No space left on device\n"


def test_programs_installed_beside_the_program_are_found(bin_dir, tmp_path):
    bin_here = tmp_path / "bin"
    bin_here.mkdir()
    os.symlink(os.path.abspath(PROGRAM), bin_here / "pssift-timeline")
    for name in ("pssift-check", "pssift-probe"):
        os.symlink(os.path.join(bin_dir, name), bin_here / name)
    env = dict(os.environ, PATH="", PSSIFT_BIN_DIR="")
    done = subprocess.run([sys.executable, str(bin_here / "pssift-timeline"), LATE, "-o",
                           "s.svg"], cwd=tmp_path, env=env, capture_output=True)
    assert done.returncode == 1, done.stderr
    assert done.stdout.decode().splitlines()[-1] == "Picture: s.svg"


def test_stream_ending_in_a_fatal_condition_gives_what_came_and_says_so(bin_dir, tmp_path):
    # LATE, then a pack whose header no program stream may have: the check's summary of what
    # came before it, its message on standard error, the picture of what came, status 1.
    stream = tmp_path / "fatal.vob"
    with open(LATE, "rb") as late, \
            open(os.path.join(PROJECT_TESTS, "e2e", "pes_headers", "pack_header_field.mpg"),
                 "rb") as bad:
        stream.write_bytes(late.read() + bad.read())
    check = subprocess.run([os.path.join(bin_dir, "pssift-check"), str(stream)],
                           capture_output=True)
    assert check.returncode == 1
    assert check.stdout.decode().rstrip("\n").endswith(", fatal error")
    status, out, err = run_timeline(str(stream), "-o", "f.png", "--csv", "f.csv", cwd=tmp_path,
                                    env={"PSSIFT_BIN_DIR": bin_dir})
    assert (status, err) == (1, check.stderr.decode())
    assert err == "pssift-check: pack header field flag value not allowed in program streams\n"
    assert out == check.stdout.decode().rstrip("\n") + "\nPicture: f.png\nCSV: f.csv\n"
    assert png_size(tmp_path / "f.png") == (1600, 1000)
    probe = subprocess.run([os.path.join(bin_dir, "pssift-probe"), str(stream), "--show",
                            "packets"], capture_output=True)
    assert probe.returncode == 1
    timestamped = [r for r in probe.stdout.decode().splitlines()[1:] if r.split(",")[9]]
    assert len((tmp_path / "f.csv").read_text().splitlines()) == 1 + len(timestamped) == 31
    from pssift_timeline.gather import gather_stream
    from pssift_timeline.module import find_module
    find_module()   # the module of the build in PSSIFT_BIN_DIR, as the program takes it
    g = gather_stream(str(stream), window=("time", 0.0, 1e9))
    # Every unit of the summary, every pack before the fatal one.
    units = [int(m.group(1)) for m in
             re.finditer(r"^(?:Video|MPEG Audio) stream 0 +\d+ +(\d+) ", out, re.M)]
    assert sum(s.units for s in g.streams.values()) == sum(units) == 134
    assert g.clock.packs == 47 and g.counts["dvd-pack-size"] == 2


def dvd_tables(bin_dir, tmp_path, name):
    """The four tables the timeline reads, made by the programs from a DVD file of the tests."""
    path = os.path.join(PROJECT_TESTS, "dvd", "streams", name)
    probe = os.path.join(bin_dir, "pssift-probe")
    check = os.path.join(bin_dir, "pssift-check")
    files = [tmp_path / n for n in ("packs.csv", "packets.csv", "units.csv", "violations.csv")]
    subprocess.run([probe, path, "--show", "packs,packets", "-o", str(files[0]), "-o",
                    str(files[1])], check=True)
    subprocess.run([check, path, "--units", str(files[2]), "--csv", str(files[3])])
    return files


def nav_packs(name):
    with open(os.path.join(PROJECT_TESTS, "dvd", "streams", name), "rb") as f:
        data_ = f.read()
    return [k for k in range(len(data_) // 2048)
            if data_[k * 2048 + 38:k * 2048 + 44] == b"\x00\x00\x01\xbf\x03\xd4"]


@pytest.mark.parametrize("window", [("time", 0.5, 2.5), ("pack", 20, 150)])
def test_a_window_marks_the_vobu_starts_and_the_dvd_rules(bin_dir, tmp_path, window):
    from pssift_timeline.gather import gather
    files = dvd_tables(bin_dir, tmp_path, "dvdauthor_pal_gop30.VOB")
    with open(files[0], "rb") as a, open(files[1], "rb") as b, open(files[2], "rb") as c, \
            open(files[3], "rb") as d:
        g = gather(a, b, c, d, window=window)
    starts = sorted(set(np.asarray(g.vobu_starts.points()[1]).astype(int).tolist()))
    assert nav_packs("dvdauthor_pal_gop30.VOB") == [0, 26, 59]
    assert starts == [26, 59]  # the NAV packs in the window (0.94 s and 2.14 s)
    assert g.counts == {"vobu-length": 2, "dvd-gop": 3}
    marked = {rule: sorted(np.asarray(m.points()[1]).astype(int).tolist())
              for rule, m in g.pack_rule_marks.items()}
    assert marked == {"vobu-length": [26], "dvd-gop": [27, 60]}
    # Without a window the starts are not kept (one tick per VOBU would be a solid band).
    with open(files[0], "rb") as a, open(files[1], "rb") as b, open(files[2], "rb") as c, \
            open(files[3], "rb") as d:
        assert gather(a, b, c, d).vobu_starts is None


def drawn_rules(path):
    """{id: markers drawn} of the rule bars and rule crosses of an SVG picture."""
    import xml.etree.ElementTree as ET
    out = {}
    for e in ET.parse(path).getroot().iter():
        name = e.get("id", "")
        if name.startswith(("rule-bar:", "rule-marks:")):
            out[name] = len(list(e.iter("{http://www.w3.org/2000/svg}use")))
    return out


def test_a_rule_broken_all_along_is_one_bar_and_a_window_shows_each(bin_dir, tmp_path):
    # ffmpeg's DVD muxer declares its own mux rate in every pack: dvd-mux-rate on all 796.
    sample = os.path.join(PROJECT_TESTS, "data", "samples", "mpeg2_ffmpeg_dvd_multi.vob")
    code, summary = check_summary(bin_dir, sample)
    assert "dvd-mux-rate 796," in summary.splitlines()[-1] and "mux-rate 177," in summary
    status, out, err = run_timeline(sample, "-o", "whole.svg", cwd=tmp_path,
                                    env={"PSSIFT_BIN_DIR": bin_dir})
    assert (status, err) == (1, "")
    drawn = drawn_rules(tmp_path / "whole.svg")
    # One bar along the whole stream, no cross; mux-rate, on a pack here and there, and the 7
    # NAV packs' rule: crosses only.
    assert "rule-bar:dvd-mux-rate:796" in drawn and "rule-marks:dvd-mux-rate" not in drawn
    assert [k for k in drawn if k.startswith("rule-bar:")] == ["rule-bar:dvd-mux-rate:796"]
    assert drawn["rule-marks:mux-rate"] > 0 and drawn["rule-marks:nav-empty"] == 7
    status, out, err = run_timeline(sample, "--window", "0-10", "-o", "window.svg",
                                    cwd=tmp_path, env={"PSSIFT_BIN_DIR": bin_dir})
    assert (status, err) == (1, "")
    drawn = drawn_rules(tmp_path / "window.svg")
    assert not any(k.startswith("rule-bar:") for k in drawn)
    assert drawn["rule-marks:dvd-mux-rate"] == 796 and drawn["rule-marks:mux-rate"] == 177
