"""Damaged streams (the mutants of the robustness tests and their corpus): one reading of every
table and the check equals the CSV files of pssift-probe and pssift-check, up to a fatal
condition, which then ends the reading with psSIFT's own message."""

import glob
import os
import tempfile

import numpy as np
import pytest

import pssift
from conftest import assert_table_equals_csv, damaged, program, run

PROBE_TABLES = ("packs", "packets", "units", "navs")


def streams():
    found = damaged()
    mutants = os.environ.get("PSSIFT_MUTANTS")
    if mutants:
        found += sorted(glob.glob(os.path.join(mutants, "*")))
    return found


def one_reading(path):
    """Every table from one reading, and the fatal message or None."""
    parts = {t: [] for t in pssift.TABLES}
    message = None
    try:
        for table, columns in pssift.batches(path, tables=PROBE_TABLES, check=True,
                                             batch_rows=1000):
            parts[table].append(columns)
    except pssift.FatalError as error:
        message = error.message
    tables = {}
    for table in pssift.TABLES:
        names = pssift.COLUMNS[table]
        tables[table] = {n: (np.concatenate([p[n] for p in parts[table]]) if parts[table]
                             else None) for n in names}
    return tables, message


def empty_if_none(table, name):
    kind = dict((c[0], c[1]) for c in pssift.columns(table))[name]
    return np.array([], dtype={"integer": np.int64, "seconds": np.float64, "text": "U1"}[kind])


def test_there_are_damaged_streams():
    assert len(streams()) > 10


@pytest.mark.parametrize("path", streams(), ids=os.path.basename)
def test_one_reading_equals_the_programs(path):
    with tempfile.TemporaryDirectory() as tmp:
        outs = [os.path.join(tmp, t + ".csv") for t in PROBE_TABLES]
        args = [program("PSSIFT_PROBE"), path, "--show", ",".join(PROBE_TABLES)]
        for out in outs:
            args += ["-o", out]
        probe_status, _out, probe_err = run(*args)
        v = os.path.join(tmp, "v.csv")
        u = os.path.join(tmp, "u.csv")
        check_status, summary, check_err = run(program("PSSIFT_CHECK"), path, "--csv", v,
                                               "--units", u)
        texts = {}
        for table, name in zip(PROBE_TABLES + ("violations", "check_units"), outs + [v, u]):
            if os.path.exists(name):
                with open(name) as f:
                    texts[table] = f.read()
    if probe_status == 1 and not texts:
        # Refused before any table began (no pack start code): nothing, then the message.
        message = probe_err.strip().splitlines()[-1].removeprefix("pssift-probe: ")
        if message.startswith("Unable to read"):  # an empty file
            with pytest.raises(OSError):
                list(pssift.batches(path, tables=PROBE_TABLES, check=True))
            return
        with pytest.raises(pssift.FatalError) as caught:
            list(pssift.batches(path, tables=PROBE_TABLES, check=True))
        assert caught.value.message == message
        return
    tables, message = one_reading(path)
    if probe_status == 0:
        assert message is None
    else:
        assert probe_status == 1
        assert message == probe_err.strip().splitlines()[-1].removeprefix("pssift-probe: ")
    for table, text in texts.items():
        got = {n: (a if a is not None else empty_if_none(table, n))
               for n, a in tables[table].items()}
        assert_table_equals_csv(got, pssift.columns(table), text, f"{path} {table}")
    if check_status in (0, 1):
        assert pssift.check(path).summary == summary
