#!/usr/bin/env bash
# Runs pssift-probe and pssift-probe-plain (every fast path of the decoders off) on every
# stream file under the given folders, each table in CSV, and requires identical output, error
# text and exit status.
# Usage: compare_paths.sh PROBE PROBE_PLAIN DIR...
set -u
fast=$1 plain=$2; shift 2
a=$(mktemp) b=$(mktemp)
trap 'rm -f "$a" "$b"' EXIT
runs=0 failed=0
while IFS= read -r -d '' f; do
  for show in packets packs units navs; do
    "$fast" "$f" --show "$show" > "$a" 2>&1; sa=$?
    "$plain" "$f" --show "$show" > "$b" 2>&1; sb=$?
    runs=$((runs + 1))
    if [ "$sa" != "$sb" ] || ! cmp -s "$a" "$b"; then
      failed=$((failed + 1))
      echo "DIFFERS: $f --show $show (exit $sa vs $sb)"
      diff "$a" "$b" | head -n 6
    fi
  done
done < <(find "$@" -type f \( -iname '*.mpg' -o -iname '*.vob' -o -iname '*.bin' -o -iname '*.m2p' \) -print0 | sort -z)
echo "compared $runs tables, $failed differ"
[ "$runs" -gt 0 ] && [ "$failed" = 0 ]
