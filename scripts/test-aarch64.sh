#!/usr/bin/env bash
# The AArch64 build, tested: cross-builds psSIFT and psSIFT-plain for 64-bit ARM with
# cmake/aarch64-linux-gnu.cmake (Debian's g++-aarch64-linux-gnu), then runs under qemu-aarch64
# (Debian's qemu-user) the report tests of tests/data and tests/e2e and the fast-against-plain
# comparison on every stream under tests/, once on the NEON path and once with PSSIFT_SIMD=off
# (the portable path). Ends with "N passed, M failed"; the exit status is 1 when any failed.
#
# Where the cross compiler or qemu-aarch64 is missing it says so and exits with status 0
# (scripts/setup.sh installs both on an amd64 Debian machine). On an AArch64 machine the main
# test run already covers both paths natively.
#
# Usage: scripts/test-aarch64.sh [BUILD_DIR]   (default build-aarch64)
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build-aarch64}
compiler=aarch64-linux-gnu-g++

if [ "$(uname -m)" = aarch64 ]; then
  echo "test-aarch64: this machine is AArch64; the native tests cover the NEON and portable paths"
  exit 0
fi
missing=()
command -v "$compiler" >/dev/null 2>&1 || missing+=("$compiler (package g++-aarch64-linux-gnu)")
command -v qemu-aarch64 >/dev/null 2>&1 || missing+=("qemu-aarch64 (package qemu-user)")
if [ ${#missing[@]} -gt 0 ]; then
  echo "test-aarch64: SKIPPED, not installed: ${missing[*]}"
  exit 0
fi

jobs=$(nproc)
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DPSSIFT_WERROR=ON -DPSSIFT_TESTS=OFF >/dev/null || exit 1
cmake --build "$build" -j"$jobs" --target psSIFT psSIFT-plain || exit 1

# The target's C library, for the emulator.
libc=$(readlink -f "$("$compiler" -print-file-name=libc.so.6)")
target_root=$(dirname "$(dirname "$libc")")
bin=$(cd "$build" && pwd)
for program in psSIFT psSIFT-plain; do
  printf '#!/bin/sh\nexec qemu-aarch64 -L "%s" "%s" "$@"\n' "$target_root" "$bin/$program" \
    > "$bin/qemu-$program"
  chmod +x "$bin/qemu-$program"
done
"$bin/qemu-psSIFT" >/dev/null 2>&1
rc=$?
if [ "$rc" != 1 ]; then  # the usage text and exit status 1 are what it gives without a file
  echo "test-aarch64: the AArch64 psSIFT does not run under qemu-aarch64 (exit status $rc)"
  echo "0 passed, 1 failed"
  exit 1
fi

# One scan path: every report test and the comparison; the tally goes to $1.tally.
run_path() {
  local log=$1 setting=$2 passed=0 failed=0 expected dir line name level status
  for expected in tests/data/*/expected/EXIT_STATUS tests/e2e/*/expected/EXIT_STATUS; do
    [ -f "$expected" ] || continue
    dir=$(dirname "$(dirname "$expected")")
    while IFS= read -r line; do
      [[ $line =~ ^(.+)\.L([1-4])\.txt\ ([0-9]+)$ ]] || continue
      name=${BASH_REMATCH[1]} level=${BASH_REMATCH[2]} status=${BASH_REMATCH[3]}
      if PSSIFT_SIMD=$setting tests/e2e/run_report.sh "$bin/qemu-psSIFT" "$dir" "$name" \
           "$level" "$status" > "$log.out" 2>&1; then
        passed=$((passed + 1))
      else
        failed=$((failed + 1))
        echo "FAILED ($setting): report $dir/$name level $level" >> "$log"
        sed 's/^/  /' "$log.out" >> "$log"
      fi
    done < "$expected"
  done
  if PSSIFT_SIMD=$setting tests/compare_paths.sh "$bin/qemu-psSIFT" "$bin/qemu-psSIFT-plain" \
       tests > "$log.out" 2>&1; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED ($setting): fast against plain" >> "$log"
  fi
  echo "$setting: $(tail -n 1 "$log.out")" >> "$log"
  rm -f "$log.out"
  echo "$passed $failed" > "$log.tally"
}

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
run_path "$logs/neon" neon &
run_path "$logs/off" off &
wait
passed=0 failed=0
for path in neon off; do
  cat "$logs/$path"
  read -r p f < "$logs/$path.tally"
  passed=$((passed + p)) failed=$((failed + f))
done
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
