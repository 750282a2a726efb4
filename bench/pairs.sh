#!/usr/bin/env bash
# Time two psSIFT binaries against each other in strictly interleaved pairs.
#
# Usage: bench/pairs.sh OLD_BIN NEW_BIN [FILE] [PAIRS] [LEVELS]
#   OLD_BIN, NEW_BIN  the two binaries (for instance a build of an earlier commit and
#                     build-bench/psSIFT)
#   FILE    stream to analyse (default bench/data/dvd-1g.vob)
#   PAIRS   pairs per level (default 10)
#   LEVELS  levels to time, in one word (default "1 2 3 4")
#
# Each pair runs both binaries once on the same file and level, the report going to
# /dev/null; the order alternates from pair to pair (old-new, new-old, ...) so that a drift of
# the machine's load falls on both alike. Each run is timed as task-clock (CPU time of the
# process, from perf stat) when perf can count it, else as elapsed seconds from GNU time.
# The file is read once beforehand to warm the page cache.
#
# Output: per level, the median of each binary in seconds, the ratio new/old of the medians,
# the median of the per-pair ratios, and the ratio of the fastest runs (the least disturbed
# by other work on the machine).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if [ $# -lt 2 ]; then
  echo "usage: bench/pairs.sh OLD_BIN NEW_BIN [FILE] [PAIRS] [LEVELS]" >&2
  exit 2
fi
old=$1
new=$2
file=${3:-$here/data/dvd-1g.vob}
pairs=${4:-10}
levels=${5:-1 2 3 4}

case $pairs in
  ''|*[!0-9]*|0) echo "pairs: PAIRS must be a positive whole number: $pairs" >&2; exit 2 ;;
esac
for b in "$old" "$new"; do
  if [ ! -x "$b" ]; then
    echo "pairs: no binary at $b" >&2
    exit 2
  fi
done
if [ ! -r "$file" ]; then
  echo "pairs: $file not found" >&2
  exit 2
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

use_perf=0
if command -v perf > /dev/null 2>&1 &&
   perf stat -x, -e task-clock -o "$tmp/probe" true > /dev/null 2>&1 &&
   grep -q task-clock "$tmp/probe"; then
  use_perf=1
elif [ ! -x /usr/bin/time ]; then
  echo "pairs: neither perf nor GNU time (/usr/bin/time) found" >&2
  exit 2
fi

cat "$file" > /dev/null

# time_one BIN LEVEL: prints the run's seconds.
time_one() {
  if [ "$use_perf" -eq 1 ]; then
    perf stat -x, -e task-clock -o "$tmp/stat" "$1" "$file" "$2" > /dev/null 2> "$tmp/err"
    awk -F, '$3 == "task-clock" { printf "%.6f\n", $1 / 1000 }' "$tmp/stat"
  else
    /usr/bin/time -f %e -o "$tmp/stat" "$1" "$file" "$2" > /dev/null 2> "$tmp/err"
    tail -n 1 "$tmp/stat"
  fi
}

median() {
  sort -g "$1" | awk '{ v[NR] = $1 }
    END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
          printf "%.4f", m }'
}

echo "file: $(basename "$file"), $pairs pairs per level, timed by" \
     "$([ "$use_perf" -eq 1 ] && echo "perf task-clock" || echo "GNU time elapsed")"
echo "old: $old"
echo "new: $new"
printf '%-6s %10s %10s %10s %12s %10s\n' level old_s new_s new/old pair_ratio min_ratio
for l in $levels; do
  : > "$tmp/old.$l"
  : > "$tmp/new.$l"
  : > "$tmp/ratio.$l"
  for ((p = 1; p <= pairs; p++)); do
    if (( p % 2 )); then
      a=$(time_one "$old" "$l")
      b=$(time_one "$new" "$l")
    else
      b=$(time_one "$new" "$l")
      a=$(time_one "$old" "$l")
    fi
    echo "$a" >> "$tmp/old.$l"
    echo "$b" >> "$tmp/new.$l"
    awk -v a="$a" -v b="$b" 'BEGIN { printf "%.6f\n", b / a }' >> "$tmp/ratio.$l"
  done
  mo=$(median "$tmp/old.$l")
  mn=$(median "$tmp/new.$l")
  lo=$(sort -g "$tmp/old.$l" | head -n 1)
  ln=$(sort -g "$tmp/new.$l" | head -n 1)
  printf '%-6s %10s %10s %10s %12s %10s\n' "$l" "$mo" "$mn" \
    "$(awk -v a="$mo" -v b="$mn" 'BEGIN { printf "%.4f", b / a }')" \
    "$(median "$tmp/ratio.$l")" \
    "$(awk -v a="$lo" -v b="$ln" 'BEGIN { printf "%.4f", b / a }')"
done
