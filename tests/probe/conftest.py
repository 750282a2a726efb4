"""Shared fixtures of the pssift-probe tests.

PSSIFT_PROBE and PSSIFT in the environment name the binaries under test (ctest sets both to
the ones it built); without them the tests that run a program are skipped.
"""

import csv
import glob
import io
import os
import subprocess

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "data")
TESTS = os.path.dirname(HERE)


def data(name):
    return os.path.join(DATA, name)


def bundled_streams():
    """Every stream file of the project's tests, as paths relative to tests/."""
    found = []
    for pattern in ("data/samples/*", "e2e/*/*", "probe/data/*"):
        for path in glob.glob(os.path.join(TESTS, pattern)):
            if os.path.isfile(path) and path.lower().endswith((".mpg", ".vob")):
                found.append(os.path.relpath(path, TESTS))
    return sorted(found)


def _binary(variable):
    path = os.environ.get(variable)
    if not path:
        pytest.skip(f"{variable} names no binary")
    return os.path.abspath(path)


@pytest.fixture
def probe():
    return _binary("PSSIFT_PROBE")


@pytest.fixture
def pssift():
    return _binary("PSSIFT")


def run(binary, *args, cwd=None):
    """Runs a program; returns (exit status, standard output as bytes, standard error as text)."""
    done = subprocess.run([binary, *args], cwd=cwd, capture_output=True)
    return done.returncode, done.stdout, done.stderr.decode()


def table(probe_binary, path, show, cwd=None):
    """The CSV rows of one table as dictionaries, and the exit status."""
    status, out, err = run(probe_binary, path, "--show", show, cwd=cwd)
    assert status in (0, 1), err
    return list(csv.DictReader(io.StringIO(out.decode()))), status
