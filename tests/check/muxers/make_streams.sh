#!/usr/bin/env bash
# Makes the real-muxer streams of the pssift-check tests in this folder.
#
# The stream files are committed: the tests read them and never run this script. It is here to
# show exactly how each file was made and to make it again. The encodes are bit-exact and the
# muxers deterministic, so with the versions below a rerun gives the same bytes; with other
# versions the files may differ, and the expectations in test_muxers.py must be checked again.
#
# Made with:
#   ffmpeg version 5.1.9-0+deb12u1 (Debian package ffmpeg)
#   mjpegtools mplex-2 version 2.1.0 (2.2.7) (Debian package mjpegtools)
#
# Sources: 2 s of the testsrc pattern at 176x144, 25 frames/s, coded at 150 kbit/s (constant
# rate, VBV buffer 320 kbit, a GOP of 12 with 2 B-pictures), and 2 s of a 440 Hz sine, MPEG-1
# Layer II at 64 kbit/s (44.1 kHz with MPEG-1 video, 48 kHz with MPEG-2 video).
#
# The streams:
#   mplex_f0_mpeg1.mpg            mplex generic MPEG-1 (-f 0), 300 kbit/s, video buffer 36 kB
#   mplex_f3_mpeg2.mpg            mplex generic MPEG-2 (-f 3), 300 kbit/s, video buffer 46 kB
#     (mplex's default buffer for these profiles, 46 kB for MPEG-1 and 230 kB for MPEG-2,
#     makes it hold the first pictures for more than 1 s at this low rate; the buffer sizes
#     given here keep every picture within 1 s, so these two must pass)
#   mplex_f8_dvd.vob              mplex DVD with navigation packs (-f 8)
#   ffmpeg_dvd_muxdelay.vob       ffmpeg's DVD muxer at 10.08 Mbit/s with -muxdelay 0.001 and
#                                 -muxpreload 0: the first pack's SCR (0.500011 s) is already
#                                 past the first decode time (0.500000 s), and pictures and
#                                 audio frames keep coming late (underflows)
#   mplex_f0_mpeg1_buffer_18k.mpg    mplex_f0_mpeg1.mpg with the video packets' STD buffer size
#   mplex_f3_mpeg2_buffer_18k.mpg    and mplex_f3_mpeg2.mpg with their P-STD buffer size
#                                 lowered to 18 x 1024 bytes by lower_buffer_size.py (overflows)
#
# Usage: make_streams.sh        (needs ffmpeg, mplex and python3)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for tool in ffmpeg mplex python3; do
  command -v "$tool" > /dev/null || { echo "make_streams.sh: $tool is missing" >&2; exit 1; }
done
ffmpeg_version=$(ffmpeg -version | head -n 1)
mplex_version=$(mplex --help 2>&1 | head -n 1 || true)
case "$ffmpeg_version" in
  "ffmpeg version 5.1.9-0+deb12u1 "*) ;;
  *) echo "make_streams.sh: note: $ffmpeg_version, not the version the files were made with" >&2 ;;
esac
case "$mplex_version" in
  *"mplex-2 version 2.1.0 (2.2.7)"*) ;;
  *) echo "make_streams.sh: note: $mplex_version, not the version the files were made with" >&2 ;;
esac

ff=(ffmpeg -hide_banner -nostdin -loglevel error -y)
exact=(-fflags +bitexact -flags +bitexact)
picture=(-f lavfi -i testsrc=size=176x144:rate=25:duration=2)
video=(-b:v 150k -maxrate 150k -minrate 150k -bufsize 320k -g 12 -bf 2)
audio=(-c:a mp2 -b:a 64k)

# Elementary streams for mplex.
"${ff[@]}" "${picture[@]}" "${exact[@]}" -c:v mpeg1video "${video[@]}" "$work/video.m1v"
"${ff[@]}" "${picture[@]}" "${exact[@]}" -c:v mpeg2video "${video[@]}" "$work/video.m2v"
"${ff[@]}" -f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 "${exact[@]}" \
  "${audio[@]}" "$work/audio44.mp2"
"${ff[@]}" -f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 "${exact[@]}" \
  "${audio[@]}" "$work/audio48.mp2"

# mplex: generic MPEG-1, generic MPEG-2, DVD.
mplex -v 0 -f 0 -r 300 -b 36 -o "$here/mplex_f0_mpeg1.mpg" "$work/video.m1v" "$work/audio44.mp2"
mplex -v 0 -f 3 -r 300 -b 46 -o "$here/mplex_f3_mpeg2.mpg" "$work/video.m2v" "$work/audio48.mp2"
mplex -v 0 -f 8 -o "$here/mplex_f8_dvd.vob" "$work/video.m2v" "$work/audio48.mp2"

# ffmpeg's DVD muxer with almost no mux delay. The muxer itself warns of buffer underflows,
# which is the point: its warnings are not shown.
"${ff[@]}" -loglevel fatal "${picture[@]}" \
  -f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 "${exact[@]}" \
  -c:v mpeg2video "${video[@]}" "${audio[@]}" \
  -f dvd -muxrate 10080000 -muxdelay 0.001 -muxpreload 0 "$here/ffmpeg_dvd_muxdelay.vob"

# The two generic streams with a video buffer too small for them.
python3 "$here/lower_buffer_size.py" "$here/mplex_f0_mpeg1.mpg" \
  "$here/mplex_f0_mpeg1_buffer_18k.mpg" --stream 0xE0 --size 18
python3 "$here/lower_buffer_size.py" "$here/mplex_f3_mpeg2.mpg" \
  "$here/mplex_f3_mpeg2_buffer_18k.mpg" --stream 0xE0 --size 18

ls -l "$here"/*.mpg "$here"/*.vob
