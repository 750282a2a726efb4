#!/usr/bin/env bash
# Time pssift-timeline, the picture of a stream's timing, and the module pssift it reads
# through, against the programs that do the same reading, and their peak memory.
#
# Usage: bench/timeline.sh [RUNS] [FILE...]
#   RUNS  timed runs per file (default 3)
#   FILE  streams to draw (default bench/data/dvd-1g.vob and bench/data/dvd-4g.vob, made by
#         bench/make-stream.sh when missing: the 4 GiB one needs 4 GiB of disk)
#
# Environment:
#   PSSIFT_BIN  psSIFT binary of a build with pssift-check, pssift-probe and the module
#               (BUILD/python/pssift) beside it; when unset, build-bench/ is built (Release,
#               tests off) and used
#
# Per file, with a warm page cache, medians over the runs of the wall time of:
#   check     pssift-check FILE --units /dev/null (the check with its units written)
#   small     pssift-timeline on a small bundled stream: its start-up and its drawing
#   whole     pssift-timeline FILE (the whole picture, a PNG; the summary to /dev/null)
#   start, middle, end   pssift-timeline FILE --window of 10 s at the start, in the middle and
#             at the end of the drawn time axis (clock segments laid end to end)
#   probe     pssift-probe FILE --show units > /dev/null
#   read      python3 -c 'pssift.read(FILE, "units")', the whole process (the interpreter's
#             start-up and the import of numpy included, about 0.15 s)
#   call      the call pssift.read(FILE, "units") alone, timed inside that process
# and the ratios the targets are stated in: (whole - small) / check and the same for each
# window (at most 1.2), call / probe (at most 1.3; read / probe beside it). Peak memory: of pssift-timeline, all its
# processes together (sampled every 20 ms; at most 200 MB), and of a loop over
# pssift.batches(FILE, ("packs", "packets"), check=True), the reading pssift-timeline does
# (GNU time; at most 64 MB).
# On a virtual machine the host may take processor time from it (steal): the share of the
# machine's time so taken during each file's runs is printed after its line, since a wall time
# then measures the host as much as the program.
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
python=/usr/bin/python3

if [ -n "${PSSIFT_BIN:-}" ]; then
  bin=$(realpath "$PSSIFT_BIN")
else
  cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release -DPSSIFT_TESTS=OFF >/dev/null
  cmake --build "$root/build-bench" -j2 --target psSIFT pssift-check pssift-probe \
    pssift_python pssift_python_files >/dev/null
  bin=$root/build-bench/psSIFT
fi
bin_dir=$(dirname "$bin")
if [ ! -f "$bin_dir/python/pssift/__init__.py" ]; then
  echo "timeline: the module pssift is not built in $bin_dir/python" >&2
  exit 2
fi
small=$root/timeline/tests/data/dvd_late_small_buffer.vob

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

median() {
  sort -n "$1" | awk '{ v[NR] = $1 }
    END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
          printf "%.2f", m }'
}

# timed TIMES COMMAND...: one run of COMMAND (status 0 or 1), its wall time added to TIMES.
timed() {
  local times=$1 rc=0
  shift
  /usr/bin/time -f '%e %M' -o "$tmp/rss" "$@" > /dev/null || rc=$?
  # Status 1 is a stream that fails the check: a good run too.
  if [ "$rc" -gt 1 ]; then
    echo "timeline: $* exited with status $rc" >&2
    exit "$rc"
  fi
  tail -n 1 "$tmp/rss" | awk '{ print $1 }' >> "$times"
}

# peak MIB-FILE COMMAND...: runs COMMAND, adding the peak of the resident memory of it and its
# descendants together (sampled every 20 ms) to MIB-FILE.
peak() {
  local out=$1
  shift
  "$@" > /dev/null 2>&1 &
  local pid=$! top=0
  while kill -0 "$pid" 2> /dev/null; do
    local pids=$pid next=$pid kids
    while [ -n "$next" ]; do
      kids=$(for p in $next; do cat "/proc/$p/task/"*/children 2> /dev/null || true; done |
             xargs)
      pids="$pids $kids"
      next=$kids
    done
    local now
    # (a process may end between the listing and the reading: its line is missing)
    now=$(for p in $pids; do
            awk '/^VmRSS:/ { print $2 }' "/proc/$p/status" 2> /dev/null || true
          done | awk '{ s += $1 } END { print s + 0 }')
    [ "$now" -gt "$top" ] && top=$now
    sleep 0.02
  done
  wait "$pid" || true
  awk -v k="$top" 'BEGIN { printf "%.1f\n", k / 1024 }' >> "$out"
}

timeline=(env "PSSIFT_BIN_DIR=$bin_dir" "$python" "$root/timeline/pssift-timeline")

# The machine's processor time so far, in ticks: all of it, and what the host took (steal).
cpu_ticks() {
  awk '/^cpu / { t = 0; for (i = 2; i <= NF; i++) t += $i; print t, $9; exit }' /proc/stat
}

ratio() {
  awk -v a="$1" -v b="$2" -v c="$3" 'BEGIN { printf "%.2f", (a - b) / c }'
}

printf '%-14s %6s %6s %6s %6s %6s %6s %6s %6s %6s | %6s %6s %6s %6s %6s %6s | %8s %8s\n' \
  file check small whole start middle end probe read call whole/ start/ middle/ end/ \
  read/ call/ timeline batches
printf '%-14s %6s %6s %6s %6s %6s %6s %6s %6s %6s | %6s %6s %6s %6s %6s %6s | %8s %8s\n' \
  '' s s s s s s s s s check check check check probe probe MiB MiB
for file in "${files[@]}"; do
  [ -f "$file" ] || { echo "timeline: $file not found" >&2; exit 2; }
  cat "$file" > /dev/null
  for name in check small whole w0 w1 w2 probe read call tm bm; do : > "$tmp/$name.t"; done
  # The drawn time axis ends at the last pack: after a clock restart (an SCR below the one
  # before) the next segment goes on from where the previous one ended.
  # It reads in seconds of the first segment's clock.
  read -r first end < <("$bin_dir/pssift-probe" "$file" --show packs --columns scr | awk -F, '
    NR > 2 { s = $1 / 27e6; if (s < prev) shift = x - s }
    NR > 1 { prev = $1 / 27e6; x = prev + shift; if (NR == 2) first = x }
    END { printf "%d %d\n", first, x }')
  middle=$(((first + end) / 2))
  windows=("$first-$((first + 10))" "$((middle - 5))-$((middle + 5))" "$((end - 10))-$end")
  read -r total0 steal0 < <(cpu_ticks)
  for ((r = 1; r <= runs; r++)); do
    timed "$tmp/check.t" "$bin_dir/pssift-check" "$file" --units /dev/null
    timed "$tmp/small.t" "${timeline[@]}" "$small" -o "$tmp/s.png"
    timed "$tmp/whole.t" "${timeline[@]}" "$file" -o "$tmp/t.png"
    for w in 0 1 2; do
      timed "$tmp/w$w.t" "${timeline[@]}" "$file" -o "$tmp/w.png" --window "${windows[$w]}"
    done
    timed "$tmp/probe.t" "$bin_dir/pssift-probe" "$file" --show units
    timed "$tmp/read.t" env PYTHONPATH="$bin_dir/python" "$python" -c '
import sys, time, pssift
start = time.perf_counter()
pssift.read(sys.argv[1], "units")
with open(sys.argv[2], "a") as out:
    out.write("%.3f\n" % (time.perf_counter() - start))' "$file" "$tmp/call.t"
  done
  peak "$tmp/tm.t" "${timeline[@]}" "$file" -o "$tmp/t.png"
  /usr/bin/time -f '%M' -o "$tmp/rss" env PYTHONPATH="$bin_dir/python" "$python" -c '
import sys, pssift
for _ in pssift.batches(sys.argv[1], ("packs", "packets"), check=True):
    pass' "$file"
  tail -n 1 "$tmp/rss" | awk '{ printf "%.1f\n", $1 / 1024 }' >> "$tmp/bm.t"
  read -r total1 steal1 < <(cpu_ticks)
  c=$(median "$tmp/check.t")
  s=$(median "$tmp/small.t")
  printf '%-14s %6s %6s %6s %6s %6s %6s %6s %6s %6s | %6s %6s %6s %6s %6s %6s | %8s %8s\n' \
    "$(basename "$file")" "$c" "$s" "$(median "$tmp/whole.t")" "$(median "$tmp/w0.t")" \
    "$(median "$tmp/w1.t")" "$(median "$tmp/w2.t")" "$(median "$tmp/probe.t")" \
    "$(median "$tmp/read.t")" "$(median "$tmp/call.t")" \
    "$(ratio "$(median "$tmp/whole.t")" "$s" "$c")" \
    "$(ratio "$(median "$tmp/w0.t")" "$s" "$c")" "$(ratio "$(median "$tmp/w1.t")" "$s" "$c")" \
    "$(ratio "$(median "$tmp/w2.t")" "$s" "$c")" \
    "$(ratio "$(median "$tmp/read.t")" 0 "$(median "$tmp/probe.t")")" \
    "$(ratio "$(median "$tmp/call.t")" 0 "$(median "$tmp/probe.t")")" \
    "$(cat "$tmp/tm.t")" "$(cat "$tmp/bm.t")"
  awk -v t="$((total1 - total0))" -v s="$((steal1 - steal0))" 'BEGIN {
    printf "%-14s processor time taken by the host (steal): %.1f %%\n", "", t ? 100 * s / t : 0 }'
done
