#!/usr/bin/env bash
# Runs the tests of streams given as several files (pytest) against pssift-probe, pssift-check
# and, where built, the module of the same build.
# Usage: tests/reader/run.sh PATH-TO-pssift-probe PATH-TO-pssift-check [BUILD/python] [PYTEST-ARGS...]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
usage="usage: run.sh PATH-TO-pssift-probe PATH-TO-pssift-check [BUILD/python] [PYTEST-ARGS...]"
[ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }
probe=$(realpath "$1")
check=$(realpath "$2")
module=${3:-}
shift $(($# >= 3 ? 3 : 2))
[ -z "$module" ] || module=$(realpath "$module")
for python in /usr/bin/python3 python3; do
  if command -v "$python" > /dev/null && "$python" -c 'import pytest' 2> /dev/null; then
    cd "$here"
    PYTHONPATH=$module${PYTHONPATH:+:$PYTHONPATH} PSSIFT_PROBE=$probe PSSIFT_CHECK=$check \
      PYTHONDONTWRITEBYTECODE=1 exec "$python" -m pytest -q -p no:cacheprovider "$@" "$here"
  fi
done
echo "reader tests: no Python 3 with pytest (apt-get install python3-pytest)" >&2
exit 1
