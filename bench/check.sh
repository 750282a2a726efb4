#!/usr/bin/env bash
# Time pssift-check (the buffer model) against psSIFT FILE 1, with and without its CSV outputs,
# its growth from 1 GiB to 4 GiB and its peak memory, and show where its time goes.
#
# Usage: bench/check.sh BUILD_DIR
#   BUILD_DIR  a build with psSIFT and pssift-check in it (Release)
#
# Environment:
#   CHECK_FILE       the 1 GiB stream (default bench/data/dvd-1g.vob, made by
#                    bench/make-stream.sh when missing)
#   CHECK_BIG_FILE   the 4 GiB stream (default bench/data/dvd-4g.vob, made by
#                    bench/make-stream.sh 4096 when missing and 5 GiB of disk are free)
#   CHECK_NO_BIG=1   leave part 2 out
#   CHECK_RUNS       rounds in part 1 (default 7)
#   CHECK_BIG_RUNS   rounds in part 2 (default 5)
#   CHECK_OUT_DIR    folder the CSV files are written into (default a new folder in $TMPDIR or
#                    /tmp); pssift-check writes each one as a file beside it, fsyncs it and
#                    renames it over the target, so the target cannot be /dev/null, and the
#                    folder's file system is part of what is measured (see Outputs)
#   CHECK_PERF=0     time without perf stat (see Timing)
#   CHECK_COUNT=0    leave out the instruction counts (see Counts)
#   CHECK_COUNT_MIB  size of the prefix instructions are counted on (default 64)
#   CHECK_PROFILE=0  leave part 3 out
#
# Parts:
#   1. On the 1 GiB stream, against psSIFT FILE 1 >/dev/null, timed in the same rounds:
#        pssift-check FILE >/dev/null                          target at most 2x
#        pssift-check FILE --units OUT/units.csv               target at most 3x
#        pssift-check FILE --units OUT/units.csv --csv OUT/violations.csv   at most 3x
#      peak RSS of each, target at most 16 MiB. The CSV files are removed after every run.
#      Exit status 1 (the stream breaks a rule) counts as a good run.
#   2. The same commands on the 4 GiB stream against the 1 GiB one, interleaved.
#      Target: at most 4.2x the 1 GiB time (the file is 4.0x as large).
#   3. Where the time goes, by function: perf record over the 1 GiB run of pssift-check alone
#      and with both CSV files, when perf can sample; otherwise callgrind over the first
#      CHECK_COUNT_MIB MiB (user space only).
# Counts: in part 1, when valgrind is there, the instructions each command executes on the
# first CHECK_COUNT_MIB MiB of the 1 GiB stream (valgrind --tool=callgrind, user space only).
# They do not vary from run to run.
# Outputs: each CSV file is fsynced before its rename, so on a disk file system the time of
# the --units runs includes writing the file out; CHECK_OUT_DIR=/dev/shm (tmpfs) leaves that out.
#
# Timing: as in bench/probe.sh. Each run goes through perf stat -e task-clock when perf can
# count it (wall = "seconds time elapsed", CPU = task-clock); otherwise wall time is date +%s%N
# around the run. Peak RSS comes from GNU time (-f %M). The page cache is warmed first. Within
# a round the commands run in turn, starting one further along each round. Ratios are given of
# the median wall times (x_med), of the minimum wall times (x_min) and of the median CPU times
# (cpu_x). A target is "met" when x_med and x_min both are within it, "NOT MET" when neither
# is, and "met on min only" or "met on median only" when one is (a busy machine: run it again
# when it is quieter).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

if [ $# -ne 1 ]; then
  sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//' >&2
  exit 2
fi
build=$1
file=${CHECK_FILE:-$here/data/dvd-1g.vob}
big=${CHECK_BIG_FILE:-$here/data/dvd-4g.vob}
runs=${CHECK_RUNS:-7}
big_runs=${CHECK_BIG_RUNS:-5}

for n in "$runs" "$big_runs"; do
  case $n in
    ''|*[!0-9]*|0) echo "check: round counts must be positive whole numbers: $n" >&2; exit 2 ;;
  esac
done
if [ ! -x /usr/bin/time ]; then
  echo "check: GNU time not found at /usr/bin/time (apt-get install -y time)" >&2
  exit 2
fi
bin=$build/psSIFT
check=$build/pssift-check
if [ ! -x "$bin" ] || [ ! -x "$check" ]; then
  echo "check: no psSIFT or pssift-check in $build (cmake --build $build --target psSIFT pssift-check)" >&2
  exit 2
fi

[ -e "$file" ] || "$here/make-stream.sh" 1024 "$file"
bytes=$(stat -L -c %s "$file")

tmp=$(mktemp -d)
if [ -n "${CHECK_OUT_DIR:-}" ]; then
  out=$(mktemp -d "$CHECK_OUT_DIR/check-bench.XXXXXX")
else
  out=$tmp/out
  mkdir "$out"
fi
trap 'rm -rf "$tmp" "$out"' EXIT

# ---- timing ----

declare -A cmd      # name -> the command, quoted for eval
declare -A label    # name -> the command as shown (file names without their folders)

# define NAME ARGS...: a command to time; the label shows each argument's last path part.
define() {
  local name=$1; shift
  cmd[$name]=$(printf '%q ' "$@")
  local shown=() a
  for a in "$@"; do
    case $a in */*) shown+=("${a##*/}") ;; *) shown+=("$a") ;; esac
  done
  label[$name]="${shown[*]}"
  rm -f "$tmp/$name.t" "$tmp/$name.c" "$tmp/$name.m"
}

now() { date +%s%N; }

use_perf=0
if [ "${CHECK_PERF:-1}" != 0 ] && command -v perf > /dev/null 2>&1 &&
   perf stat -e task-clock -o "$tmp/perf" true > /dev/null 2>&1 &&
   grep -q 'seconds time elapsed' "$tmp/perf"; then
  use_perf=1
fi

# time_one NAME: runs the command once, its output to /dev/null; appends wall microseconds
# to $tmp/NAME.t, CPU microseconds to $tmp/NAME.c (with perf) and peak RSS KiB to
# $tmp/NAME.m; removes the CSV files. Exits when the command fails (status 2 or worse:
# 1 is a stream that breaks a rule).
time_one() {
  local name=$1 t0 t1 rc=0
  eval "local -a argv=(${cmd[$name]})"
  if [ "$use_perf" = 1 ]; then
    perf stat -e task-clock -o "$tmp/perf" /usr/bin/time -f %M -o "$tmp/rss" "${argv[@]}" \
      > /dev/null 2> "$tmp/err" || rc=$?
  else
    t0=$(now)
    /usr/bin/time -f %M -o "$tmp/rss" "${argv[@]}" > /dev/null 2> "$tmp/err" || rc=$?
    t1=$(now)
  fi
  if [ "$rc" -gt 1 ]; then
    echo "check: '${label[$name]}' exited with status $rc" >&2
    sed 's/^/  /' "$tmp/err" | tail -n 20 >&2
    exit "$rc"
  fi
  rm -f "$out"/*
  if [ "$use_perf" = 1 ]; then
    awk '/seconds time elapsed/ { printf "%d\n", $1 * 1e6 }' "$tmp/perf" >> "$tmp/$name.t"
    awk '/msec task-clock/ { gsub(",", "", $1); printf "%d\n", $1 * 1e3 }' "$tmp/perf" >> "$tmp/$name.c"
  else
    echo "$(( (t1 - t0) / 1000 ))" >> "$tmp/$name.t"
  fi
  grep -E '^[0-9]+$' "$tmp/rss" | tail -n 1 >> "$tmp/$name.m"
}

# rounds N NAME...: N rounds; round r runs the commands in turn from the (r mod count)-th.
rounds() {
  local n=$1; shift
  local names=("$@") count=$# r i
  for ((r = 0; r < n; r++)); do
    for ((i = 0; i < count; i++)); do
      time_one "${names[(r + i) % count]}"
    done
  done
}

median_of() {
  sort -n "$1" | awk '{ v[NR] = $1 }
    END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.4f", m / 1e6 }'
}
med() { median_of "$tmp/$1.t"; }
cpu() { if [ -s "$tmp/$1.c" ]; then median_of "$tmp/$1.c"; else echo 0; fi; }
min() { sort -n "$tmp/$1.t" | head -n 1 | awk '{ printf "%.4f", $1 / 1e6 }'; }
rss() { sort -n "$tmp/$1.m" | tail -n 1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.3f", a / b; else printf "-" }'; }
s3() { awk -v a="$1" 'BEGIN { printf "%.3f", a }'; }
# verdict X_MED X_MIN LIMIT
verdict() {
  awk -v m="$1" -v n="$2" -v l="$3" 'BEGIN {
    print (m <= l && n <= l) ? "met" : (n <= l) ? "met on min only" : (m <= l) ? "met on median only" : "NOT MET" }'
}

# ---- instruction counts ----

use_count=0
count_mib=${CHECK_COUNT_MIB:-64}
case $count_mib in
  ''|*[!0-9]*|0) echo "check: CHECK_COUNT_MIB must be a positive whole number: $count_mib" >&2; exit 2 ;;
esac
if { [ "${CHECK_COUNT:-1}" != 0 ] || [ "${CHECK_PROFILE:-1}" != 0 ]; } &&
   command -v valgrind > /dev/null 2>&1; then
  use_count=1
  prefix=$tmp/prefix-${count_mib}m.vob   # .vob as the stream's name, so it is read the same way
  head -c $((count_mib * 1024 * 1024)) "$file" > "$prefix"
fi

# count NAME: instructions of NAME's command with the stream replaced by the prefix; the
# callgrind output stays in $tmp/NAME.callgrind.
count() {
  local name=$1 a
  eval "local -a argv=(${cmd[$name]})"
  for a in "${!argv[@]}"; do
    [ "${argv[$a]}" = "$file" ] && argv[a]=$prefix
  done
  valgrind --tool=callgrind --callgrind-out-file="$tmp/$name.callgrind" "${argv[@]}" \
    > /dev/null 2> "$tmp/valgrind" || true
  rm -f "$out"/*
  awk '/Collected :/ { print $NF }' "$tmp/valgrind" | tail -n 1
}

cat "$file" > /dev/null

echo "psSIFT and pssift-check from $(basename "$build"); machine: $(nproc) cores," \
     "load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
echo "file: $(basename "$file"), $bytes bytes; timing: $([ "$use_perf" = 1 ] &&
  echo "perf stat (wall = time elapsed, CPU = task-clock)" || echo "date +%s%N (wall only)");" \
  "CSV files written to $(df -PT "$out" | awk 'NR == 2 { print $2 }')"

target() { case $1 in check*) echo 2.0 ;; *) echo 3.0 ;; esac; }
rss_limit_kib=$((16 * 1024))

# define_all SUFFIX FILE: ref, check, units and both for FILE, each name ending in SUFFIX.
define_all() {
  define "ref$1" "$bin" "$2" 1
  define "check$1" "$check" "$2"
  define "units$1" "$check" "$2" --units "$out/units.csv"
  define "both$1" "$check" "$2" --units "$out/units.csv" --csv "$out/violations.csv"
}

# ---- part 1 ----

echo
echo "1. pssift-check on the 1 GiB stream against psSIFT FILE 1, $runs rounds"
define_all "" "$file"
names=(ref check units both)
rounds "$runs" "${names[@]}"

fmt1='%-64s %6s %6s %6s %6s %6s %8s  %s\n'
printf "$fmt1" command min_s med_s x_med x_min cpu_x rss_KiB verdict
for name in "${names[@]}"; do
  x=$(ratio "$(med "$name")" "$(med ref)")
  n=$(ratio "$(min "$name")" "$(min ref)")
  r=$(rss "$name")
  v="time $(verdict "$x" "$n" "$(target "$name")") (<= $(target "$name")x)"
  v="$v, memory $(awk -v r="$r" -v l="$rss_limit_kib" 'BEGIN { print (r <= l) ? "met" : "NOT MET" }') (<= 16 MiB)"
  [ "$name" = ref ] && v=
  printf "$fmt1" "${label[$name]}" "$(s3 "$(min "$name")")" "$(s3 "$(med "$name")")" "$x" "$n" \
    "$(ratio "$(cpu "$name")" "$(cpu ref)")" "$r" "$v"
done
status=0
"$check" "$file" --units "$out/units.csv" --csv "$out/violations.csv" > /dev/null || status=$?
echo "pssift-check exit status $status; CSV sizes (header line included):"
for f in units violations; do
  read -r lines chars < <(wc -lc < "$out/$f.csv")
  printf '  %-16s %10s lines %12s bytes\n' "$f.csv" "$lines" "$chars"
done
rm -f "$out"/*
if [ "$use_count" = 1 ] && [ "${CHECK_COUNT:-1}" != 0 ]; then
  echo "instructions on the first $count_mib MiB (callgrind):"
  ref_ir=$(count ref)
  for name in "${names[@]}"; do
    if [ "$name" = ref ]; then ir=$ref_ir; else ir=$(count "$name"); fi
    printf '  %-64s %12s  %6s x psSIFT FILE 1\n' "${label[$name]}" "$ir" "$(ratio "$ir" "$ref_ir")"
  done
fi

# ---- part 2 ----

echo
if [ "${CHECK_NO_BIG:-0}" = 1 ]; then
  echo "2. The 4 GiB stream: left out (CHECK_NO_BIG=1)"
else
  if [ ! -e "$big" ]; then
    free_kib=$(df -Pk "$(dirname "$big")" | awk 'NR == 2 { print $4 }')
    if [ "$free_kib" -ge $((5 * 1024 * 1024)) ]; then
      "$here/make-stream.sh" 4096 "$big"
    fi
  fi
  if [ ! -e "$big" ]; then
    echo "2. The 4 GiB stream: $(basename "$big") missing and less than 5 GiB free beside it; left out"
  else
    big_bytes=$(stat -L -c %s "$big")
    cat "$big" > /dev/null
    echo "2. Growth: $(basename "$big") ($big_bytes bytes, $(ratio "$big_bytes" "$bytes")x) against" \
         "$(basename "$file"), $big_runs rounds"
    define_all 1 "$file"
    define_all 4 "$big"
    names=()
    for base in ref check units both; do names+=("${base}1" "${base}4"); done
    rounds "$big_runs" "${names[@]}"
    fmt2='%-46s %6s %6s %6s %6s %6s %6s %6s %8s  %s\n'
    printf "$fmt2" command 1G_min 1G_med 4G_min 4G_med x_med x_min cpu_x rss_KiB verdict
    for base in ref check units both; do
      x=$(ratio "$(med "${base}4")" "$(med "${base}1")")
      n=$(ratio "$(min "${base}4")" "$(min "${base}1")")
      if [ "$base" = ref ]; then v="(for comparison)"; else v="$(verdict "$x" "$n" 4.2) (<= 4.2x)"; fi
      printf "$fmt2" "${label[${base}1]/$(basename "$file")/FILE}" \
        "$(s3 "$(min "${base}1")")" "$(s3 "$(med "${base}1")")" "$(s3 "$(min "${base}4")")" \
        "$(s3 "$(med "${base}4")")" "$x" "$n" "$(ratio "$(cpu "${base}4")" "$(cpu "${base}1")")" \
        "$(rss "${base}4")" "$v"
    done
  fi
fi

# ---- part 3 ----

echo
if [ "${CHECK_PROFILE:-1}" = 0 ]; then
  echo "3. Profile: left out (CHECK_PROFILE=0)"
  exit 0
fi
# top_perf NAME: the 15 largest symbols of one perf record of NAME's command on the 1 GiB stream.
top_perf() {
  local name=$1
  eval "local -a argv=(${cmd[$name]})"
  perf record -F 2000 -o "$tmp/perf.data" "${argv[@]}" > /dev/null 2> "$tmp/err" || true
  rm -f "$out"/*
  perf report -i "$tmp/perf.data" --stdio --no-children --sort dso,symbol --percent-limit 0.7 \
    2> /dev/null | grep -E '^ +[0-9.]+%' | awk 'NR <= 15' | sed 's/^ */  /; s/ \+/ /g; s/\( -\)* *$//'
}
# top_callgrind NAME: the 15 largest functions (self instructions) of NAME on the prefix.
top_callgrind() {
  local name=$1
  [ -s "$tmp/$name.callgrind" ] || count "$name" > /dev/null
  callgrind_annotate --inclusive=no "$tmp/$name.callgrind" 2> /dev/null |
    awk '/^-+$/ { s++ } s >= 3 && /[0-9] .*:/ { print }' | awk 'NR <= 15' |
    sed 's/^ */  /; s/( *\([0-9.]*%\))/\1/; s/%  *[^ :]*:/% /; s/\([A-Za-z0-9_>]\)(.*) \[/\1 [/; s|\[[^]]*/\([^]/]*\)\]$|\1|'
}
if command -v perf > /dev/null 2>&1 && perf record -o "$tmp/perf.data" true > /dev/null 2>&1; then
  echo "3. Where the time goes: perf record -F 2000 on $(basename "$file"), self samples by" \
       "binary and symbol (at least 0.7 %)"
  for name in check both; do
    echo "${label[$name]}:"
    top_perf "$name"
  done
elif [ "$use_count" = 1 ]; then
  echo "3. Where the time goes: callgrind on the first $count_mib MiB, self instructions by function"
  for name in check both; do
    echo "${label[$name]}:"
    top_callgrind "$name"
  done
else
  echo "3. Profile: neither perf record nor valgrind available; left out"
fi
if [ "$use_count" = 1 ]; then
  echo "user-space instructions on the first $count_mib MiB by function (callgrind, self):"
  for name in check both; do
    echo "${label[$name]}:"
    top_callgrind "$name"
  done
fi
echo "load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
