#!/usr/bin/env bash
# Runs the tests of pssift-probe on whole discs (pytest) against the binary given, on the discs
# make_discs.sh made in DISCS.
# Usage: tests/disc/probe.sh PATH-TO-pssift-probe DISCS [PYTEST-ARGUMENTS...]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
usage="usage: probe.sh PATH-TO-pssift-probe DISCS [PYTEST-ARGUMENTS...]"
probe=$(realpath "${1:?$usage}")
discs=$(realpath "${2:?$usage}")
shift 2
for python in /usr/bin/python3 python3; do
  if command -v "$python" > /dev/null && "$python" -c 'import pytest' 2> /dev/null; then
    cd "$here"
    PSSIFT_PROBE=$probe PSSIFT_DISCS=$discs PYTHONDONTWRITEBYTECODE=1 \
      exec "$python" -m pytest -q -p no:cacheprovider "$@" "$here/test_disc_probe.py"
  fi
done
echo "disc probe tests: no Python 3 with pytest (apt-get install python3-pytest)" >&2
exit 1
