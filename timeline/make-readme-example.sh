#!/usr/bin/env bash
# Makes the timeline picture and summary that README.md shows: the bundled DVD stream that fails
# the check (late pictures and audio frames: underflows; a video buffer too small: overflows),
# joined twice, as a title cut from two recordings would be, so that the clock restarts once.
# Writes timeline/readme-example.png and the summary block of README.md between
#   <!-- timeline-summary -->  and  <!-- /timeline-summary -->
# Usage: timeline/make-readme-example.sh PSSIFT [--check]
#   PSSIFT: the psSIFT binary of a build; its module pssift is beside it (python/pssift).
#   --check: write nothing; exit 1 when README.md's summary block is not what runs now, 77
#            (skipped) when the build has no module pssift.
set -euo pipefail
pssift=$(realpath "${1:?usage: make-readme-example.sh PSSIFT [--check]}")
mode=${2:-write}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
readme=$root/README.md
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

if [ ! -f "$(dirname "$pssift")/python/pssift/__init__.py" ]; then
  echo "make-readme-example: the module pssift is not built beside $pssift" >&2
  [ "$mode" = --check ] && exit 77
  exit 1
fi

sample=$root/timeline/tests/data/dvd_late_small_buffer.vob
cat "$sample" "$sample" > "$tmp/late_x2.vob"
# The stream fails the check: status 1 is what a good run gives here.
rc=0
(cd "$tmp" && PSSIFT_BIN_DIR=$(dirname "$pssift") "$root/timeline/pssift-timeline" late_x2.vob \
   -o readme-example.png > summary.txt) || rc=$?
if [ "$rc" -ne 1 ]; then
  echo "make-readme-example: pssift-timeline exited with status $rc (1, a failing check, expected)" >&2
  exit 1
fi

awk -v summary="$tmp/summary.txt" '
  /^<!-- \/timeline-summary -->$/ { skipping = 0 }
  skipping { next }
  { print }
  /^<!-- timeline-summary -->$/ {
    print "```"
    while ((getline line < summary) > 0) print line
    print "```"
    skipping = 1
  }' "$readme" > "$tmp/README.md"

if [ "$mode" = --check ]; then
  if ! cmp -s "$tmp/README.md" "$readme"; then
    echo "README.md's timeline summary is not what runs now; run timeline/make-readme-example.sh build/psSIFT"
    diff "$readme" "$tmp/README.md" | head -n 20
    exit 1
  fi
  echo "README.md's timeline summary is current"
  exit 0
fi
cp "$tmp/readme-example.png" "$root/timeline/readme-example.png"
cp "$tmp/README.md" "$readme"
echo "wrote timeline/readme-example.png and README.md's timeline summary"
