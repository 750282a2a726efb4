#!/usr/bin/env bash
# Fuzzes the IFO tables' decoders and the rules on them with libFuzzer (clang, with
# AddressSanitizer and UndefinedBehaviorSanitizer), seeded from the dvdauthor IFOs of the tests.
# Usage: fuzz/ifo.sh [SECONDS]   (default 600); findings land in fuzz/out/ifo/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
out=fuzz/out/ifo
mkdir -p "$out/corpus" "$out/findings"
bin=$out/ifo_fuzz
sources=(src/disc/ifo_values.cpp src/disc/ifo_decode.cpp src/disc/ifo_tables.cpp
         src/disc/ifo_pgc.cpp src/disc/ifo_rules.cpp fuzz/ifo_fuzz.cpp)
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -Isrc "${sources[@]}" -o "$bin"
# Seeds: each VMGI with its VTSI, the split in the first two bytes.
for vmg in tests/disc/data/*VIDEO_TS.IFO; do
  vts=${vmg%VIDEO_TS.IFO}VTS_01_0.IFO
  [ -f "$vts" ] || continue
  size=$(stat -c %s "$vmg")
  { printf "\\x$(printf %02x $((size >> 12 & 255)))\\x$(printf %02x $((size >> 4 & 255)))"
    cat "$vmg" "$vts"; } > "$out/corpus/$(basename "$vmg" .IFO)"
done
"$bin" "$out/corpus" -max_total_time="$seconds" -artifact_prefix="$out/findings/" \
  -max_len=65536 -print_final_stats=1
