"""Every table of the module equals the CSV of pssift-probe or pssift-check on every bundled
stream, and the batches of one reading put together equal read()."""

import os
import tempfile

import numpy as np
import pytest

import pssift
from conftest import assert_table_equals_csv, damaged, program, run, samples

PROBE_TABLES = ("packs", "packets", "units", "navs")


def probe_csv(path, table):
    status, out, err = run(program("PSSIFT_PROBE"), path, "--show", table)
    return status, out, err


def check_csvs(path):
    """(status, violations CSV, units CSV, summary, stderr) of pssift-check."""
    with tempfile.TemporaryDirectory() as tmp:
        v = os.path.join(tmp, "v.csv")
        u = os.path.join(tmp, "u.csv")
        status, out, err = run(program("PSSIFT_CHECK"), path, "--csv", v, "--units", u)
        texts = []
        for name in (v, u):
            with open(name) as f:
                texts.append(f.read())
    return status, texts[0], texts[1], out, err


@pytest.mark.parametrize("path", samples(), ids=os.path.basename)
def test_probe_tables_equal_csv(path):
    for table in PROBE_TABLES:
        status, out, err = probe_csv(path, table)
        assert status == 0, err
        got = pssift.read(path, table)
        assert_table_equals_csv(got, pssift.columns(table), out, f"{path} {table}")


@pytest.mark.parametrize("path", samples(), ids=os.path.basename)
def test_check_tables_equal_csv(path):
    status, violations, units, summary, err = check_csvs(path)
    assert status in (0, 1), err
    assert_table_equals_csv(pssift.read(path, "violations"), pssift.columns("violations"),
                            violations, f"{path} violations")
    assert_table_equals_csv(pssift.read(path, "check_units"), pssift.columns("check_units"),
                            units, f"{path} check_units")


@pytest.mark.parametrize("path", samples(), ids=os.path.basename)
def test_check_summary_equals_program(path):
    status, _violations, _units, summary, _err = check_csvs(path)
    result = pssift.check(path)
    assert result.summary == summary
    assert result.verdict == summary.strip().splitlines()[-1]
    assert result.passed == (status == 0)
    lines = summary.splitlines()
    start = next(i for i, line in enumerate(lines) if line.startswith("stream "))
    stream_lines = []
    for line in lines[start + 1:]:
        if not line.strip() or line.startswith("note:"):
            break
        stream_lines.append(line)
    assert [s["stream"] for s in result.streams] == [line[:26].rstrip() for line in stream_lines]
    for s, line in zip(result.streams, stream_lines):
        fields = line[27:].split()
        if s["modelled"]:
            assert s["units"] == int(fields[1 if s["buffer"] is not None else 2])
        broken = line.split("  ")[-1].strip()
        want = {} if broken == "-" else {k: int(n) for k, n in
                                          (piece.rsplit(" ", 1) for piece in broken.split(", "))}
        assert s["broken"] == want


@pytest.mark.parametrize("path", samples()[:6] + samples()[-4:], ids=os.path.basename)
def test_batches_of_one_reading_equal_read(path):
    tables = {t: [] for t in pssift.TABLES}
    for table, columns in pssift.batches(path, tables=PROBE_TABLES, check=True, batch_rows=7):
        assert 0 < len(next(iter(columns.values()))) <= 7
        tables[table].append(columns)
    for table in pssift.TABLES:
        whole = pssift.read(path, table)
        for name, values in whole.items():
            parts = [c[name] for c in tables[table]]
            joined = np.concatenate(parts) if parts else values[:0]
            assert joined.dtype.kind == values.dtype.kind, (table, name)
            if values.dtype.kind == "f":
                np.testing.assert_array_equal(joined, values)
            else:
                assert joined.tolist() == values.tolist(), (table, name)


@pytest.mark.parametrize("path", samples()[:3] + samples()[-3:], ids=os.path.basename)
def test_batches_of_some_columns_and_the_check_summary(path):
    """columns keeps those columns, with the values of the whole table; the check's summary
    and status come with the end of the batches, as pssift.check gives them."""
    wanted = {"packets": ("stream", "pts", "pack"), "check_units": ["segment", "fill"],
              "violations": "rule"}
    reading = pssift.batches(path, tables=("packs", "packets"), check=True, columns=wanted)
    assert (reading.summary, reading.status) == (None, None)
    got = {t: [] for t in pssift.TABLES}
    for table, columns in reading:
        got[table].append(columns)
    result = pssift.check(path)
    assert (reading.summary, reading.status) == (result.summary, 0 if result.passed else 1)
    for table in ("packs", "packets", "violations", "check_units"):
        whole = pssift.read(path, table)
        names = [n for n in pssift.COLUMNS[table] if table not in wanted or n in wanted[table]]
        for columns in got[table]:
            assert list(columns) == names, table
        for name in names:
            parts = [c[name] for c in got[table]]
            joined = np.concatenate(parts) if parts else whole[name][:0]
            np.testing.assert_array_equal(joined, whole[name])
    with pytest.raises(ValueError, match="packets has no column 'size'"):
        pssift.batches(path, tables=("packets",), columns={"packets": ("pack", "size")})


@pytest.mark.parametrize("path", damaged(), ids=os.path.basename)
def test_damaged_streams_equal_csv_up_to_the_fatal_condition(path):
    """The rows up to a fatal condition, then FatalError with psSIFT's message."""
    for table in ("packs", "packets", "units"):
        status, out, err = probe_csv(path, table)
        if status == 0:
            assert_table_equals_csv(pssift.read(path, table), pssift.columns(table), out, path)
            continue
        message = err.strip().splitlines()[-1].removeprefix("pssift-probe: ")
        if message.startswith("Unable to"):
            continue
        with pytest.raises(pssift.FatalError) as caught:
            pssift.read(path, table)
        assert caught.value.message == message
        if out:
            assert_table_equals_csv(caught.value.tables[table], pssift.columns(table), out, path)


def test_dtypes_and_sentinels():
    path = samples()[0]
    packets = pssift.read(path, "packets")
    assert packets["pts"].dtype == np.int64
    assert packets["pts_time"].dtype == np.float64
    assert packets["stream"].dtype.kind == "U"
    assert pssift.SENTINELS["pts"] == -1
    assert pssift.SENTINELS["fill"] == -(2**63)
    assert pssift.COLUMNS["navs"][14:18] == ("next_video", "next_vobu", "prev_vobu", "prev_video")


def test_nullable_columns_with_pandas():
    import pandas as pd  # scripts/setup.sh installs python3-pandas: not skipped without it
    path = [p for p in samples() if p.endswith("mpeg2_ffmpeg_dvd_multi.vob")][0]
    packets = pssift.read(path, "packets")
    pts = pssift.nullable(packets["pts"], "pts")
    assert str(pts.dtype) == "Int64"
    assert pts.isna().sum() == int((packets["pts"] == -1).sum())
    frame = pssift.to_pandas(packets)
    assert list(frame.columns) == list(packets)
    assert frame["substream"].isna().all() == bool((packets["substream"] == -1).all())
    assert str(frame["stream"].dtype) == "string"
    assert isinstance(frame, pd.DataFrame)


@pytest.mark.parametrize("path", samples(), ids=os.path.basename)
def test_stream_name_names_the_packets_as_their_table_does(path):
    packets = pssift.read(path, "packets")
    seen = {}
    for sid, sub, name in zip(packets["stream_id"].tolist(), packets["substream"].tolist(),
                              packets["stream"].tolist()):
        seen.setdefault((sid, sub), name)
    assert seen, "a stream with packets"
    for (sid, sub), name in seen.items():
        assert pssift.stream_name(sid, sub) == name


def test_stream_name_refuses_numbers_out_of_range():
    assert pssift.stream_name(0xE0) == pssift.stream_name(0xE0, -1)
    for sid, sub in ((256, -1), (-1, -1), (0xBD, 256), (0xBD, -2)):
        with pytest.raises(ValueError):
            pssift.stream_name(sid, sub)
