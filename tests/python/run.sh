#!/usr/bin/env bash
# Runs the tests of the Python module (pytest) with Debian's interpreter, the module of a build
# and that build's pssift-probe and pssift-check.
# Usage: tests/python/run.sh BUILD/python PATH-TO-pssift-probe PATH-TO-pssift-check [PYTEST-ARGS...]
# An empty BUILD/python (the module was not built) skips the tests with status 77.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
usage="usage: run.sh BUILD/python PATH-TO-pssift-probe PATH-TO-pssift-check [PYTEST-ARGS...]"
[ $# -ge 3 ] || { echo "$usage" >&2; exit 2; }
module=$1
probe=$(realpath "$2")
check=$(realpath "$3")
shift 3
if [ -z "$module" ]; then
  echo "python tests: skipped: the module was not built (pybind11-dev and python3-dev missing," \
       "PSSIFT_PYTHON=OFF), or it cannot be loaded (a sanitizer build without the sanitizers'" \
       "runtimes to preload; the reader's unit tests cover it there)"
  exit 77
fi
module=$(realpath "$module")
for python in /usr/bin/python3 python3; do
  if command -v "$python" > /dev/null && "$python" -c 'import pytest, numpy' 2> /dev/null; then
    cd "$here"
    PYTHONPATH=$module${PYTHONPATH:+:$PYTHONPATH} PSSIFT_PROBE=$probe PSSIFT_CHECK=$check \
      PYTHONDONTWRITEBYTECODE=1 exec "$python" -m pytest -q -p no:cacheprovider "$@" "$here"
  fi
done
echo "python tests: no Python 3 with pytest and numpy (apt-get install python3-pytest python3-numpy)" >&2
exit 1
