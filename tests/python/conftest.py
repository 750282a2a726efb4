"""Shared helpers of the Python module's tests.

PYTHONPATH holds the module of the build under test; PSSIFT_PROBE and PSSIFT_CHECK name that
build's programs, whose CSV files the module's tables must equal.
"""

import csv
import glob
import io
import math
import os
import subprocess
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(TESTS, "check"))


def samples():
    """Every bundled stream of the tests."""
    patterns = ["data/samples/*.mpg", "data/samples/*.vob", "check/muxers/*.mpg",
                "check/muxers/*.vob", "probe/data/*.mpg", "dvd/streams/*.VOB",
                "dvd/streams/*.vob"]
    found = []
    for pattern in patterns:
        found += sorted(glob.glob(os.path.join(TESTS, pattern)))
    return found


def damaged():
    """The damaged streams of the robustness tests: many end in a fatal condition."""
    found = []
    for folder in ("robustness/corpus", "robustness/regressions"):
        found += sorted(glob.glob(os.path.join(TESTS, folder, "*")))
    return [f for f in found if os.path.isfile(f) and not f.endswith((".txt", ".md"))]


def program(variable):
    path = os.environ.get(variable)
    if not path:
        pytest.skip(f"{variable} names no binary")
    return path


def run(*args):
    """Runs a program; returns (exit status, standard output as text, standard error)."""
    done = subprocess.run(list(args), capture_output=True)
    return done.returncode, done.stdout.decode(), done.stderr.decode()


def parse_csv(text):
    """(header, rows) of a CSV text."""
    reader = csv.reader(io.StringIO(text))
    lines = list(reader)
    if not lines:
        return [], []
    return lines[0], lines[1:]


def expected_value(text, kind, sentinel, hexadecimal):
    """The module's value for a CSV field."""
    if kind == "text":
        return text
    if kind == "seconds":
        return math.nan if text == "" else float(text)
    if text == "":
        return sentinel
    return int(text, 16) if hexadecimal else int(text)


def assert_table_equals_csv(table, columns, csv_text, label):
    """The module's table equals the CSV, column by column, absent values included."""
    header, rows = parse_csv(csv_text)
    assert list(table) == header, label
    assert [c[0] for c in columns] == header, label
    for index, (name, kind, sentinel, hexadecimal) in enumerate(columns):
        got = table[name]
        assert len(got) == len(rows), f"{label}: {name}: {len(got)} rows, CSV {len(rows)}"
        want = [expected_value(row[index], kind, sentinel, hexadecimal) for row in rows]
        if kind == "seconds":
            for i, (g, w) in enumerate(zip(got.tolist(), want)):
                assert (math.isnan(g) and math.isnan(w)) or g == w, f"{label}: {name}[{i}]: {g} != {w}"
        else:
            assert got.tolist() == want, f"{label}: {name}"
