#!/usr/bin/env bash
# Runs the pssift-check tests (pytest) against the binary given.
# Usage: tests/check/run.sh PATH-TO-pssift-check [PYTEST-ARGUMENTS...]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
check=$(realpath "${1:?usage: run.sh PATH-TO-pssift-check [PYTEST-ARGUMENTS...]}")
shift
for python in /usr/bin/python3 python3; do
  if command -v "$python" > /dev/null && "$python" -c 'import pytest' 2> /dev/null; then
    cd "$here"
    PSSIFT_CHECK=$check PYTHONDONTWRITEBYTECODE=1 \
      exec "$python" -m pytest -q -p no:cacheprovider "$@" "$here"
  fi
done
echo "check tests: no Python 3 with pytest (apt-get install python3-pytest)" >&2
exit 1
