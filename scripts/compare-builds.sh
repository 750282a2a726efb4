#!/usr/bin/env bash
# Runs two builds' programs over every stream under the given folders and requires the same
# outputs byte for byte: psSIFT's reports at levels 1 to 4, pssift-probe's four tables,
# pssift-check's summary and both CSV files, their messages and exit statuses, and every table
# of the module read as arrays (where both builds have it). Prints each difference.
#
# Usage: scripts/compare-builds.sh OLD_BUILD NEW_BUILD [DIR...]
#   OLD_BUILD, NEW_BUILD: build folders (psSIFT, pssift-probe, pssift-check, python/)
#   DIR: the folders searched for streams (default: tests and timeline/tests, and the damaged
#        streams the robustness tests make under NEW_BUILD/tests/robustness/mutants)
# PSSIFT_COMPARE_KEEP=DIR keeps each build's outputs under DIR/old and DIR/new.
set -uo pipefail
[ $# -ge 2 ] || { echo "usage: compare-builds.sh OLD_BUILD NEW_BUILD [DIR...]" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
old=$(realpath "$1") new=$(realpath "$2")
shift 2
dirs=("$@")
if [ ${#dirs[@]} -eq 0 ]; then
  dirs=("$root/tests" "$root/timeline/tests")
  [ -d "$new/tests/robustness/mutants" ] && dirs+=("$new/tests/robustness/mutants")
fi
work=${PSSIFT_COMPARE_KEEP:-$(mktemp -d)}
[ -n "${PSSIFT_COMPARE_KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
mkdir -p "$work"

mapfile -d '' streams < <(find "${dirs[@]}" -type f \( -iname '*.mpg' -o -iname '*.vob' \
  -o -iname '*.bin' -o -iname '*.m2p' -o -iname '*.mpeg' \) -print0 | sort -z)

# The module's tables as text: each column's values, one line a row.
read -r -d '' dump_module <<'EOF'
import sys, pssift
path, out = sys.argv[1], sys.argv[2]
with open(out, "w") as f:
    for table in ("packs", "packets", "units", "navs", "violations", "check_units"):
        try:
            t = pssift.read(path, table)
        except Exception as e:  # the error is part of what is compared
            f.write(f"{table}: {type(e).__name__}: {e}\n")
            continue
        f.write(f"{table}: {' '.join(t.keys())}\n")
        cols = [t[k] for k in t.keys()]
        for r in range(len(cols[0]) if cols else 0):
            f.write(",".join(repr(c[r].item() if hasattr(c[r], "item") else c[r]) for c in cols))
            f.write("\n")
    try:
        c = pssift.check(path)
        f.write(f"check: {c.verdict!r} {c.passed!r} {c.fatal!r}\n{c.summary}\n{c.streams!r}\n")
        for k, v in c.violations.items():
            f.write(f"{k}: {list(v)!r}\n")
    except Exception as e:
        f.write(f"check: {type(e).__name__}: {e}\n")
EOF

# dump BUILD OUT: every output of every program on every stream into OUT.
dump() {
  local build=$1 out=$2 i=0 f d
  mkdir -p "$out"
  local module=""
  [ -d "$build/python/pssift" ] && /usr/bin/python3 -c 'import numpy' 2> /dev/null && module=$build/python
  for f in "${streams[@]}"; do
    d=$out/$i
    i=$((i + 1))
    mkdir -p "$d"
    for level in 1 2 3 4; do
      "$build/psSIFT" "$f" "$level" > "$d/L$level" 2>&1
      echo "status $?" >> "$d/L$level"
    done
    for table in packs packets units navs; do
      "$build/pssift-probe" "$f" --show "$table" > "$d/$table" 2> "$d/$table.err"
      echo "status $?" >> "$d/$table.err"
    done
    "$build/pssift-check" "$f" --csv "$d/violations.csv" --units "$d/units.csv" > "$d/check" 2>&1
    echo "status $?" >> "$d/check"
    if [ -n "$module" ]; then
      PYTHONPATH=$module /usr/bin/python3 -c "$dump_module" "$f" "$d/module" 2>&1 |
        head -n 20 >> "$d/module.err"
    fi
  done
}

dump "$old" "$work/old" &
dump "$new" "$work/new"
wait
differ=0
for ((i = 0; i < ${#streams[@]}; i++)); do
  if ! diff -r -q "$work/old/$i" "$work/new/$i" > /dev/null 2>&1; then
    differ=$((differ + 1))
    echo "DIFFERS: ${streams[$i]}"
    diff -r "$work/old/$i" "$work/new/$i" | head -n 12
  fi
done
echo "compared ${#streams[@]} streams, $differ differ (outputs in $work/old and $work/new by stream index)"
[ "$differ" = 0 ]
