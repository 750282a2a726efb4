"""Shared fixtures of the pssift-timeline tests.

PSSIFT in the environment names the psSIFT binary that the end-to-end tests of reports run, and
PSSIFT_BIN_DIR the directory of a build's pssift-check and pssift-probe, whose module pssift
(PSSIFT_BIN_DIR/python) pssift-timeline reads streams with; the project's test run (ctest,
through run.sh) sets both from the psSIFT it built. Without them, or where that module is not
built or cannot be loaded here (a sanitizer build whose runtimes are not preloaded), those
tests are skipped.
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
    why = module_missing(os.path.abspath(path))
    if why:
        pytest.skip(why)
    return os.path.abspath(path)


MODULE_LOADS = {}


def module_missing(path):
    """Why the module pssift of the build in path cannot be used here, or None."""
    if path not in MODULE_LOADS:
        place = os.path.join(path, "python")
        if not os.path.isfile(os.path.join(place, "pssift", "__init__.py")):
            MODULE_LOADS[path] = "the module pssift is not built in %s" % place
        else:
            done = subprocess.run([sys.executable, "-c", "import sys; sys.path.insert(0, "
                                   "sys.argv[1]); import pssift", place], capture_output=True)
            MODULE_LOADS[path] = None if done.returncode == 0 else \
                "the module pssift in %s cannot be loaded here: %s" % (
                    place, (done.stderr.decode().strip().splitlines() or ["?"])[-1])
    return MODULE_LOADS[path]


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
