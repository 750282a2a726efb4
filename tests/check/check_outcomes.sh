#!/usr/bin/env bash
# Damaged streams: pssift-check must end on every stream under the given folders in one of its
# outcomes, within a time limit: exit status 0 or 1 with a summary whose last line is PASS or
# "FAIL: ..." (and, for 1 with a fatal message, that message as the one line on standard error,
# otherwise nothing there), exit status 1 with no output at all but psSIFT's one line for a file
# without a pack start code, or exit status 2 only for a file it cannot read, with one line on
# standard error and nothing on standard output. A crash, a hang or a sanitizer report fails.
# Usage: check_outcomes.sh CHECK DIR...
set -u
check=$1; shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
runs=0 failed=0
while IFS= read -r -d '' f; do
  timeout 60 "$check" "$f" --csv "$work/v.csv" --units "$work/u.csv" > "$work/out" 2> "$work/err"
  status=$?
  runs=$((runs + 1))
  lines=$(wc -l < "$work/err")
  last=$(tail -n 1 "$work/out")
  ok=1
  case $status in
    0) [ "$lines" = 0 ] && [ "$last" = PASS ] || ok=0 ;;
    1) if grep -q '^pssift-check: No pack start code' "$work/err"; then
         [ "$lines" = 1 ] && [ ! -s "$work/out" ] && [ ! -e "$work/v.csv" ] || ok=0
       else
         case $last in "FAIL: "*) ;; *) ok=0 ;; esac
         if grep -q '^fatal ' "$work/out"; then
           [ "$lines" = 1 ] && grep -q '^pssift-check: ' "$work/err" || ok=0
         else
           [ "$lines" = 0 ] || ok=0
         fi
         [ "$(head -n 1 "$work/v.csv")" = "rule,stream,pack,offset,time,amount" ] || ok=0
       fi ;;
    2) [ "$lines" = 1 ] && [ ! -s "$work/out" ] && [ ! -e "$work/v.csv" ] &&
         grep -q '^pssift-check: Unable to' "$work/err" || ok=0 ;;
    *) ok=0 ;;
  esac
  if [ "$ok" = 0 ]; then
    failed=$((failed + 1))
    echo "BAD OUTCOME: $f: exit $status"
    head -n 3 "$work/err"
  fi
  rm -f "$work/v.csv" "$work/u.csv"
done < <(find "$@" -type f -print0 | sort -z)
echo "checked $runs streams, $failed with no defined outcome"
[ "$runs" -gt 0 ] && [ "$failed" = 0 ]
