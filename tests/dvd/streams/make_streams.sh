#!/usr/bin/env bash
# Makes the DVD streams of the tests of the DVD-Video structure (NAV packs, VOBUs and their
# pointers) in this folder.
#
# The stream files are committed: the tests read them and never run this script (the CI machines
# have neither mplex nor dvdauthor). It is here to show exactly how each file was made and to
# make it again. The encodes are bit-exact and the muxers and dvdauthor deterministic, so with
# the versions below a rerun gives the same bytes; with other versions the files may differ, and
# what the tests expect of them must be checked again (navs.py shows their NAV packs).
#
# Made with:
#   ffmpeg version 5.1.9-0+deb12u1 (Debian package ffmpeg 7:5.1.9-0+deb12u1)
#   mjpegtools mplex-2 version 2.1.0 (2.2.7) (Debian package mjpegtools 1:2.1.0+debian-7)
#   DVDAuthor::dvdauthor, version 0.7.2 and DVDAuthor::spumux, version 0.7.2
#     (Debian package dvdauthor 0.7.2-2)
#   Python 3.11
#
# Sources: the testsrc pattern and a 440 Hz sine (stereo, 48 kHz), both from ffmpeg's lavfi.
# The video is MPEG-2 as a DVD takes it: 4:3, 2 B-pictures, a GOP of 12 pictures at 25 Hz and
# of 15 at 29.97 Hz, a sequence header before every GOP (ffmpeg writes one before every
# I-picture), asked for 500 kbit/s on average (1000 kbit/s at 720x576; the testsrc pattern
# takes less, about 480 kbit/s at 352x288), at most 1.5 Mbit/s with a video buffer of 1835 kbit
# (a DVD's holds 1835008 bits). The audio is MPEG-1 Layer II at 128 kbit/s or AC-3 at
# 192 kbit/s.
#
# Every title goes through dvdauthor the same way: an XML with an empty <vmgm/> and one title
# set of one title, "dvdauthor -o DIR -x XML" with VIDEO_FORMAT set, and the title's
# VIDEO_TS/VTS_01_1.VOB is kept. dvdauthor fills in the NAV packs that the muxer left for it.
# Its inputs come from ffmpeg -f dvd (but for dvdauthor_pal_mplex.VOB): at these low rates mplex
# -f 8 sends some pictures up to 57 ms more than 1 s before their decoding time, which breaks
# pssift-check's delay rule, and the titles that must pass should break nothing.
#
# The streams:
#   dvdauthor_pal_mp2.VOB         352x288 at 25 Hz, 6 s, MPEG-1 Layer II audio: ffmpeg -f dvd,
#                                 then dvdauthor
#   dvdauthor_ntsc_ac3.VOB        ffmpeg_dvd_ntsc_ac3.vob through dvdauthor (352x240 at
#                                 29.97 Hz, 3 s, AC-3 audio)
#   dvdauthor_pal_subpicture.VOB  720x576 at 25 Hz, 3 s, Layer II audio, with one subpicture
#                                 stream (0x20) that spumux put on the ffmpeg -f dvd output
#                                 before dvdauthor, from a 4-colour PNG drawn below, shown from
#                                 the start to 2.5 s. (When the first subpicture starts after
#                                 the first VOBU, dvdauthor 0.7.2 writes that VOBU's sp_synca
#                                 differently from run to run; starting it at 0 s keeps the
#                                 output the same on every run.)
#   dvdauthor_pal_three_cells.VOB 352x288 at 25 Hz, 3 s, Layer II audio: ffmpeg -f dvd, then
#                                 dvdauthor with one title of three cells (<cell> at 0 s, 1 s
#                                 and 2 s, each a chapter): vobu_c_idn is 1, 2, 3
#   dvdauthor_pal_mplex.VOB       mplex_f8_pal.vob through dvdauthor: NAV packs filled in as in
#                                 the others, and the delay that mplex_f8_pal.vob has
#   mplex_f8_pal.vob              mplex -f 8 alone (352x288 at 25 Hz, 3 s, Layer II audio):
#                                 the NAV packs are there but all zero
#   ffmpeg_dvd_ntsc_ac3.vob       ffmpeg -f dvd alone (352x240 at 29.97 Hz, 3 s, AC-3 audio):
#                                 the NAV packs are there but all zero
#   dvdauthor_pal_gop16.VOB       as dvdauthor_pal_three_cells.VOB but one cell and GOPs of 16
#                                 pictures (0.64 s): more than the 15 a 25 Hz DVD allows
#   dvdauthor_pal_gop30.VOB       the same with GOPs of 30 pictures: VOBUs of 1.12 s and 1.2 s,
#                                 longer than the 1.0 s a VOBU may last
#                                 (dvdauthor 0.7.2 takes both GOP lengths without a word)
#   dvdauthor_pal_cut_at_vobu.VOB dvdauthor_pal_mp2.VOB cut right before its 8th NAV pack: seven
#                                 whole VOBUs, the last one's next_vobu pointing past the end
#   dvdauthor_pal_first_part.VOB  dvdauthor_pal_mp2.VOB cut at a pack half way between its 7th
#                                 and 8th NAV packs: the last VOBU goes on past the file's end.
#                                 This is what the first VOB file of a title that dvdauthor
#                                 splits at 1 GiB looks like: VTS_01_1.VOB stops at 1 GiB, as a
#                                 rule inside a VOBU that VTS_01_2.VOB goes on with. A real one
#                                 is too big to keep here, so this cut stands in for it
#   ffmpeg_dvd_ac3_mp2.vob        ffmpeg -f dvd with an AC-3 and a Layer II audio stream
#                                 (352x288 at 25 Hz, 3 s): ffmpeg numbers them AC-3 0x80 and
#                                 MPEG audio 0xC0, so both are DVD audio stream 0
#
# Usage: make_streams.sh        (needs ffmpeg, mplex, dvdauthor, spumux and python3)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for tool in ffmpeg mplex dvdauthor spumux python3; do
  command -v "$tool" > /dev/null || { echo "make_streams.sh: $tool is missing" >&2; exit 1; }
done
ffmpeg_version=$(ffmpeg -version | head -n 1)
mplex_version=$(mplex --help 2>&1 | head -n 1 || true)
dvdauthor_version=$(dvdauthor -h 2>&1 | head -n 1 || true)
case "$ffmpeg_version" in
  "ffmpeg version 5.1.9-0+deb12u1 "*) ;;
  *) echo "make_streams.sh: note: $ffmpeg_version, not the version the files were made with" >&2 ;;
esac
case "$mplex_version" in
  *"mplex-2 version 2.1.0 (2.2.7)"*) ;;
  *) echo "make_streams.sh: note: $mplex_version, not the version the files were made with" >&2 ;;
esac
case "$dvdauthor_version" in
  *"version 0.7.2."*) ;;
  *) echo "make_streams.sh: note: $dvdauthor_version, not the version the files were made" \
       "with" >&2 ;;
esac

ff=(ffmpeg -hide_banner -nostdin -loglevel error -y)
exact=(-fflags +bitexact -flags +bitexact)
rate=(-maxrate 1500k -bufsize 1835k -bf 2 -vf setdar=4/3)
pal=(-c:v mpeg2video -b:v 500k "${rate[@]}" -g 12)
ntsc=(-c:v mpeg2video -b:v 500k "${rate[@]}" -g 15)
mp2=(-c:a mp2 -b:a 128k -ac 2)
ac3=(-c:a ac3 -b:a 192k -ac 2)
testsrc() { echo "testsrc=size=$1:rate=$2:duration=$3"; }
sine() { echo "sine=frequency=440:sample_rate=48000:duration=$1"; }

# dvdauthor IN.mpg OUT.VOB FORMAT [PGC-BODY [TITLES-EXTRA]]: one title of IN, by default one
# cell; the title's VTS_01_1.VOB becomes OUT.
author() {
  local in=$1 out=$2 format=$3 body=${4:-} extra=${5:-}
  local name
  name=$(basename "$out" .VOB)
  [ -n "$body" ] || body="<vob file=\"$in\" />"
  cat > "$work/$name.xml" <<XML
<dvdauthor>
  <vmgm />
  <titleset>
    <titles>
      <video format="$format" />
      $extra
      <pgc>
        $body
      </pgc>
    </titles>
  </titleset>
</dvdauthor>
XML
  rm -rf "${work:?}/$name"
  VIDEO_FORMAT=${format^^} dvdauthor -o "$work/$name" -x "$work/$name.xml" \
    > "$work/$name.log" 2>&1 || { cat "$work/$name.log" >&2; exit 1; }
  grep -h "WARN" "$work/$name.log" | sed "s/^/$name: dvdauthor: /" >&2 || true
  cp "$work/$name/VIDEO_TS/VTS_01_1.VOB" "$out"
}

# ffmpeg's DVD muxer: video from testsrc at SIZE and RATE for SECONDS, audio from the sine, with
# any further options (codecs, GOP length, mapping) before the output file.
dvdmux() {
  local size=$1 rate=$2 seconds=$3 out=$4
  shift 4
  "${ff[@]}" -f lavfi -i "$(testsrc "$size" "$rate" "$seconds")" -f lavfi -i "$(sine "$seconds")" \
    "${exact[@]}" "$@" -f dvd -muxrate 10080000 "$out"
}

# Raw muxer output: mplex -f 8 and ffmpeg -f dvd.
"${ff[@]}" -f lavfi -i "$(testsrc 352x288 25 3)" "${exact[@]}" "${pal[@]}" "$work/pal3.m2v"
"${ff[@]}" -f lavfi -i "$(sine 3)" "${exact[@]}" "${mp2[@]}" "$work/audio3.mp2"
mplex -v 0 -f 8 -o "$here/mplex_f8_pal.vob" "$work/pal3.m2v" "$work/audio3.mp2"
dvdmux 352x240 30000/1001 3 "$here/ffmpeg_dvd_ntsc_ac3.vob" "${ntsc[@]}" "${ac3[@]}"
dvdmux 352x288 25 3 "$here/ffmpeg_dvd_ac3_mp2.vob" -map 0:v -map 1:a -map 1:a "${pal[@]}" \
  -c:a:0 ac3 -b:a:0 192k -c:a:1 mp2 -b:a:1 128k -ac 2

# The inputs of the authored titles, from ffmpeg's DVD muxer (not mplex: see above).
dvdmux 352x288 25 6 "$work/pal6.vob" "${pal[@]}" "${mp2[@]}"
dvdmux 352x288 25 3 "$work/pal3.vob" "${pal[@]}" "${mp2[@]}"
dvdmux 352x288 25 3 "$work/gop16.vob" "${pal[@]}" -g 16 "${mp2[@]}"
dvdmux 352x288 25 3 "$work/gop30.vob" "${pal[@]}" -g 30 "${mp2[@]}"
dvdmux 720x576 25 3 "$work/d1.vob" "${pal[@]}" -b:v 1000k "${mp2[@]}"

# Authored titles.
author "$work/pal6.vob" "$here/dvdauthor_pal_mp2.VOB" pal
author "$here/ffmpeg_dvd_ntsc_ac3.vob" "$here/dvdauthor_ntsc_ac3.VOB" ntsc
author "$work/pal3.vob" "$here/dvdauthor_pal_three_cells.VOB" pal \
  "<vob file=\"$work/pal3.vob\">
          <cell start=\"0\" end=\"1\" chapter=\"1\" />
          <cell start=\"1\" end=\"2\" chapter=\"1\" />
          <cell start=\"2\" chapter=\"1\" />
        </vob>"
author "$work/gop16.vob" "$here/dvdauthor_pal_gop16.VOB" pal
author "$work/gop30.vob" "$here/dvdauthor_pal_gop30.VOB" pal
author "$here/mplex_f8_pal.vob" "$here/dvdauthor_pal_mplex.VOB" pal

# The subpicture: a 4-colour indexed PNG (transparent, white, black, red) of a framed bar,
# written by hand, put on the 720x576 video by spumux as subpicture stream 0.
python3 - "$work/subpicture.png" <<'PY'
import struct, sys, zlib
width, height = 320, 48
rows = []
for y in range(height):
    row = bytearray([0])                              # filter: none
    for x in range(width):
        if x < 3 or x >= width - 3 or y < 3 or y >= height - 3:
            row.append(2)                             # black frame
        elif 16 <= y < 32 and (x // 20) % 2 == 0:
            row.append(3)                             # red blocks
        else:
            row.append(1)                             # white
    rows.append(bytes(row))
def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
png = b"\x89PNG\r\n\x1a\n"
png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0))
png += chunk(b"PLTE", bytes([0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 0, 0]))
png += chunk(b"tRNS", bytes([0, 255, 255, 255]))
png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
png += chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
PY
cat > "$work/subpicture.xml" <<XML
<subpictures format="PAL">
  <stream>
    <spu start="00:00:00.00" end="00:00:02.50" image="$work/subpicture.png"
         xoffset="200" yoffset="480" />
  </stream>
</subpictures>
XML
VIDEO_FORMAT=PAL spumux -s 0 "$work/subpicture.xml" < "$work/d1.vob" > "$work/d1_sub.mpg" \
  2> "$work/spumux.log" || { cat "$work/spumux.log" >&2; exit 1; }
author "$work/d1_sub.mpg" "$here/dvdauthor_pal_subpicture.VOB" pal "" \
  '<subpicture lang="en" />'

# Cuts of dvdauthor_pal_mp2.VOB at pack boundaries: right before the 8th NAV pack, and half way
# between the 7th and the 8th.
python3 - "$here/dvdauthor_pal_mp2.VOB" "$here/dvdauthor_pal_cut_at_vobu.VOB" \
  "$here/dvdauthor_pal_first_part.VOB" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
navs = [i for i in range(len(data) // 2048)
        if data[i * 2048 + 38:i * 2048 + 44] == bytes([0, 0, 1, 0xBF, 3, 0xD4])]
assert len(navs) > 8, navs
open(sys.argv[2], "wb").write(data[:navs[7] * 2048])
middle = (navs[6] + navs[7]) // 2
assert navs[6] < middle < navs[7]
open(sys.argv[3], "wb").write(data[:middle * 2048])
PY

ls -l "$here"/*.vob "$here"/*.VOB
