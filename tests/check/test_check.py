"""pssift-check on hand-made streams: every rule at its boundary, the summary and the CSV files
byte for byte on two of them, the command line's and the input's errors, a fatal condition."""

import os

import pytest

import streams
from conftest import run, verdict

UNITS_HEADER = ("stream,unit,kind,offset,size,first_arrival,last_arrival,decode_time,inferred,"
                "fill,buffer_size,segment")

# ---- the summary and the files, byte for byte ----

LATE_SUMMARY = """\
file       late.mpg
kind       MPEG-2
packs      1
duration   0.000000 s
segments   1

stream                           buffer   units inferred untimed       peak   peak%     pack  min_slack_ms     unit  broken
Video stream 0             size unknown       2        1       0        124       -        0     -0.000037        0  underflow 1

rule             stream                        pack       offset        time_s  amount
underflow        Video stream 0                   0          156      1.001644  0.000037 ms late
(underflow: 1 in all, 1 listed)

FAIL: underflow 1
"""

LATE_UNITS = UNITS_HEADER + """
Video stream 0,0,I,33,124,1.000278,1.001644,1.001644,0,124,,0
Video stream 0,1,P,157,22,1.001656,1.001889,1.041644,1,22,,0
"""

LATE_VIOLATIONS = """\
rule,stream,pack,offset,time,amount
underflow,Video stream 0,0,156,1.001644,0.000037
"""

KINDS_SUMMARY = """\
file       kinds.vob
kind       DVD
packs      6
duration   0.008333 s
segments   1
dvd        0 NAV packs (0 decoded), 0 VOBUs, 0 cells

stream                           buffer   units inferred untimed       peak   peak%     pack  min_slack_ms     unit  broken
MPEG Audio stream 0                4096       1        0       0        576   14.06        1     99.525397        2  -
Video stream 0                   229376       2        1       0        230    0.10        0     99.819841        0  -
Subpicture stream 0               59392       1        0       0         64    0.11        5     99.930952        8  -
AC3 Audio stream 0                59392       2        1       0        256    0.43        2     99.877778        3  -
DTS Audio stream 0                59392       1        0       0       1024    1.72        3     99.166667        5  -
PCM Audio stream 0                59392       2        1       0        640    1.08        4     99.723016        6  -

PASS
"""


def test_late_unit_byte_for_byte(check, tmp_path):
    (tmp_path / "late.mpg").write_bytes(streams.underflow(1))
    status, out, err = run(check, "late.mpg", "--csv", "v.csv", "--units", "u.csv", cwd=tmp_path)
    assert (status, err) == (1, "")
    assert out == LATE_SUMMARY
    assert (tmp_path / "u.csv").read_text() == LATE_UNITS
    assert (tmp_path / "v.csv").read_text() == LATE_VIOLATIONS


def test_dvd_substream_kinds_byte_for_byte(check, tmp_path):
    (tmp_path / "kinds.vob").write_bytes(streams.dvd_all_kinds())
    status, out, err = run(check, "kinds.vob", "--ignore", "nav-missing,dvd-audio-number",
                           cwd=tmp_path)
    assert (status, err) == (0, "")
    assert out == KINDS_SUMMARY


# ---- the rules at their boundaries ----

@pytest.mark.parametrize("late,expected", [(0, []), (1, ["underflow"])])
def test_underflow_one_tick(checked, late, expected):
    c = checked("late.mpg", streams.underflow(late))
    assert c.rules() == expected
    assert c.status == (1 if expected else 0)
    assert verdict(c.out) == ("FAIL: underflow 1" if expected else "PASS")
    if expected:
        v = c.violations[0]
        assert (v["stream"], v["pack"], v["offset"], v["time"], v["amount"]) == (
            "Video stream 0", "0", "156", "1.001644", "0.000037")


@pytest.mark.parametrize("size,over", [(256, 0), (257, 1)])
def test_overflow_at_and_over_the_buffer_size(checked, size, over):
    c = checked("fill.mpg", streams.overflow(size))
    assert c.rules() == ["overflow"] * over
    assert c.stream_line("Video stream 0")[3] == "256"
    assert c.units[0]["fill"] == str(size)
    assert c.units[0]["buffer_size"] == "256"
    if over:
        assert (c.violations[0]["offset"], c.violations[0]["amount"]) == (str(36 + size - 1), "1")


def test_buffer_size_changes_mid_stream(checked):
    c = checked("change.mpg", streams.buffer_size_change())
    assert c.rules() == ["overflow"]
    assert (c.violations[0]["pack"], c.violations[0]["amount"]) == ("1", "72")
    assert [u["buffer_size"] for u in c.units] == ["256", "128", "128"]
    assert c.stream_line("Video stream 0")[3] == "128"  # the last size in force


@pytest.mark.parametrize("wildcard", [False, True])
def test_system_header_bound_before_any_packet_size(checked, wildcard):
    c = checked("bound.mpg", streams.overflow(257, bound=2, wildcard=wildcard))
    assert c.rules() == ["overflow"]
    assert c.violations[0]["amount"] == "1"
    assert c.units[0]["buffer_size"] == "256"


def test_clock_restart_starts_a_segment(checked):
    c = checked("restart.mpg", streams.restart())
    assert c.status == 0 and c.rules() == []
    assert "segments   2 (the clock restarts)" in c.out
    assert [u["segment"] for u in c.units] == ["0", "0", "1", "1"]
    assert [u["decode_time"] for u in c.units] == ["10.050000", "10.074000", "1.050000", "1.074000"]
    assert c.units[2]["fill"] == "1152"  # the new segment starts empty


def test_pts_wrapping_at_2_to_33(checked):
    c = checked("wrap.mpg", streams.pts_wrap())
    assert c.status == 0 and c.rules() == []
    second = (((1 << 33) + 1160) * 2000000 + 90000) // 180000  # rounded to the microsecond
    assert c.units[1]["decode_time"] == f"{second // 1000000}.{second % 1000000:06d}"
    assert c.units[1]["inferred"] == "0"


@pytest.mark.parametrize("extra,expected", [(0, []), (1, ["scr-gap"])])
def test_scr_step_of_0_7_s(checked, extra, expected):
    c = checked("step.mpg", streams.scr_step(extra))
    assert c.rules() == expected
    if expected:
        v = c.violations[0]
        assert (v["stream"], v["pack"], v["amount"]) == ("", "2", "700.000037")


@pytest.mark.parametrize("early,expected", [(0, []), (1, ["mux-rate"])])
def test_pack_early_for_the_mux_rate(checked, early, expected):
    c = checked("early.mpg", streams.mux_rate_early(early))
    assert c.rules() == expected
    if expected:
        v = c.violations[0]
        assert (v["pack"], v["offset"], v["amount"]) == ("1", "100", "0.000037")


def test_dts_after_pts(checked):
    c = checked("dts.mpg", streams.dts_after_pts())
    assert c.rules() == ["dts-after-pts"]
    v = c.violations[0]
    assert (v["offset"], v["time"], v["amount"]) == ("14", "1.020000", "10.000000")


@pytest.mark.parametrize("late,expected", [(0, []), (1, ["underflow"])])
def test_mpeg1_underflow(checked, late, expected):
    c = checked("m1.mpg", streams.mpeg1_underflow(late))
    assert "kind       MPEG-1" in c.out
    assert c.rules() == expected
    assert c.stream_line("Video stream 0")[3] == str(46 * 1024)
    if expected:
        assert c.violations[0]["amount"] == "0.011111"


def test_mux_rate_zero(checked):
    c = checked("zero.mpg", streams.mux_rate_zero())
    assert c.rules() == ["mux-rate-zero"]
    assert (c.violations[0]["pack"], c.violations[0]["amount"]) == ("1", "0")


def test_dvd_pack_size_and_mux_rate(checked):
    c = checked("bad.vob", streams.dvd_bad_packs())
    # At one offset the buffer model's rules come first, then the DVD-Video structure's.
    assert c.rules() == ["dvd-pack-size", "dvd-mux-rate", "nav-missing", "mux-rate-zero",
                         "dvd-mux-rate"]
    assert [(v["pack"], v["amount"]) for v in c.violations] == [
        ("0", "2000"), ("0", "25000"), ("0", "2"), ("1", "0"), ("1", "0")]
    # The same packs in a file not read as a DVD file break no DVD rule.
    c = checked("bad.mpg", streams.dvd_bad_packs())
    assert c.rules() == ["mux-rate-zero"]


def test_dvd_substream_kinds(checked):
    c = checked("kinds.vob", streams.dvd_all_kinds(), "--ignore", "nav-missing,dvd-audio-number")
    assert c.status == 0
    kinds = {u["stream"] for u in c.units}
    assert kinds == {"Video stream 0", "MPEG Audio stream 0", "AC3 Audio stream 0",
                     "DTS Audio stream 0", "PCM Audio stream 0", "Subpicture stream 0"}
    assert [u["unit"] for u in c.units] == [str(i) for i in range(len(c.units))]
    # Outside a DVD file, private stream 1 is one stream with no units.
    c = checked("kinds.mpg", streams.dvd_all_kinds())
    assert c.stream_line("Private Stream 1")[3:5] == ["not", "modelled"]


def test_max_limits_the_listed_violations(checked):
    c = checked("bad.vob", streams.dvd_bad_packs(), "--max", "1")
    assert "(dvd-mux-rate: 2 in all, 1 listed)" in c.out
    assert len(c.violations) == 5


# ---- errors ----

def test_fatal_condition_is_quoted(checked):
    c = checked("fatal.mpg", streams.mpeg1_fatal())
    assert c.status == 1
    assert c.err == "pssift-check: Invalid bits in MPEG-1 file\n"
    assert 'fatal      "Invalid bits in MPEG-1 file"' in c.out
    assert verdict(c.out) == "FAIL: fatal error"
    assert len(c.units) == 1  # checked up to there


def leftovers(folder):
    return sorted(os.listdir(folder))


@pytest.mark.parametrize("args,message", [
    ([], "no FILE given"),
    (["a.mpg"] * 256, "too many FILEs at: a.mpg"),
    (["good.mpg", "--bogus"], "unknown option"),
    (["good.mpg", "--max", "x"], "--max takes 0 to 1000"),
    (["good.mpg", "--max", "1001"], "--max takes 0 to 1000"),
    (["good.mpg", "--csv"], "--csv needs a file name"),
    (["good.mpg", "--units="], "--units needs a file name"),
    (["good.mpg", "--csv", "same.csv", "--units", "same.csv"], "name the same file"),
    (["missing.mpg", "--csv", "out.csv"], "Unable to open file missing.mpg"),
    (["good.mpg", "--csv", "no/such/folder/out.csv"], "cannot write no/such/folder/out.csv"),
    (["good.mpg", "--units", "folder"], "cannot write folder"),
    (["good.mpg", "--ignore", "underflow,bogus"], "unknown rule: bogus"),
    (["good.mpg", "--ignore", "underflow,,delay"], "--ignore has an empty rule name"),
    (["good.mpg", "--ignore="], "--ignore needs a rule"),
])
def test_trouble_exits_2_and_leaves_no_file(check, tmp_path, args, message):
    (tmp_path / "good.mpg").write_bytes(streams.underflow(0))
    (tmp_path / "nopack.mpg").write_bytes(b"\x00\x00\x01\xe0\x00\x00" * 10)
    (tmp_path / "folder").mkdir()
    before = leftovers(tmp_path)
    status, out, err = run(check, *args, cwd=tmp_path)
    assert status == 2
    assert out == ""
    assert err.count("\n") == 1 and err.startswith("pssift-check: ") and message in err
    assert leftovers(tmp_path) == before


def test_no_pack_start_code_is_the_streams_fault(check, tmp_path):
    """psSIFT's fatal condition, as pssift-probe takes it: status 1, the message, no file."""
    (tmp_path / "nopack.mpg").write_bytes(b"\x00\x00\x01\xe0\x00\x00" * 10)
    status, out, err = run(check, "nopack.mpg", "--csv", "v.csv", "--units", "u.csv",
                           cwd=tmp_path)
    assert (status, out) == (1, "")
    assert err == "pssift-check: No pack start code found in file nopack.mpg.\n"
    assert leftovers(tmp_path) == ["nopack.mpg"]


@pytest.mark.parametrize("ignore, status, rules", [
    ([], 1, ["overflow", "mux-rate"]),
    (["--ignore", "overflow"], 1, ["mux-rate"]),
    (["--ignore", "mux-rate,overflow"], 0, []),
    (["--ignore=nav-empty", "--ignore", "overflow", "--ignore", "mux-rate"], 0, []),
])
def test_ignored_rules_are_neither_judged_nor_counted(checked, ignore, status, rules):
    data, *_ = streams.early_pack()  # a pack too early for the one before, a buffer too small
    c = checked("early.mpg", data, *ignore)
    assert c.status == status
    assert [v["rule"] for v in c.violations] == [r for r in ["overflow", "mux-rate", "overflow"]
                                                 if r in rules]
    assert verdict(c.out) == ("PASS" if not rules else
                              "FAIL: " + ", ".join(f"{r} {2 if r == 'overflow' else 1}"
                                                   for r in rules))
    assert c.stream_line("Video stream 0")[-1] == ("-" if "overflow" not in rules else "2")


def test_help_and_version(check):
    status, out, _ = run(check, "--help")
    assert status == 0 and out.startswith("usage: pssift-check FILE")
    status, out, _ = run(check, "--version")
    assert (status, out) == (0, "pssift-check 1.7\n")


def test_outputs_replace_existing_files(check, tmp_path):
    (tmp_path / "late.mpg").write_bytes(streams.underflow(1))
    (tmp_path / "v.csv").write_text("old\n")
    status, _, _ = run(check, "late.mpg", "--csv", "v.csv", cwd=tmp_path)
    assert status == 1
    assert (tmp_path / "v.csv").read_text() == LATE_VIOLATIONS
    assert leftovers(tmp_path) == ["late.mpg", "v.csv"]


def test_outputs_through_a_link_and_into_a_pipe(check, tmp_path):
    """--units through a symbolic link replaces the file it names and keeps the link; --csv into
    a pipe (or a device such as /dev/null) writes into it and leaves it what it was."""
    import stat
    import subprocess

    (tmp_path / "late.mpg").write_bytes(streams.underflow(1))
    real = tmp_path / "real.csv"
    real.write_text("old")
    (tmp_path / "link.csv").symlink_to(real)
    os.mkfifo(tmp_path / "pipe.csv")
    reader = subprocess.Popen(["sh", "-c", 'cat pipe.csv > sink.csv'], cwd=tmp_path)
    status, _, err = run(check, "late.mpg", "--csv", "pipe.csv", "--units", "link.csv",
                         cwd=tmp_path)
    reader.wait(timeout=20)
    assert (status, err) == (1, "")
    assert (tmp_path / "link.csv").is_symlink() and real.read_text() == LATE_UNITS
    assert stat.S_ISFIFO(os.lstat(tmp_path / "pipe.csv").st_mode)
    assert (tmp_path / "sink.csv").read_text() == LATE_VIOLATIONS
    assert sorted(os.listdir(tmp_path)) == ["late.mpg", "link.csv", "pipe.csv", "real.csv",
                                            "sink.csv"]
