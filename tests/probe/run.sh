#!/usr/bin/env bash
# Runs the pssift-probe tests (pytest) against the binaries given.
# Usage: tests/probe/run.sh PATH-TO-pssift-probe PATH-TO-psSIFT [PYTEST-ARGUMENTS...]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
probe=$(realpath "${1:?usage: run.sh PATH-TO-pssift-probe PATH-TO-psSIFT [PYTEST-ARGUMENTS...]}")
pssift=$(realpath "${2:?usage: run.sh PATH-TO-pssift-probe PATH-TO-psSIFT [PYTEST-ARGUMENTS...]}")
shift 2
for python in /usr/bin/python3 python3; do
  if command -v "$python" > /dev/null && "$python" -c 'import pytest' 2> /dev/null; then
    cd "$here"
    PSSIFT_PROBE=$probe PSSIFT=$pssift PYTHONDONTWRITEBYTECODE=1 \
      exec "$python" -m pytest -q -p no:cacheprovider "$@" "$here"
  fi
done
echo "probe tests: no Python 3 with pytest (apt-get install python3-pytest)" >&2
exit 1
