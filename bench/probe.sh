#!/usr/bin/env bash
# Time pssift-probe's tables against psSIFT FILE 1, their growth from 1 GiB to 4 GiB, their
# peak memory, and psSIFT's own speed against an older build of it (the observer hook must
# cost nothing when no observer is installed).
#
# Usage: bench/probe.sh BUILD_DIR [OLD_BUILD_DIR]
#   BUILD_DIR      a build with psSIFT and pssift-probe in it (Release)
#   OLD_BUILD_DIR  a build of an earlier commit with psSIFT in it; when given, psSIFT of
#                  BUILD_DIR is timed against it at levels 1-4 (part 3)
#
# Environment:
#   PROBE_FILE       the 1 GiB stream (default bench/data/dvd-1g.vob, made by
#                    bench/make-stream.sh when missing)
#   PROBE_BIG_FILE   the 4 GiB stream (default bench/data/dvd-4g.vob, made by
#                    bench/make-stream.sh 4096 when missing and 5 GiB of disk are free)
#   PROBE_NO_BIG=1   leave part 2 out
#   PROBE_RUNS       rounds in part 1 (default 7)
#   PROBE_BIG_RUNS   rounds in part 2 (default 5)
#   PROBE_OLD_RUNS   rounds in part 3 (default 21)
#   PROBE_FORMATS    table formats timed in part 1 (default "csv jsonl")
#   PROBE_PERF=0     time without perf stat (see Timing)
#   PROBE_COUNT=0    leave out the instruction counts (see Counts)
#   PROBE_COUNT_MIB  size of the prefix the instructions are counted on (default 64)
#
# Parts:
#   1. On the 1 GiB stream, every table to /dev/null (pssift-probe FILE --show T --format F)
#      against psSIFT FILE 1 >/dev/null, timed in the same rounds; peak RSS of each.
#      Also the packs and the packets from one reading, with the columns pssift-timeline asks
#      for (--show packs,packets --columns ...). Targets: packets and packs at most 1.5x
#      psSIFT FILE 1, units at most 2x; peak RSS at most 8 MiB.
#   2. The same tables (CSV) on the 4 GiB stream against the 1 GiB one, interleaved.
#      Target: at most 4.2x the 1 GiB time (the file is 4.0x as large).
#   3. psSIFT of BUILD_DIR (new) against psSIFT of OLD_BUILD_DIR (old) at levels 1-4, the two
#      alternating (old first in odd rounds, new first in even ones), and their reports
#      compared byte for byte. Target: new / old at most 1.03.
# Counts: in parts 1 and 3, when valgrind is there, the instructions each command executes on
# the first PROBE_COUNT_MIB MiB of the 1 GiB stream (valgrind --tool=callgrind, user space
# only: the kernel's copy into the block buffer is not counted). They do not vary from run to
# run, so they show a difference of 1 % that the times on a shared machine cannot.
# A table pssift-probe cannot write yet (a status other than 0 on a small sample) is reported
# as not available and left out; the rest is still measured.
#
# Timing: each run goes through perf stat -e task-clock when perf can count it: wall time is
# perf's "seconds time elapsed" (from the start of the command to its end, perf's own start-up
# left out) and CPU time its task-clock (user + system time of the command, which does not
# grow while the command waits for a core another process holds). Without perf, wall time is
# date +%s%N around the run and there is no CPU time. Peak RSS comes from GNU time (-f %M),
# which runs the command under perf. The page cache is warmed first. Within a round the
# commands run in turn, starting one further along each round, so that none always follows
# the same one. Minimum and median wall times over the rounds are shown; ratios are given of
# the median wall times (x_med), of the minimum wall times (x_min) and of the median CPU
# times (cpu_x). A target is "met" when x_med and x_min both are within it, "NOT MET" when
# neither is, and "met on min only" or "met on median only" when one is (a busy machine: run
# it again when it is quieter).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//' >&2
  exit 2
fi
build=$1
old_build=${2:-}
file=${PROBE_FILE:-$here/data/dvd-1g.vob}
big=${PROBE_BIG_FILE:-$here/data/dvd-4g.vob}
runs=${PROBE_RUNS:-7}
big_runs=${PROBE_BIG_RUNS:-5}
old_runs=${PROBE_OLD_RUNS:-21}
formats=${PROBE_FORMATS:-csv jsonl}
sample=$root/tests/data/samples/mpeg2_ffmpeg_dvd_multi.vob

for n in "$runs" "$big_runs" "$old_runs"; do
  case $n in
    ''|*[!0-9]*|0) echo "probe: round counts must be positive whole numbers: $n" >&2; exit 2 ;;
  esac
done
if [ ! -x /usr/bin/time ]; then
  echo "probe: GNU time not found at /usr/bin/time (apt-get install -y time)" >&2
  exit 2
fi
bin=$build/psSIFT
probe=$build/pssift-probe
if [ ! -x "$bin" ]; then
  echo "probe: no psSIFT in $build (cmake --build $build --target psSIFT pssift-probe)" >&2
  exit 2
fi
old_bin=
if [ -n "$old_build" ]; then
  old_bin=$old_build/psSIFT
  [ -x "$old_bin" ] || { echo "probe: no psSIFT in $old_build" >&2; exit 2; }
fi

[ -e "$file" ] || "$here/make-stream.sh" 1024 "$file"
bytes=$(stat -L -c %s "$file")

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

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
if [ "${PROBE_PERF:-1}" != 0 ] && command -v perf > /dev/null 2>&1 &&
   perf stat -e task-clock -o "$tmp/perf" true > /dev/null 2>&1 &&
   grep -q 'seconds time elapsed' "$tmp/perf"; then
  use_perf=1
fi

# time_one NAME: runs the command once, its output to /dev/null; appends wall microseconds
# to $tmp/NAME.t, CPU microseconds to $tmp/NAME.c (with perf) and peak RSS KiB to
# $tmp/NAME.m. Exits when the command fails.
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
  if [ "$rc" -ne 0 ]; then
    echo "probe: '${label[$name]}' exited with status $rc" >&2
    sed 's/^/  /' "$tmp/err" | tail -n 20 >&2
    exit "$rc"
  fi
  if [ "$use_perf" = 1 ]; then
    awk '/seconds time elapsed/ { printf "%d\n", $1 * 1e6 }' "$tmp/perf" >> "$tmp/$name.t"
    awk '/msec task-clock/ { gsub(",", "", $1); printf "%d\n", $1 * 1e3 }' "$tmp/perf" >> "$tmp/$name.c"
  else
    echo "$(( (t1 - t0) / 1000 ))" >> "$tmp/$name.t"
  fi
  tail -n 1 "$tmp/rss" >> "$tmp/$name.m"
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

# Seconds: the median or minimum of NAME's wall times, the median of its CPU times; KiB: the
# largest peak RSS.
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
count_mib=${PROBE_COUNT_MIB:-64}
case $count_mib in
  ''|*[!0-9]*|0) echo "probe: PROBE_COUNT_MIB must be a positive whole number: $count_mib" >&2; exit 2 ;;
esac
if [ "${PROBE_COUNT:-1}" != 0 ] && command -v valgrind > /dev/null 2>&1; then
  use_count=1
  prefix=$tmp/prefix-${count_mib}m.vob   # .vob as the stream's name, so it is read the same way
  head -c $((count_mib * 1024 * 1024)) "$file" > "$prefix"
fi

# count NAME: instructions of NAME's command with the stream replaced by the prefix.
count() {
  local name=$1 a
  eval "local -a argv=(${cmd[$name]})"
  for a in "${!argv[@]}"; do
    [ "${argv[$a]}" = "$file" ] && argv[a]=$prefix
  done
  valgrind --tool=callgrind --callgrind-out-file="$tmp/callgrind.out" "${argv[@]}" \
    > /dev/null 2> "$tmp/valgrind" || { echo "probe: valgrind ${label[$name]} failed" >&2; exit 1; }
  awk '/Collected :/ { print $NF }' "$tmp/valgrind" | tail -n 1
}

cat "$file" > /dev/null

echo "psSIFT and pssift-probe from $(basename "$build"); machine: $(nproc) cores," \
     "load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
echo "file: $(basename "$file"), $bytes bytes; timing: $([ "$use_perf" = 1 ] &&
  echo "perf stat (wall = time elapsed, CPU = task-clock)" || echo "date +%s%N (wall only)")"

# ---- which tables pssift-probe can write ----

tables=()
if [ ! -x "$probe" ]; then
  echo "pssift-probe: not built in $(basename "$build"); parts 1 and 2 measure psSIFT alone"
else
  for t in packets packs units; do
    # (in a subshell of its own, so that a crash is reported here and not by the shell)
    rc=$( ( "$probe" "$sample" --show "$t" > "$tmp/sample.$t" 2> "$tmp/err"; echo $? ) 2> /dev/null )
    if [ "$rc" -eq 0 ]; then
      tables+=("$t")
    else
      echo "pssift-probe --show $t: not available (status $rc on $(basename "$sample"):" \
           "$(head -n 1 "$tmp/err"))"
    fi
  done
fi
target() { case $1 in units) echo 2.0 ;; *) echo 1.5 ;; esac; }
rss_limit_kib=$((8 * 1024))

# ---- part 1 ----

echo
echo "1. The tables of the 1 GiB stream to /dev/null against psSIFT FILE 1, $runs rounds"
define ref "$bin" "$file" 1
names=(ref)
for t in "${tables[@]}"; do
  for f in $formats; do
    define "$t.$f" "$probe" "$file" --show "$t" --format "$f"
    names+=("$t.$f")
  done
done
if [ ${#tables[@]} -gt 1 ]; then
  # The two tables pssift-timeline reads, from one reading of the stream.
  define "timeline.csv" "$probe" "$file" --show packs,packets \
    --columns pack,scr,mux_rate,stream,payload_size -o /dev/null -o /dev/null
  names+=(timeline.csv)
fi
rounds "$runs" "${names[@]}"

fmt1='%-56s %6s %6s %6s %6s %6s %8s  %s\n'
printf "$fmt1" command min_s med_s x_med x_min cpu_x rss_KiB verdict
for name in "${names[@]}"; do
  t=${name%%.*}
  x=$(ratio "$(med "$name")" "$(med ref)")
  n=$(ratio "$(min "$name")" "$(min ref)")
  r=$(rss "$name")
  v="time $(verdict "$x" "$n" "$(target "$t")") (<= $(target "$t")x)"
  v="$v, memory $(awk -v r="$r" -v l="$rss_limit_kib" 'BEGIN { print (r <= l) ? "met" : "NOT MET" }') (<= 8 MiB)"
  [ "$name" = ref ] && v=
  printf "$fmt1" "${label[$name]}" "$(s3 "$(min "$name")")" "$(s3 "$(med "$name")")" "$x" "$n" \
    "$(ratio "$(cpu "$name")" "$(cpu ref)")" "$r" "$v"
done
if [ "$use_count" = 1 ]; then
  echo "instructions on the first $count_mib MiB (callgrind):"
  ref_ir=$(count ref)
  for name in "${names[@]}"; do
    if [ "$name" = ref ]; then ir=$ref_ir; else ir=$(count "$name"); fi
    printf '  %-56s %12s  %6s x psSIFT FILE 1\n' "${label[$name]}" "$ir" "$(ratio "$ir" "$ref_ir")"
  done
fi
if [ ${#tables[@]} -gt 0 ]; then
  echo "table sizes (CSV, header line included):"
  for t in "${tables[@]}"; do
    read -r lines chars < <("$probe" "$file" --show "$t" | wc -lc)
    printf '  --show %-8s %10s lines %12s bytes\n' "$t" "$lines" "$chars"
  done
fi

# ---- part 2 ----

echo
if [ "${PROBE_NO_BIG:-0}" = 1 ]; then
  echo "2. The 4 GiB stream: left out (PROBE_NO_BIG=1)"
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
         "$(basename "$file"), CSV, $big_runs rounds"
    define ref1 "$bin" "$file" 1
    define ref4 "$bin" "$big" 1
    names=(ref1 ref4)
    for t in "${tables[@]}"; do
      define "$t.1" "$probe" "$file" --show "$t"
      define "$t.4" "$probe" "$big" --show "$t"
      names+=("$t.1" "$t.4")
    done
    rounds "$big_runs" "${names[@]}"
    fmt2='%-36s %6s %6s %6s %6s %6s %6s %6s %8s  %s\n'
    printf "$fmt2" command 1G_min 1G_med 4G_min 4G_med x_med x_min cpu_x rss_KiB verdict
    for name in "${names[@]}"; do
      case $name in *1) ;; *) continue ;; esac
      base=${name%1}
      big_name=${base}4
      x=$(ratio "$(med "$big_name")" "$(med "$name")")
      n=$(ratio "$(min "$big_name")" "$(min "$name")")
      if [ "$base" = ref ]; then what="${label[$name]}"; v="(for comparison)"
      else what="${label[$name]}"; v="$(verdict "$x" "$n" 4.2) (<= 4.2x)"; fi
      printf "$fmt2" "${what/$(basename "$file")/FILE}" \
        "$(s3 "$(min "$name")")" "$(s3 "$(med "$name")")" "$(s3 "$(min "$big_name")")" \
        "$(s3 "$(med "$big_name")")" "$x" "$n" "$(ratio "$(cpu "$big_name")" "$(cpu "$name")")" \
        "$(rss "$big_name")" "$v"
    done
  fi
fi

# ---- part 3 ----

echo
if [ -z "$old_bin" ]; then
  echo "3. psSIFT new against old: left out (no OLD_BUILD_DIR)"
  exit 0
fi
echo "3. psSIFT of $(basename "$build") (new) against psSIFT of $(basename "$old_build") (old)," \
     "$(basename "$file"), $old_runs rounds, old and new alternating"
fmt3='%-6s %7s %7s %7s %7s %6s %6s %6s %-9s  %s\n'
printf "$fmt3" level old_min old_med new_min new_med x_med x_min cpu_x reports "verdict (x = new / old)"
for l in 1 2 3 4; do
  define "old$l" "$old_bin" "$file" "$l"
  define "new$l" "$bin" "$file" "$l"
  rounds "$old_runs" "old$l" "new$l"
  same=identical
  if ! cmp -s <("$old_bin" "$file" "$l" 2>&1 | md5sum) <("$bin" "$file" "$l" 2>&1 | md5sum); then
    same=DIFFER
  fi
  x=$(ratio "$(med "new$l")" "$(med "old$l")")
  n=$(ratio "$(min "new$l")" "$(min "old$l")")
  printf "$fmt3" "$l" "$(s3 "$(min "old$l")")" "$(s3 "$(med "old$l")")" "$(s3 "$(min "new$l")")" \
    "$(s3 "$(med "new$l")")" "$x" "$n" "$(ratio "$(cpu "new$l")" "$(cpu "old$l")")" "$same" \
    "$(verdict "$x" "$n" 1.03) (<= 1.03)"
done
if [ "$use_count" = 1 ]; then
  echo "instructions on the first $count_mib MiB (callgrind), old and new:"
  for l in 1 2 3 4; do
    a=$(count "old$l")
    b=$(count "new$l")
    printf '  level %s  old %12s  new %12s  new/old %s\n' "$l" "$a" "$b" \
      "$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.4f", b / a }')"
  done
fi
echo "load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
