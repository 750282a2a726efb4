#!/usr/bin/env bash
# Time pssift-timeline, the picture of a stream's clocks and timestamps, and its peak memory.
#
# Usage: bench/timeline.sh [RUNS] [FILE...]
#   RUNS  timed runs per file (default 3)
#   FILE  streams to draw (default bench/data/dvd-1g.vob and bench/data/dvd-4g.vob, made by
#         bench/make-stream.sh when missing: the 4 GiB one needs 4 GiB of disk)
#
# Environment:
#   PSSIFT_BIN  psSIFT binary to use; when unset, build-bench/psSIFT is built (Release, tests
#               off) and used
#
# Each run draws the whole stream (psSIFT FILE 1 read through a pipe, the picture written as
# PNG, the summary to /dev/null) with a warm page cache. Output: per file, the median wall
# time of psSIFT FILE 1 alone (report to /dev/null) and of pssift-timeline, and the largest
# peak RSS of pssift-timeline (its Python process, from GNU time) over the runs.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
runs=${1:-3}
shift || true
files=("$@")
if [ ${#files[@]} -eq 0 ]; then
  files=("$here/data/dvd-1g.vob" "$here/data/dvd-4g.vob")
  [ -e "${files[0]}" ] || "$here/make-stream.sh" 1024 "${files[0]}"
  [ -e "${files[1]}" ] || "$here/make-stream.sh" 4096 "${files[1]}"
fi
case $runs in
  ''|*[!0-9]*|0) echo "timeline: RUNS must be a positive whole number: $runs" >&2; exit 2 ;;
esac
if [ ! -x /usr/bin/time ]; then
  echo "timeline: GNU time not found at /usr/bin/time (apt-get install -y time)" >&2
  exit 2
fi

if [ -n "${PSSIFT_BIN:-}" ]; then
  bin=$(realpath "$PSSIFT_BIN")
else
  cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release -DPSSIFT_TESTS=OFF >/dev/null
  cmake --build "$root/build-bench" -j2 --target psSIFT >/dev/null
  bin=$root/build-bench/psSIFT
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

median() {
  sort -n "$1" | awk '{ v[NR] = $1 }
    END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
          printf "%.2f", m }'
}

printf '%-14s %12s %10s %12s %14s %8s\n' file bytes psSIFT_s timeline_s timeline_MiB packs
for file in "${files[@]}"; do
  [ -f "$file" ] || { echo "timeline: $file not found" >&2; exit 2; }
  cat "$file" > /dev/null
  : > "$tmp/p.t"; : > "$tmp/t.t"; : > "$tmp/t.m"
  for ((r = 1; r <= runs; r++)); do
    /usr/bin/time -f %e -o "$tmp/rss" "$bin" "$file" 1 > /dev/null
    tail -n 1 "$tmp/rss" >> "$tmp/p.t"
    rc=0
    PSSIFT=$bin /usr/bin/time -f '%e %M' -o "$tmp/rss" \
      "$root/timeline/pssift_timeline.py" "$file" -o "$tmp/t.png" > "$tmp/summary" || rc=$?
    if [ "$rc" -ne 0 ]; then
      echo "timeline: pssift-timeline $file exited with status $rc" >&2
      exit "$rc"
    fi
    tail -n 1 "$tmp/rss" | awk '{ print $1 }' >> "$tmp/t.t"
    tail -n 1 "$tmp/rss" | awk '{ printf "%.1f\n", $2 / 1024 }' >> "$tmp/t.m"
  done
  printf '%-14s %12s %10s %12s %14s %8s\n' "$(basename "$file")" "$(stat -L -c %s "$file")" \
    "$(median "$tmp/p.t")" "$(median "$tmp/t.t")" "$(sort -n "$tmp/t.m" | tail -n 1)" \
    "$(sed -n 's/^Packs: //p' "$tmp/summary")"
done
