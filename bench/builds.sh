#!/usr/bin/env bash
# Times every program of two builds against each other on one stream, in strictly interleaved
# rounds, or one build on a stream against the same stream given as two files.
#
# Usage: bench/builds.sh [-n ROUNDS] [-c COMMANDS] OLD_BUILD NEW_BUILD FILE
#        bench/builds.sh [-n ROUNDS] [-c COMMANDS] -s OFFSET BUILD FILE
#   OLD_BUILD, NEW_BUILD  build folders (psSIFT, pssift-probe, pssift-check, python/)
#   -s OFFSET  the same build on FILE whole and on FILE cut into two files before byte
#              OFFSET (the pieces are made beside FILE, FILE.cut-OFFSET.1.vob and .2.vob, and
#              kept); only the programs that take several files are timed
#   -n ROUNDS  rounds (default 7); each round runs every command once with each side, the
#              order of the sides alternating from round to round
#   -i         count instructions instead (valgrind's callgrind, user space, one run a side:
#              the same count whatever else the machine is doing); no peak memory then
#   -c COMMANDS  the commands timed, in one word (default: all of them): L1 L2 L3 L4 (psSIFT at
#              that level), packets packs units navs (pssift-probe --show), check, check-units
#              (pssift-check --units to a temporary file), read-units (the module's call
#              read(FILE, "units") timed inside the interpreter)
#
# Each run is timed as task-clock (the process's CPU time, from perf stat) where perf counts
# it, else as elapsed seconds, its output going to /dev/null; its peak memory (maximum resident
# set) comes from GNU time (with perf, from a run of its own beside the timed one). The file is read once beforehand to warm the page cache.
# Output: per command, each side's median seconds and peak memory, the ratio of the medians
# (NEW / OLD, or cut / whole), the median of the per-round ratios and the ratio of the fastest.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
rounds=7 commands="L1 L2 L3 L4 packets packs units navs check check-units read-units" split=""
count=0
usage="usage: bench/builds.sh [-n ROUNDS] [-c COMMANDS] OLD_BUILD NEW_BUILD FILE | [-n ROUNDS] [-c COMMANDS] -s OFFSET BUILD FILE"
while getopts "in:c:s:" opt; do
  case $opt in
    i) count=1 ;;
    n) rounds=$OPTARG ;;
    c) commands=$OPTARG ;;
    s) split=$OPTARG ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

if [ -n "$split" ]; then
  [ $# -eq 2 ] || { echo "$usage" >&2; exit 2; }
  a=$(realpath "$1") b=$a file=$(realpath "$2")
  first=$file.cut-$split.1.vob second=$file.cut-$split.2.vob
  if [ ! -s "$first" ] || [ ! -s "$second" ]; then
    head -c "$split" "$file" > "$first"
    tail -c +"$((split + 1))" "$file" > "$second"
  fi
  files_a=("$file") files_b=("$first" "$second")
  commands=$(echo "$commands" | tr ' ' '\n' | grep -v '^L' | tr '\n' ' ')
  names=("whole" "cut")
else
  [ $# -eq 3 ] || { echo "$usage" >&2; exit 2; }
  a=$(realpath "$1") b=$(realpath "$2") file=$(realpath "$3")
  files_a=("$file") files_b=("$file")
  names=("old" "new")
fi

use_perf=0
if command -v perf > /dev/null 2>&1 && perf stat -x, -e task-clock -o "$tmp/p" true > /dev/null 2>&1 &&
   grep -q task-clock "$tmp/p"; then
  use_perf=1
fi
[ -x /usr/bin/time ] || { echo "builds: GNU time (/usr/bin/time) is needed (apt-get install time)" >&2; exit 2; }
cat "${files_a[@]}" "${files_b[@]}" > /dev/null

# The module's call, timed inside the interpreter: prints its seconds.
read -r -d '' read_units <<'EOF' || true
import sys, time, pssift
paths = sys.argv[1:]
start = time.process_time()
pssift.read(paths if len(paths) > 1 else paths[0], "units")
print(time.process_time() - start)
EOF

# run SIDE COMMAND: appends the run's seconds to $tmp/t.SIDE.COMMAND and its peak memory (KiB)
# to $tmp/m.SIDE.COMMAND.
run() {
  local side=$1 command=$2 build files args=() rc=0
  if [ "$side" = 0 ]; then build=$a files=("${files_a[@]}"); else build=$b files=("${files_b[@]}"); fi
  case $command in
    L[1-4]) args=("$build/psSIFT" "${files[0]}" "${command#L}") ;;
    packets|packs|units|navs) args=("$build/pssift-probe" "${files[@]}" --show "$command") ;;
    check) args=("$build/pssift-check" "${files[@]}") ;;
    check-units) args=("$build/pssift-check" "${files[@]}" --units "$tmp/units.csv") ;;
    read-units) args=(env PYTHONPATH="$build/python" /usr/bin/python3 -c "$read_units" "${files[@]}") ;;
    *) echo "builds: unknown command $command" >&2; exit 2 ;;
  esac
  if [ "$count" = 1 ]; then
    # Children traced: read-units runs the interpreter through env.
    valgrind --tool=callgrind --trace-children=yes --callgrind-out-file=/dev/null "${args[@]}" \
      > "$tmp/out" 2> "$tmp/err" || rc=$?
    grep -o 'Collected : [0-9]*' "$tmp/err" | tail -n 1 | grep -o '[0-9]*$' >> "$tmp/t.$side.$command"
    echo 0 > "$tmp/mem"
  elif [ "$use_perf" = 1 ] && [ "$command" != read-units ]; then
    perf stat -x, -e task-clock -o "$tmp/stat" "${args[@]}" > "$tmp/out" 2> "$tmp/err" || rc=$?
    awk -F, '$3 == "task-clock" { printf "%.6f\n", $1 / 1000 }' "$tmp/stat" >> "$tmp/t.$side.$command"
    # The peak memory of the program itself, not of perf around it: a run of its own.
    /usr/bin/time -f %M -o "$tmp/mem" "${args[@]}" > /dev/null 2>&1 || true
  else
    /usr/bin/time -f "%e %M" -o "$tmp/stat" "${args[@]}" > "$tmp/out" 2> "$tmp/err" || rc=$?
    if [ "$command" = read-units ]; then
      tail -n 1 "$tmp/out" >> "$tmp/t.$side.$command"
    else
      awk 'END { print $1 }' "$tmp/stat" >> "$tmp/t.$side.$command"
    fi
    awk 'END { print $2 }' "$tmp/stat" > "$tmp/mem"
  fi
  # pssift-check's status 1 is a stream that breaks a rule: a good run.
  if [ "$rc" -ne 0 ] && ! { [ "$rc" = 1 ] && [ "${command%%-*}" = check ]; }; then
    echo "builds: '${args[*]}' exited with status $rc" >&2
    tail -n 5 "$tmp/err" >&2
    exit 1
  fi
  tail -n 1 "$tmp/mem" >> "$tmp/m.$side.$command"
}

median() {  # FILE [WHOLE]: the median, as a whole number when WHOLE is 1
  sort -g "$1" | awk -v whole="${2:-0}" '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf whole ? "%.0f" : "%.4f", m }'
}

[ "$count" = 1 ] && rounds=1
if [ "$count" = 1 ]; then
  echo "file: $file$([ -n "$split" ] && echo ", cut before byte $split"), instructions" \
       "(callgrind; read-units: the whole interpreter)"
else
  echo "file: $file$([ -n "$split" ] && echo ", cut before byte $split"), $rounds rounds," \
       "timed by $([ "$use_perf" = 1 ] && echo "perf task-clock" || echo "elapsed seconds")" \
       "(read-units: the call's process time)"
fi
echo "${names[0]}: $a"
[ -n "$split" ] || echo "${names[1]}: $b"
unit=s
[ "$count" = 1 ] && unit=Ir
printf '%-12s %10s %10s %9s %9s %9s %10s %10s\n' command "${names[0]}_$unit" "${names[1]}_$unit" ratio \
  round_med fastest "${names[0]}_MiB" "${names[1]}_MiB"
for command in $commands; do
  for ((r = 0; r < rounds; r++)); do
    if [ $((r % 2)) = 0 ]; then run 0 "$command"; run 1 "$command"; else run 1 "$command"; run 0 "$command"; fi
  done
  m0=$(median "$tmp/t.0.$command" "$count") m1=$(median "$tmp/t.1.$command" "$count")
  paste "$tmp/t.0.$command" "$tmp/t.1.$command" | awk '{ printf "%.6f\n", $2 / $1 }' > "$tmp/r"
  lo0=$(sort -g "$tmp/t.0.$command" | head -n 1) lo1=$(sort -g "$tmp/t.1.$command" | head -n 1)
  printf '%-12s %10s %10s %9.4f %9s %9.4f %10.1f %10.1f\n' "$command" "$m0" "$m1" \
    "$(awk -v x="$m0" -v y="$m1" 'BEGIN { print y / x }')" "$(median "$tmp/r")" \
    "$(awk -v x="$lo0" -v y="$lo1" 'BEGIN { print y / x }')" \
    "$(awk -v k="$(median "$tmp/m.0.$command")" 'BEGIN { print k / 1024 }')" \
    "$(awk -v k="$(median "$tmp/m.1.$command")" 'BEGIN { print k / 1024 }')"
done
