#!/usr/bin/env bash
# Time psSIFT builds against a reference build, in strictly interleaved rounds.
#
# Usage: bench/pairs.sh [-f FILE] [-n ROUNDS] [-l LEVELS] OLD_BIN NEW_BIN [NEW_BIN...]
#   OLD_BIN   the reference binary (for instance a build of an earlier commit)
#   NEW_BIN   one or more binaries to compare with it (for instance build-bench/psSIFT)
#   -f FILE   stream to analyse (default bench/data/dvd-1g.vob)
#   -n ROUNDS rounds per level (default 10); with one NEW_BIN a round is a pair
#   -l LEVELS levels to time, in one word (default "1 2 3 4"); the level "-" runs the binary
#             with the file alone, as pssift-check and pssift-probe are run (their exit
#             status 1, a stream that breaks a rule, counts as a good run)
#
# Each round runs every binary once on the same file and level, the report going to
# /dev/null; the order rotates from round to round (old-new, new-old, ...), so that a drift of
# the machine's load falls on all alike. Each run is timed as task-clock (CPU time of the
# process, from perf stat) when perf can count it, else as elapsed seconds from GNU time.
# The file is read once beforehand to warm the page cache.
#
# Output: per level and binary, the median time in seconds, the ratio of its median to the
# reference's, the median of its per-round ratios to the reference, and the ratio of the
# fastest runs (the least disturbed by other work on the machine).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
file=$here/data/dvd-1g.vob
rounds=10
levels="1 2 3 4"
usage="usage: bench/pairs.sh [-f FILE] [-n ROUNDS] [-l LEVELS] OLD_BIN NEW_BIN [NEW_BIN...]"
while getopts "f:n:l:" opt; do
  case $opt in
    f) file=$OPTARG ;;
    n) rounds=$OPTARG ;;
    l) levels=$OPTARG ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [ $# -lt 2 ]; then
  echo "$usage" >&2
  exit 2
fi
bins=("$@")
count=${#bins[@]}

case $rounds in
  ''|*[!0-9]*|0) echo "pairs: ROUNDS must be a positive whole number: $rounds" >&2; exit 2 ;;
esac
for b in "${bins[@]}"; do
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

# time_one BIN LEVEL: prints the run's seconds; fails with the run's status.
time_one() {
  local rc=0 args=("$1" "$file")
  [ "$2" = - ] || args+=("$2")
  if [ "$use_perf" -eq 1 ]; then
    perf stat -x, -e task-clock -o "$tmp/stat" "${args[@]}" > /dev/null 2> "$tmp/err" || rc=$?
  else
    /usr/bin/time -f %e -o "$tmp/stat" "${args[@]}" > /dev/null 2> "$tmp/err" || rc=$?
  fi
  [ "$2" = - ] && [ "$rc" -eq 1 ] && rc=0
  if [ "$rc" -ne 0 ]; then
    echo "pairs: '${args[*]}' exited with status $rc" >&2
    tail -n 20 "$tmp/err" >&2
    exit "$rc"
  fi
  if [ "$use_perf" -eq 1 ]; then
    awk -F, '$3 == "task-clock" { printf "%.6f\n", $1 / 1000 }' "$tmp/stat"
  else
    tail -n 1 "$tmp/stat"
  fi
}

median() {
  sort -g "$1" | awk '{ v[NR] = $1 }
    END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
          printf "%.4f", m }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", b / a }'; }

echo "file: $(basename "$file"), $rounds rounds per level, timed by" \
     "$([ "$use_perf" -eq 1 ] && echo "perf task-clock" || echo "GNU time elapsed")"
for ((j = 0; j < count; j++)); do
  echo "bin $j: ${bins[$j]}$([ "$j" -eq 0 ] && echo " (reference)")"
done
printf '%-6s %4s %10s %10s %12s %10s\n' level bin median_s x_median x_round_med x_min
for l in $levels; do
  for ((j = 0; j < count; j++)); do : > "$tmp/t.$j"; done
  for ((r = 0; r < rounds; r++)); do
    for ((k = 0; k < count; k++)); do
      j=$(( (r + k) % count ))
      time_one "${bins[$j]}" "$l" >> "$tmp/t.$j"
    done
  done
  m0=$(median "$tmp/t.0")
  lo0=$(sort -g "$tmp/t.0" | head -n 1)
  for ((j = 0; j < count; j++)); do
    paste "$tmp/t.0" "$tmp/t.$j" | awk '{ printf "%.6f\n", $2 / $1 }' > "$tmp/r.$j"
    mj=$(median "$tmp/t.$j")
    printf '%-6s %4s %10s %10s %12s %10s\n' "$l" "$j" "$mj" "$(ratio "$m0" "$mj")" \
      "$(median "$tmp/r.$j")" "$(ratio "$lo0" "$(sort -g "$tmp/t.$j" | head -n 1)")"
  done
done
