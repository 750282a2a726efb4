#!/usr/bin/env bash
# Read failures in the second of two files read as one stream, made real by the fail_read
# preload library (the file's descriptor is closed after a given number of its bytes):
#   - inside the first block (which runs from the first file into the second): the first
#     file's bytes are handed over and the failure comes with the next block's read: "\nUnable
#     to read from file SECOND.\n" and nothing else, exit status 1;
#   - in the second block, and right where the first block ends: the same;
#   - a failure in the first file names the first file;
#   - the library loaded but no failure (or one beyond the end): the same walk as without it,
#     and the same as the walk of the whole file.
# Usage: io_fault_test.sh WALK_FILES FAIL_READ_LIB SAMPLE WORKDIR
#   SAMPLE: a program stream of more than 1.2 MiB
set -u
walk=$1 lib=$2 sample=$3 work=$4
mkdir -p "$work"
whole=$work/whole.vob first=$work/first.vob second=$work/second.vob
cp "$sample" "$whole"
head -c 300000 "$sample" > "$first"
tail -c +300001 "$sample" > "$second"
size=$(stat -c %s "$sample")
[ "$size" -gt 1300000 ] || { echo "sample too small"; exit 2; }
in_first_block=$((1048576 - 300000))  # bytes of the second file in the first block

preload=$lib
if runtime=$(ldd "$walk" | awk '/libasan/ { print $3 }') && [ -n "$runtime" ]; then
  preload=$runtime:$lib
fi
out=$work/walk.out
failures=0 passes=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { passes=$((passes + 1)); }

run_failing() { # failing-file after -> sets $rc, output in $out
  FAIL_READ_FILE=$(basename "$1") FAIL_READ_AFTER=$2 LD_PRELOAD=$preload \
    "$walk" "$first" "$second" > "$out" 2>&1
  rc=$?
}
expect() { # what message
  if [ "$rc" != 1 ]; then fail "$1: exit status $rc"
  elif ! printf "$2" | cmp -s - "$out"; then fail "$1: printed $(cat "$out")"
  else pass; fi
}

run_failing "$second" 0
expect "second file at once" "\nUnable to read from file $second.\n"
run_failing "$second" 100000
expect "second file in the first block" "\nUnable to read from file $second.\n"
run_failing "$second" $in_first_block
expect "second file at the first block end" "\nUnable to read from file $second.\n"
run_failing "$second" $((in_first_block + 100000))
expect "second file in the second block" "\nUnable to read from file $second.\n"
run_failing "$first" 200000
expect "first file in the first block" "Unable to read from file $first.\n"

"$walk" "$whole" > "$work/whole.out" 2>&1 || fail "the whole file: exit status $?"
grep -q "end at byte $size\$" "$work/whole.out" || fail "the whole file: $(cat "$work/whole.out")"
for f in "$first" "$second"; do
  for after in "" 99999999; do
    FAIL_READ_FILE=$(basename "$f") FAIL_READ_AFTER=$after LD_PRELOAD=$preload \
      "$walk" "$first" "$second" > "$out" 2>&1
    rc=$?
    if [ "$rc" != 0 ] || ! cmp -s "$out" "$work/whole.out"; then
      fail "no failure, $(basename "$f") after '$after': exit status $rc, $(cat "$out")"
    else pass; fi
  done
done
echo "$passes passed, $failures failed"
[ "$failures" = 0 ]
