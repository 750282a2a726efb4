"""Shared fixtures of the pssift-timeline tests.

PSSIFT in the environment names the psSIFT binary that the end-to-end tests of reports run, and
PSSIFT_BIN_DIR the directory of pssift-check and pssift-probe that the end-to-end tests of
streams run; the project's test run (ctest, through run.sh) sets both from the psSIFT it built.
Without them those tests are skipped.
"""

import os
import subprocess
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
PROGRAM = os.path.join(HERE, "..", "pssift-timeline")
DATA = os.path.join(HERE, "data")
PROJECT_TESTS = os.path.join(HERE, "..", "..", "tests")

sys.path.insert(0, os.path.join(HERE, ".."))


def data(name):
    return os.path.join(DATA, name)


@pytest.fixture
def pssift():
    path = os.environ.get("PSSIFT")
    if not path:
        pytest.skip("PSSIFT names no psSIFT binary")
    return os.path.abspath(path)


@pytest.fixture
def bin_dir():
    path = os.environ.get("PSSIFT_BIN_DIR")
    if not path:
        pytest.skip("PSSIFT_BIN_DIR names no directory of pssift-check and pssift-probe")
    for name in ("pssift-check", "pssift-probe"):
        if not os.access(os.path.join(path, name), os.X_OK):
            pytest.skip("%s is not built in %s" % (name, path))
    return os.path.abspath(path)


def run_timeline(*args, cwd=None, stdin=None, env=None):
    """Runs pssift-timeline; returns (exit status, standard output, standard error)."""
    full_env = dict(os.environ)
    full_env.update(env or {})
    done = subprocess.run([sys.executable, PROGRAM, *args], cwd=cwd, input=stdin,
                          capture_output=True, env=full_env)
    return done.returncode, done.stdout.decode(), done.stderr.decode()


def run_pssift(binary, stream, level=1):
    done = subprocess.run([binary, stream, str(level)], capture_output=True)
    return done.stdout
