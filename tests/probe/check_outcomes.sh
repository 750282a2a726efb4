#!/usr/bin/env bash
# Damaged streams: pssift-probe must end every table of every stream under the given folders
# in one of its two outcomes, within a time limit: exit status 0 with nothing on standard
# error, or exit status 1 with one "pssift-probe: " line; and the table must begin with its
# header line. A crash, a hang or a sanitizer report fails.
# Usage: check_outcomes.sh PROBE DIR...
set -u
probe=$1; shift
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
runs=0 failed=0
while IFS= read -r -d '' f; do
  for show in packets packs units navs; do
    timeout 60 "$probe" "$f" --show "$show" > "$out" 2> "$err"; status=$?
    runs=$((runs + 1))
    lines=$(wc -l < "$err")
    ok=1
    case $status in
      0) [ "$lines" = 0 ] || ok=0 ;;
      1) [ "$lines" = 1 ] && grep -q '^pssift-probe: ' "$err" || ok=0 ;;
      *) ok=0 ;;
    esac
    if [ "$status" -le 1 ] && [ -s "$out" ]; then
      head -c 4 "$out" | grep -Eq '^(pack|unit|nav)' || ok=0
    fi
    if [ "$ok" = 0 ]; then
      failed=$((failed + 1))
      echo "BAD OUTCOME: $f --show $show: exit $status"
      head -n 3 "$err"
    fi
  done
done < <(find "$@" -type f -print0 | sort -z)
echo "checked $runs tables, $failed with no defined outcome"
[ "$runs" -gt 0 ] && [ "$failed" = 0 ]
