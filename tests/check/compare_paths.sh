#!/usr/bin/env bash
# Runs pssift-check and pssift-check-plain (every fast path of the decoders off) on every stream
# file under the given folders, with both CSV files, and requires the same summary, error text,
# exit status and files.
# Usage: compare_paths.sh CHECK CHECK_PLAIN DIR...
set -u
fast=$1 plain=$2; shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
runs=0 failed=0
while IFS= read -r -d '' f; do
  "$fast" "$f" --csv "$work/a.v.csv" --units "$work/a.u.csv" > "$work/a.txt" 2>&1; sa=$?
  "$plain" "$f" --csv "$work/b.v.csv" --units "$work/b.u.csv" > "$work/b.txt" 2>&1; sb=$?
  runs=$((runs + 1))
  same=1
  [ "$sa" = "$sb" ] && cmp -s "$work/a.txt" "$work/b.txt" || same=0
  for kind in v u; do
    if [ -e "$work/a.$kind.csv" ] || [ -e "$work/b.$kind.csv" ]; then
      cmp -s "$work/a.$kind.csv" "$work/b.$kind.csv" || same=0
    fi
  done
  if [ "$same" = 0 ]; then
    failed=$((failed + 1))
    echo "DIFFERS: $f (exit $sa vs $sb)"
    diff "$work/a.txt" "$work/b.txt" | head -n 6
  fi
  rm -f "$work"/*.csv
done < <(find "$@" -type f \( -iname '*.mpg' -o -iname '*.vob' -o -iname '*.bin' -o -iname '*.m2p' \) -print0 | sort -z)
echo "compared $runs runs, $failed differ"
[ "$runs" -gt 0 ] && [ "$failed" = 0 ]
