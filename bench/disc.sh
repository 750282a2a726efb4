#!/usr/bin/env bash
# Time pssift-check on a whole disc: the disc against its VOB files checked one by one, the
# image against the folder, and the disc's peak memory.
#
# Usage: bench/disc.sh [-n ROUNDS] DISC_FOLDER IMAGE
#   DISC_FOLDER  a disc folder (holding VIDEO_TS, or VIDEO_TS itself); IMAGE the same disc as
#                an image. bench/make-stream.sh --disc makes both (bench/data/disc and
#                bench/data/disc.iso: a menu and a title of 1.04 GiB in two VOB files).
#   -n ROUNDS    rounds (default 3); the figures are the medians over the rounds
# Environment: PSSIFT_CHECK, the binary (default build-bench/pssift-check when there, else
#   build/pssift-check).
#
# A round runs, the report going to /dev/null:
#   1. pssift-check DISC_FOLDER;
#   2. pssift-check FILE for every VOB file of the folder, one after the other (their times
#      summed: what checking the streams without the disc costs);
#   3. pssift-check IMAGE.
# Each run is timed as elapsed seconds, under GNU time (/usr/bin/time, package "time") for its
# peak resident memory. The files are read once beforehand to warm the page cache. Exit status
# 1 (a rule broken) counts as a good run.
#
# Output: per round the three times and the folder's peak memory; then the medians and
#   disc/files   median time of the folder over the median sum of the VOB files (target <= 1.05)
#   image/folder median time of the image over that of the folder (target within 5 %)
#   peak memory  median peak resident set of pssift-check DISC_FOLDER (target <= 32 MiB)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
rounds=3
usage="usage: bench/disc.sh [-n ROUNDS] DISC_FOLDER IMAGE"
while getopts "n:" opt; do
  case $opt in
    n) rounds=$OPTARG ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -eq 2 ] || { echo "$usage" >&2; exit 2; }
folder=${1%/}
image=$2
[ -x /usr/bin/time ] || { echo "GNU time not found at /usr/bin/time (apt-get install -y time)" >&2; exit 2; }
bin=${PSSIFT_CHECK:-}
if [ -z "$bin" ]; then
  bin=$root/build-bench/pssift-check
  [ -x "$bin" ] || bin=$root/build/pssift-check
fi
[ -x "$bin" ] || { echo "bench/disc.sh: $bin not found (build the target pssift-check)" >&2; exit 2; }
[ -f "$image" ] || { echo "bench/disc.sh: $image is not a file" >&2; exit 2; }
vts=$folder
[ -d "$folder/VIDEO_TS" ] && vts=$folder/VIDEO_TS
mapfile -t vobs < <(find "$vts" -maxdepth 1 -type f -iname '*.vob' | LC_ALL=C sort)
[ ${#vobs[@]} -gt 0 ] || { echo "bench/disc.sh: no VOB file in $vts" >&2; exit 2; }

tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT
# run ARGS...: runs pssift-check once; prints "seconds peak_KiB".
run() {
  local t0 t1 status
  t0=$(date +%s.%N)
  set +e
  /usr/bin/time -f '%M' -o "$tmp" "$bin" "$@" > /dev/null 2>&1
  status=$?
  set -e
  t1=$(date +%s.%N)
  if [ "$status" -gt 1 ]; then
    echo "bench/disc.sh: $bin $* exited with $status" >&2
    exit 1
  fi
  echo "$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }') $(tail -n 1 "$tmp")"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

cat "${vobs[@]}" "$image" > /dev/null
echo "binary: $bin"
echo "disc:   $folder (${#vobs[@]} VOB files, $(cat "${vobs[@]}" | wc -c) bytes); image: $image"
printf '%-6s %10s %10s %10s %12s\n' round folder_s files_s image_s folder_MiB
folder_t=() files_t=() image_t=() peak=()
for ((r = 1; r <= rounds; r++)); do
  read -r ft fk < <(run "$folder")
  sum=0
  for v in "${vobs[@]}"; do
    read -r vt _ < <(run "$v")
    sum=$(awk -v s="$sum" -v t="$vt" 'BEGIN { printf "%.3f", s + t }')
  done
  read -r it _ < <(run "$image")
  folder_t+=("$ft") files_t+=("$sum") image_t+=("$it") peak+=("$fk")
  printf '%-6s %10s %10s %10s %12.1f\n' "$r" "$ft" "$sum" "$it" "$(awk -v k="$fk" 'BEGIN { print k / 1024 }')"
done
mf=$(printf '%s\n' "${folder_t[@]}" | median)
ms=$(printf '%s\n' "${files_t[@]}" | median)
mi=$(printf '%s\n' "${image_t[@]}" | median)
mp=$(printf '%s\n' "${peak[@]}" | median)
printf '%-6s %10.3f %10.3f %10.3f %12.1f\n' median "$mf" "$ms" "$mi" "$(awk -v k="$mp" 'BEGIN { print k / 1024 }')"
awk -v f="$mf" -v s="$ms" -v i="$mi" -v p="$mp" 'BEGIN {
  printf "disc/files    %.3f  (target <= 1.05)\n", f / s
  printf "image/folder  %.3f  (target within 5 %%)\n", i / f
  printf "peak memory   %.1f MiB  (target <= 32 MiB)\n", p / 1024
}'
