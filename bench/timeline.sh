#!/usr/bin/env bash
# Time pssift-timeline, the picture of a stream's timing, and its peak memory.
#
# Usage: bench/timeline.sh [RUNS] [FILE...]
#   RUNS  timed runs per file (default 3)
#   FILE  streams to draw (default bench/data/dvd-1g.vob and bench/data/dvd-4g.vob, made by
#         bench/make-stream.sh when missing: the 4 GiB one needs 4 GiB of disk)
#
# Environment:
#   PSSIFT_BIN  psSIFT binary to use, with pssift-check and pssift-probe beside it; when unset,
#               build-bench/ is built (Release, tests off) and used
#
# Each run draws the whole stream (pssift-check and pssift-probe run by pssift-timeline, the
# picture written as PNG, the summary to /dev/null), then a 10 s --window at the start, in the
# middle and at the end of the drawn time axis (clock segments laid end to end, as the picture
# draws them), with a warm page cache. Output: per file, the median wall time of psSIFT FILE 1
# alone (report to /dev/null), of pssift-check alone, of the whole picture, of the slowest of
# the three windows (by median) and which it was, and the largest peak RSS over the runs of
# pssift-timeline and the processes it waited for (GNU time: the largest single process, here
# the drawing one).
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
  cmake --build "$root/build-bench" -j2 --target psSIFT pssift-check pssift-probe >/dev/null
  bin=$root/build-bench/psSIFT
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

median() {
  sort -n "$1" | awk '{ v[NR] = $1 }
    END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
          printf "%.2f", m }'
}

bin_dir=$(dirname "$bin")
# timeline TIMES ARGS...: one run of pssift-timeline ARGS, its wall time added to file TIMES.
timeline() {
  local times=$1 rc=0
  shift
  PSSIFT_BIN_DIR=$bin_dir /usr/bin/time -f '%e %M' -o "$tmp/rss" \
    "$root/timeline/pssift-timeline" "$@" > "$tmp/summary" || rc=$?
  # Status 1 is a stream that fails the check: a good run too.
  if [ "$rc" -gt 1 ]; then
    echo "timeline: pssift-timeline $* exited with status $rc" >&2
    exit "$rc"
  fi
  tail -n 1 "$tmp/rss" | awk '{ print $1 }' >> "$times"
  tail -n 1 "$tmp/rss" | awk '{ printf "%.1f\n", $2 / 1024 }' >> "$tmp/t.m"
}

printf '%-14s %12s %10s %10s %12s %10s %8s %14s\n' file bytes psSIFT_s check_s timeline_s \
  window_s where timeline_MiB
for file in "${files[@]}"; do
  [ -f "$file" ] || { echo "timeline: $file not found" >&2; exit 2; }
  cat "$file" > /dev/null
  : > "$tmp/p.t"; : > "$tmp/c.t"; : > "$tmp/t.m"; : > "$tmp/whole.t"
  # The drawn time axis ends at the last pack: after a clock restart (an SCR below the one
  # before) the next segment goes on from where the previous one ended.
  # It reads in seconds of the first segment's clock.
  read -r first end < <("$bin_dir/pssift-probe" "$file" --show packs --columns scr | awk -F, '
    NR > 2 { s = $1 / 27e6; if (s < prev) shift = x - s }
    NR > 1 { prev = $1 / 27e6; x = prev + shift; if (NR == 2) first = x }
    END { printf "%d %d\n", first, x }')
  middle=$(((first + end) / 2))
  windows=("$first-$((first + 10))" "$((middle - 5))-$((middle + 5))" "$((end - 10))-$end")
  names=(start middle end)
  for w in 0 1 2; do : > "$tmp/window$w.t"; done
  for ((r = 1; r <= runs; r++)); do
    /usr/bin/time -f %e -o "$tmp/rss" "$bin" "$file" 1 > /dev/null
    tail -n 1 "$tmp/rss" >> "$tmp/p.t"
    /usr/bin/time -f %e -o "$tmp/rss" "$bin_dir/pssift-check" "$file" > /dev/null || true
    tail -n 1 "$tmp/rss" >> "$tmp/c.t"
    timeline "$tmp/whole.t" "$file" -o "$tmp/t.png"
    for w in 0 1 2; do
      timeline "$tmp/window$w.t" "$file" -o "$tmp/w.png" --window "${windows[$w]}"
    done
  done
  slowest=0
  for w in 1 2; do
    if awk -v a="$(median "$tmp/window$w.t")" -v b="$(median "$tmp/window$slowest.t")" \
        'BEGIN { exit !(a > b) }'; then
      slowest=$w
    fi
  done
  printf '%-14s %12s %10s %10s %12s %10s %8s %14s\n' "$(basename "$file")" \
    "$(stat -L -c %s "$file")" "$(median "$tmp/p.t")" "$(median "$tmp/c.t")" \
    "$(median "$tmp/whole.t")" "$(median "$tmp/window$slowest.t")" "${names[$slowest]}" \
    "$(sort -n "$tmp/t.m" | tail -n 1)"
done
