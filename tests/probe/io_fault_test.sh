#!/usr/bin/env bash
# A read failure in the middle of the file (the fail_read preload library closes the file's
# descriptor after 1.5 MiB): every table ends with exit status 1, psSIFT's message as the one
# line on standard error, and rows that are the clean run's first rows, none invented; only the
# last pack's size may be cut short, to the start of the element that failed, the units that
# were still open end with the bytes that came (a size no larger, the rest of the row the same),
# and the last VOBU of the navs table runs to the packs that came.
# Usage: io_fault_test.sh PROBE FAIL_READ_LIB SAMPLE WORKDIR
#   SAMPLE: a program stream of more than 1.5 MiB
set -u
probe=$1 lib=$2 sample=$3 work=$4
mkdir -p "$work"
file=$work/probe-io-fault.vob
cp "$sample" "$file"
preload=$lib
if runtime=$(ldd "$probe" | awk '/libasan/ { print $3 }') && [ -n "$runtime" ]; then
  preload=$runtime:$lib
fi
failures=0
for show in packets packs units navs; do
  "$probe" "$file" --show "$show" > "$work/clean.csv" 2> /dev/null
  FAIL_READ_FILE=$(basename "$file") FAIL_READ_AFTER=1572864 LD_PRELOAD=$preload \
    "$probe" "$file" --show "$show" > "$work/cut.csv" 2> "$work/cut.err"
  rc=$?
  rows=$(wc -l < "$work/cut.csv")
  if [ "$rc" != 1 ]; then
    echo "FAIL: --show $show: exit status $rc"; failures=$((failures + 1))
  elif [ "$(cat "$work/cut.err")" != "pssift-probe: Unable to read from file $file." ]; then
    echo "FAIL: --show $show: standard error: $(head -n 2 "$work/cut.err")"; failures=$((failures + 1))
  elif [ "$show" = units ]; then
    # unit,stream,index,kind,pack,packet,offset,size,...: each row the clean run's, or the same
    # but for a size no larger; at most one cut unit per stream.
    cut_units=$(awk -F, 'NR == FNR { clean[FNR] = $0; next }
      { if ($0 == clean[FNR]) next
        n = split(clean[FNR], w, ","); split($0, g, ",")
        same = n == NF
        for (i = 1; i <= n; ++i) if (i != 8 && w[i] != g[i]) same = 0
        if (!same || g[8] + 0 >= w[8] + 0) { print "bad"; exit }
        ++cut }
      END { print cut + 0 }' "$work/clean.csv" "$work/cut.csv")
    if [ "$rows" -lt 2 ] || [ "$cut_units" = bad ] || [ "$cut_units" -gt 8 ]; then
      echo "FAIL: --show units: the rows are not the clean run's first $rows ($cut_units)"; failures=$((failures + 1))
    fi
  elif [ "$rows" -lt 2 ] || ! head -n $((rows - 1)) "$work/clean.csv" | cmp -s - <(head -n $((rows - 1)) "$work/cut.csv"); then
    echo "FAIL: --show $show: the rows are not the clean run's first $rows"; failures=$((failures + 1))
  else
    want=$(sed -n "${rows}p" "$work/clean.csv") got=$(tail -n 1 "$work/cut.csv")
    if [ "$show" = packs ]; then  # pack,offset,size,...: the same but for a size no larger
      IFS=, read -r -a w <<< "$want"; IFS=, read -r -a g <<< "$got"
      [ "${w[*]:0:2} ${w[*]:3}" = "${g[*]:0:2} ${g[*]:3}" ] && [ "${g[2]}" -le "${w[2]}" ] || got=differs
      want=$got
    elif [ "$show" = navs ]; then  # the last VOBU ends where the data end: its fields the same,
      # its packs no more (its pictures and video span are those of the packs that came)
      IFS=, read -r -a w <<< "$want"; IFS=, read -r -a g <<< "$got"
      [ "${w[*]:0:18}" = "${g[*]:0:18}" ] && [ "${g[18]}" -le "${w[18]}" ] || got=differs
      want=$got
    fi
    if [ "$want" != "$got" ]; then
      echo "FAIL: --show $show: last row $got"; failures=$((failures + 1))
    fi
  fi
done
echo "$failures failed"
[ "$failures" = 0 ]
