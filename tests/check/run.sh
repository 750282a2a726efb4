#!/usr/bin/env bash
# Runs the pssift-check tests (pytest) against the binaries given (pssift-probe for the tests
# of the units both programs frame).
# Usage: tests/check/run.sh PATH-TO-pssift-check PATH-TO-pssift-probe [PYTEST-ARGUMENTS...]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
usage="usage: run.sh PATH-TO-pssift-check PATH-TO-pssift-probe [PYTEST-ARGUMENTS...]"
check=$(realpath "${1:?$usage}")
probe=$(realpath "${2:?$usage}")
shift 2
for python in /usr/bin/python3 python3; do
  if command -v "$python" > /dev/null && "$python" -c 'import pytest' 2> /dev/null; then
    cd "$here"
    PSSIFT_CHECK=$check PSSIFT_PROBE=$probe PYTHONDONTWRITEBYTECODE=1 \
      exec "$python" -m pytest -q -p no:cacheprovider "$@" "$here"
  fi
done
echo "check tests: no Python 3 with pytest (apt-get install python3-pytest)" >&2
exit 1
