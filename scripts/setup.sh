#!/usr/bin/env bash
# Installs what psSIFT needs on a Debian machine, builds it, and runs it on a bundled sample.
# With CI=true the sample run is left out.
set -euo pipefail
cd "$(dirname "$0")/.."
packages=(g++ cmake make libgtest-dev libbenchmark-dev mandoc groff-base python3 python3-matplotlib python3-numpy python3-pandas python3-pytest python3-dev pybind11-dev ffmpeg libcdio-dev libiso9660-dev libudf-dev dvdauthor genisoimage xorriso)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" = 0 ] || sudo=sudo
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
fi
# The AArch64 cross compiler and emulator of scripts/test-aarch64.sh, where the package archive
# has them; without them the tests skip the AArch64 part and say so.
cross=()
for p in g++-aarch64-linux-gnu qemu-user; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || cross+=("$p")
done
if [ ${#cross[@]} -gt 0 ] && [ "$(uname -m)" != aarch64 ]; then
  sudo=""
  [ "$(id -u)" = 0 ] || sudo=sudo
  { $sudo apt-get update && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${cross[@]}"; } ||
    echo "setup: ${cross[*]} could not be installed; the tests will skip the AArch64 build"
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"
if [ "${CI:-}" != true ]; then
  ./build/psSIFT tests/data/samples/dvd_private1_empty_payloads.vob 1
fi
