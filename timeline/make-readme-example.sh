#!/usr/bin/env bash
# Makes the timeline picture and summary that README.md shows: a DVD sample of the tests joined
# three times, as a title cut from three recordings would be, so that the clock restarts twice.
# Writes timeline/readme-example.png and the summary block of README.md between
#   <!-- timeline-summary -->  and  <!-- /timeline-summary -->
# Usage: timeline/make-readme-example.sh PSSIFT [--check]
#   --check: write nothing; exit 1 when README.md's summary block is not what runs now.
set -euo pipefail
pssift=$(realpath "${1:?usage: make-readme-example.sh PSSIFT [--check]}")
mode=${2:-write}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
readme=$root/README.md
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

sample=$root/tests/data/samples/mpeg2_ffmpeg_dvd_multi.vob
cat "$sample" "$sample" "$sample" > "$tmp/title_x3.vob"
(cd "$tmp" && PSSIFT=$pssift "$root/timeline/pssift_timeline.py" title_x3.vob \
   -o readme-example.png > summary.txt)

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
