"""Shared fixtures of the pssift-check tests.

PSSIFT_CHECK in the environment names the binary under test (ctest sets it to the one it
built); without it the tests that run the program are skipped.
"""

import csv
import io
import os
import subprocess

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.dirname(HERE)


@pytest.fixture
def probe():
    path = os.environ.get("PSSIFT_PROBE")
    if not path:
        pytest.skip("PSSIFT_PROBE names no binary")
    return os.path.abspath(path)


@pytest.fixture
def check():
    path = os.environ.get("PSSIFT_CHECK")
    if not path:
        pytest.skip("PSSIFT_CHECK names no binary")
    return os.path.abspath(path)


def run(binary, *args, cwd=None):
    """Runs a program; returns (exit status, standard output, standard error) as texts."""
    done = subprocess.run([binary, *args], cwd=cwd, capture_output=True)
    return done.returncode, done.stdout.decode(), done.stderr.decode()


def rows(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def verdict(stdout):
    return stdout.rstrip("\n").split("\n")[-1]


class Checked:
    """One run of pssift-check on a stream written to tmp_path, with both CSV files."""

    def __init__(self, binary, tmp_path, name, data, *extra):
        self.path = tmp_path / name
        self.path.write_bytes(data)
        self.csv = tmp_path / (name + ".violations.csv")
        self.units_csv = tmp_path / (name + ".units.csv")
        self.status, self.out, self.err = run(binary, str(self.path), "--csv", str(self.csv),
                                              "--units", str(self.units_csv), *extra)
        self.violations = rows(self.csv) if self.csv.exists() else []
        self.units = rows(self.units_csv) if self.units_csv.exists() else []

    def rules(self):
        return [v["rule"] for v in self.violations]

    def stream_line(self, name):
        for line in self.out.split("\n"):
            if line.startswith(name + " "):
                return line.split()
        raise AssertionError(f"no line for {name} in:\n{self.out}")


@pytest.fixture
def checked(check, tmp_path):
    def make(name, data, *extra):
        return Checked(check, tmp_path, name, data, *extra)
    return make
