#!/usr/bin/env bash
# Writes the report excerpts of README.md from the bundled samples, so that they cannot drift
# from what psSIFT prints. Each excerpt is a block
#   <!-- excerpt: SAMPLE LEVEL FIRST LAST -->  ... fenced lines FIRST to LAST of the report ...  <!-- /excerpt -->
# where SAMPLE lies in tests/data/samples and psSIFT runs in that folder; and the table excerpts
#   <!-- probe: SAMPLE SHOW FORMAT FIRST LAST -->  ... lines FIRST to LAST of that table ...
# of pssift-probe, and the summary excerpts
#   <!-- check: SAMPLE [--max N] FIRST LAST -->  ... lines FIRST to LAST of its summary ...
# of pssift-check (whatever its exit status), each the one beside PSSIFT in its build folder.
# SAMPLE may be several files joined by commas (A,B: a stream given as several files), all in
# one folder.
# Usage: readme-excerpts.sh PSSIFT [--check]   (--check: exit 1 when README.md is not current)
set -euo pipefail
bin=$(realpath "${1:?usage: readme-excerpts.sh PSSIFT [--check]}")
mode=${2:-write}
root=$(cd "$(dirname "$0")/.." && pwd)
readme=$root/README.md
samples=$root/tests/data/samples
fresh=$(mktemp)
trap 'rm -f "$fresh"' EXIT

skipping=0
while IFS= read -r line || [ -n "$line" ]; do
  if [ $skipping = 1 ]; then
    if [ "$line" = "<!-- /excerpt -->" ]; then
      printf '%s\n' "$line" >> "$fresh"
      skipping=0
    fi
    continue
  fi
  printf '%s\n' "$line" >> "$fresh"
  if [[ $line =~ ^\<!--\ excerpt:\ ([^ ]+)\ ([1-4])\ ([0-9]+)\ ([0-9]+)\ --\>$ ]]; then
    sample=${BASH_REMATCH[1]} level=${BASH_REMATCH[2]} first=${BASH_REMATCH[3]} last=${BASH_REMATCH[4]}
    {
      echo '```'
      (cd "$samples" && "$bin" "$sample" "$level") | sed -n "${first},${last}p"
      echo '```'
    } >> "$fresh"
    skipping=1
  elif [[ $line =~ ^\<!--\ probe:\ ([^ ]+)\ ([a-z]+)\ ([a-z]+)\ ([0-9]+)\ ([0-9]+)\ --\>$ ]]; then
    sample=${BASH_REMATCH[1]} show=${BASH_REMATCH[2]} format=${BASH_REMATCH[3]}
    first=${BASH_REMATCH[4]} last=${BASH_REMATCH[5]}
    {
      echo '```'
      (cd "$samples" && "$(dirname "$bin")/pssift-probe" "$sample" --show "$show" --format "$format") |
        sed -n "${first},${last}p"
      echo '```'
    } >> "$fresh"
    skipping=1
  elif [[ $line =~ ^\<!--\ check:\ ([^ ]+)(\ --max\ ([0-9]+))?\ ([0-9]+)\ ([0-9]+)\ --\>$ ]]; then
    sample=${BASH_REMATCH[1]} max=${BASH_REMATCH[3]:-20}
    first=${BASH_REMATCH[4]} last=${BASH_REMATCH[5]}
    status=0
    # Run in the sample's own folder, so that the summary names the files alone.
    IFS=, read -r -a files <<< "$sample"
    names=()
    for f in "${files[@]}"; do names+=("$(basename "$f")"); done
    summary=$(cd "$samples/$(dirname "${files[0]}")" &&
              "$(dirname "$bin")/pssift-check" "${names[@]}" --max "$max") || status=$?
    if [ "$status" -gt 1 ]; then  # 0 PASS, 1 FAIL: both are summaries
      echo "readme-excerpts: pssift-check $sample --max $max exited with status $status" >&2
      exit 1
    fi
    {
      echo '```'
      printf '%s\n' "$summary" | sed -n "${first},${last}p"
      echo '```'
    } >> "$fresh"
    skipping=1
  fi
done < "$readme"

if [ "$mode" = --check ]; then
  if ! cmp -s "$fresh" "$readme"; then
    echo "README.md excerpts are not what psSIFT, pssift-probe and pssift-check print now; run scripts/readme-excerpts.sh build/psSIFT"
    diff "$readme" "$fresh" | head -n 20
    exit 1
  fi
  echo "README.md excerpts are current"
else
  cp "$fresh" "$readme"
fi
