#!/usr/bin/env bash
# Makes dvd_late_small_buffer.vob, the stream the end-to-end tests and the README picture draw:
# the check tests' DVD stream whose clock starts 1 ms before the first decode time (its pictures
# and audio frames arrive late: underflows), with the video's P-STD buffer size lowered to
# 6 x 1024 bytes (the first pictures no longer fit: overflows). The file is committed; this
# script shows how it was made.
# Usage: timeline/tests/data/make_dvd_late_small_buffer.sh
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
muxers=$here/../../../tests/check/muxers
python3 "$muxers/lower_buffer_size.py" "$muxers/ffmpeg_dvd_muxdelay.vob" \
  "$here/dvd_late_small_buffer.vob" --stream 0xE0 --size 6
