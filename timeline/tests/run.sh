#!/usr/bin/env bash
# Runs the pssift-timeline tests against the psSIFT binary given, with a Python 3 that has
# matplotlib and pytest (Debian: python3-matplotlib, python3-pytest).
# Usage: timeline/tests/run.sh PATH-TO-psSIFT [PYTEST-ARGUMENTS...]
# The tests of whole streams run the pssift-check and pssift-probe beside psSIFT; they are
# skipped when pssift-check is not built there.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
pssift=$(realpath "${1:?usage: run.sh PATH-TO-psSIFT [PYTEST-ARGUMENTS...]}"); shift
for python in /usr/bin/python3 python3; do
  if command -v "$python" > /dev/null && "$python" -c 'import matplotlib, pytest' 2> /dev/null; then
    cd "$here"
    # The first import of matplotlib on a machine builds its font cache and says so on standard
    # error, which the tests read: build it beforehand.
    MPLBACKEND=Agg "$python" -c 'import matplotlib.pyplot' > /dev/null 2>&1 || true
    # pssift-check and pssift-probe are built beside psSIFT.
    PSSIFT=$pssift PSSIFT_BIN_DIR=$(dirname "$pssift") PYTHONDONTWRITEBYTECODE=1 MPLBACKEND=Agg \
      exec "$python" -m pytest -q -p no:cacheprovider "$@" "$here"
  fi
done
echo "timeline tests: no Python 3 with matplotlib and pytest (apt-get install python3-matplotlib python3-pytest)" >&2
exit 1
