#!/usr/bin/env bash
# Make a large DVD-like MPEG-2 program stream for benchmarking psSIFT.
#
# Usage: bench/make-stream.sh [SIZE_MIB] [OUT]
#        bench/make-stream.sh --authored [SIZE_MIB] [OUT]
#        bench/make-stream.sh --disc [OUT]
#   SIZE_MIB  size of the stream in MiB (default 1024)
#   OUT       output path (default bench/data/dvd-1g.vob, with --authored
#             bench/data/dvd-authored-1g.vob); keep the .vob suffix (either
#             case) so psSIFT treats the file as a DVD video object
#
# Does nothing if OUT already exists. Otherwise:
#   1. encodes a short clip (CLIP_SECONDS, default 60) with ffmpeg's DVD muxer:
#      MPEG-2 video 720x576 25 fps (testsrc2, about 5 Mbit/s, GOP of 15),
#      AC3 (0xBD substream 0x80) and MP2 (0xC0) stereo sine tones, 2048-byte
#      packs at 10.08 Mbit/s, with a nav pack (system header + two private
#      stream 2 packets) at each GOP;
#   2. repeats the clip's packs back to back up to SIZE_MIB MiB (cutting only
#      at a pack boundary) and appends one program end code.
# The clip is kept beside OUT (clip-<N>s.vob) and reused for later sizes.
# Made this way the nav packs are placeholders (the PCI and DSI are zeros) and
# the SCR and PTS start again at each copy of the clip.
#
# --authored: the stream is a title authored by dvdauthor instead, with its
# nav packs filled in (PCI and DSI: the pack's own number, the VOBU's start and
# end times, its last pack and reference frame ends, the cell, the pointers to
# the VOBUs around it) and one clock running through the whole stream:
#   1. the same clip (made as in step 1 if missing, same CLIP_SECONDS);
#   2. ffmpeg loops the clip with stream copy (-stream_loop, video and audio
#      only) and remultiplexes it with the DVD muxer as one long program whose
#      SCR, PTS and DTS go on from copy to copy; as many copies as make just
#      more than SIZE_MIB MiB (27 of the 60 s clip for 1024: 27 minutes);
#   3. ffmpeg's output goes through a pipe (no intermediate file) into
#      VIDEO_FORMAT=PAL dvdauthor -o DIR -t, which keeps the packs where they
#      are, one VOBU per GOP, and fills in each nav pack; it writes the title
#      in VOB files of at most 1 GiB (VTS_01_1.VOB, VTS_01_2.VOB, ...);
#   4. OUT is the first SIZE_MIB MiB of the title: for 1024, VTS_01_1.VOB as
#      dvdauthor wrote it (524272 packs, 16 short of 1 GiB), the first VOB
#      file of a title, whose last VOBU goes on in VTS_01_2.VOB (its end and
#      next-VOBU pointers point past the end of the file); for less,
#      VTS_01_1.VOB cut at SIZE_MIB MiB; for more, the title's VOB files
#      joined and cut there. The cut is at a pack boundary, often inside a
#      VOBU; no program end code is added. DIR is removed afterwards.
# dvdauthor warns of audio PTS one 90 kHz tick off ("Discontinuity of 1",
# "moves backwards by 1"; 210 times for 1024): ffmpeg's remultiplexing puts a
# few AC3 PTS one tick late, as it does for the clip alone; the title is
# written all the same. In the 1024 MiB stream pssift-check finds the AC3
# buffer overflowing 50 times (9 to 622 bytes), in ffmpeg's looped output
# before dvdauthor as after it (dvdauthor rewrites the nav packs and nothing
# else), and dvd-audio-number once (AC3 0x80 and MP2 0xC0 are both audio
# number 0, as in the clip); its nav and VOBU rules all pass.
#
# --disc: a whole DVD-Video disc, as the folder OUT (default bench/data/disc,
# holding VIDEO_TS) and as the image OUT.iso, for bench/disc.sh:
#   1. the same clip (made as in step 1 if missing, same CLIP_SECONDS);
#   2. a menu: the clip's first 2 s (video and AC3, stream copy) remultiplexed
#      by ffmpeg's DVD muxer, used as the VMGM menu and the title set's root
#      menu, each jumping to title 1;
#   3. a title: the clip looped by ffmpeg as for --authored, enough copies for
#      just over 1 GiB (27 of the 60 s clip), so that dvdauthor writes it in
#      two VOB files (VTS_01_1.VOB of 1 GiB less 16 packs, VTS_01_2.VOB);
#   4. dvdauthor authors both from one XML file into OUT.tmp, renamed OUT;
#   5. genisoimage -dvd-video -udf writes the folder as OUT.iso (via
#      OUT.iso.tmp).
# Does nothing if OUT and OUT.iso both exist; makes only the image if the
# folder exists. Needs about 2.3 GB free beside OUT; took about 7 s from
# nothing on 2 cores.
#
# Needs: ffmpeg, coreutils, bash; --authored and --disc also dvdauthor, --disc
# also genisoimage (apt-get install -y dvdauthor genisoimage); --authored about
# SIZE_MIB + 40 MiB of free disk beside OUT (twice that above 1024). Encoding
# runs under nice. On 2 cores with other jobs running, the clip took about
# 10 s, the repeated stream a few seconds more, the authored one 9-13 s more for 1024 MiB (19 s from
# nothing); the authored stream comes out the same byte for byte each time.
set -euo pipefail

authored=0
disc=0
if [ "${1-}" = --authored ]; then
  authored=1
  shift
elif [ "${1-}" = --disc ]; then
  disc=1
  shift
fi
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
clip_seconds=${CLIP_SECONDS:-60}
pack=2048

# make_clip CLIP: encodes the clip (step 1) unless CLIP is already there.
make_clip() {
  local clip=$1
  [ ! -s "$clip" ] || return 0
  if ! command -v ffmpeg >/dev/null 2>&1; then
    echo "make-stream: ffmpeg not found (apt-get install -y ffmpeg)" >&2
    exit 1
  fi
  echo "make-stream: encoding ${clip_seconds} s clip $clip"
  nice -n 10 ffmpeg -hide_banner -loglevel error -nostdin -y \
    -f lavfi -i "testsrc2=size=720x576:rate=25" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000" \
    -f lavfi -i "sine=frequency=660:sample_rate=48000" \
    -t "$clip_seconds" \
    -map 0:v -map 1:a -map 2:a \
    -c:v mpeg2video -pix_fmt yuv420p -aspect 4:3 \
    -b:v 5M -maxrate 8M -bufsize 1835k -g 15 -bf 2 \
    -c:a:0 ac3 -b:a:0 192k -ac:a:0 2 \
    -c:a:1 mp2 -b:a:1 192k -ac:a:1 2 \
    -fflags +bitexact -flags:v +bitexact -flags:a +bitexact \
    -f dvd -muxrate 10080000 -packetsize "$pack" \
    "$clip.tmp"
  mv "$clip.tmp" "$clip"
}

if [ "$disc" -eq 1 ]; then
  out=${1:-$here/data/disc}
  out=${out%/}
  iso=$out.iso
  if [ -d "$out" ] && [ -s "$iso" ]; then
    echo "make-stream: $out and $iso exist, left as they are"
    exit 0
  fi
  for tool in dvdauthor genisoimage; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "make-stream: $tool not found (apt-get install -y $tool)" >&2
      exit 1
    fi
  done
  outdir=$(dirname "$out")
  mkdir -p "$outdir"
  clip=$outdir/clip-${clip_seconds}s.vob
  make_clip "$clip"
  if [ ! -d "$out" ]; then
    body=$(stat -c %s "$clip")
    # One copy more than fit in 1 GiB: the title goes on into VTS_01_2.VOB.
    copies=$(((1024 * 1024 * 1024) / body + 1))
    work=$(mktemp -d "$outdir/authoring.XXXXXX")
    trap 'rm -rf "$work" "$out.tmp"' EXIT
    ffmpeg -hide_banner -loglevel error -nostdin -t 2 -i "$clip" \
      -map 0:v -map 0:a:0 -c copy -f dvd -muxrate 10080000 -packetsize "$pack" \
      "$work/menu.mpg"
    # dvdauthor runs a file name ending in "|" as a shell command; the clip's
    # path is quoted for that shell, and the whole for XML.
    quoted_clip="'$(printf '%s' "$clip" | sed "s/'/'\\\\''/g")'"
    loop_cmd="ffmpeg -hide_banner -loglevel error -nostdin -stream_loop $((copies - 1))"
    loop_cmd+=" -i $quoted_clip -map 0:v -map 0:a -c copy"
    loop_cmd+=" -f dvd -muxrate 10080000 -packetsize $pack - |"
    xml_escape() { sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' -e 's/"/\&quot;/g'; }
    cat > "$work/disc.xml" <<EOF
<dvdauthor dest="$(printf '%s' "$out.tmp" | xml_escape)">
  <vmgm>
    <menus>
      <video format="pal"/>
      <pgc entry="title"><vob file="$(printf '%s' "$work/menu.mpg" | xml_escape)"/><post>jump title 1;</post></pgc>
    </menus>
  </vmgm>
  <titleset>
    <menus>
      <video format="pal"/>
      <pgc entry="root"><vob file="$(printf '%s' "$work/menu.mpg" | xml_escape)"/><post>jump title 1;</post></pgc>
    </menus>
    <titles>
      <video format="pal"/>
      <pgc><vob file="$(printf '%s' "$loop_cmd" | xml_escape)"/></pgc>
    </titles>
  </titleset>
</dvdauthor>
EOF
    rm -rf "$out.tmp"
    echo "make-stream: authoring a disc of $copies copies of $clip and a menu with dvdauthor"
    if ! VIDEO_FORMAT=PAL nice -n 10 dvdauthor -x "$work/disc.xml" > "$work/dvdauthor.log" 2>&1; then
      tail -n 20 "$work/dvdauthor.log" >&2
      echo "make-stream: dvdauthor failed (its log above)" >&2
      exit 1
    fi
    if [ ! -s "$out.tmp/VIDEO_TS/VTS_01_2.VOB" ]; then
      echo "make-stream: dvdauthor wrote no VTS_01_2.VOB (the title is under 1 GiB)" >&2
      exit 1
    fi
    mv "$out.tmp" "$out"
  fi
  echo "make-stream: writing $iso"
  nice -n 10 genisoimage -quiet -dvd-video -udf -V PSSIFT_BENCH -o "$iso.tmp" "$out"
  mv "$iso.tmp" "$iso"
  echo "make-stream: $out: $(cd "$out/VIDEO_TS" && stat -c '%n %s' ./* | sed 's|^\./||' | paste -sd ' ')"
  echo "make-stream: $iso: $(stat -c %s "$iso") bytes"
  exit 0
fi

size_mib=${1:-1024}
if [ "$authored" -eq 1 ]; then
  out=${2:-$here/data/dvd-authored-1g.vob}
else
  out=${2:-$here/data/dvd-1g.vob}
fi
case $size_mib in
  ''|*[!0-9]*) echo "make-stream: SIZE_MIB must be a whole number of MiB: $size_mib" >&2; exit 2 ;;
esac
if [ "$size_mib" -lt 1 ]; then
  echo "make-stream: SIZE_MIB must be at least 1" >&2; exit 2
fi

if [ -e "$out" ]; then
  echo "make-stream: $out exists ($(stat -c %s "$out") bytes), left as it is"
  exit 0
fi

if [ "$authored" -eq 1 ] && ! command -v dvdauthor >/dev/null 2>&1; then
  echo "make-stream: dvdauthor not found (apt-get install -y dvdauthor)" >&2
  exit 1
fi

outdir=$(dirname "$out")
mkdir -p "$outdir"
clip=$outdir/clip-${clip_seconds}s.vob

make_clip "$clip"

clip_bytes=$(stat -c %s "$clip")
# The clip's packs, without a program end code at its very end if it has one.
body=$clip_bytes
if [ "$clip_bytes" -ge 4 ] && [ "$(tail -c 4 "$clip" | od -An -tx1 | tr -d ' \n')" = "000001b9" ]; then
  body=$((clip_bytes - 4))
fi
if [ $((body % pack)) -ne 0 ]; then
  echo "make-stream: $clip: $body bytes of packs is not a multiple of $pack" >&2
  exit 1
fi
if [ "$(head -c 4 "$clip" | od -An -tx1 | tr -d ' \n')" != "000001ba" ]; then
  echo "make-stream: $clip does not start with a pack header" >&2
  exit 1
fi

target=$((size_mib * 1024 * 1024))

if [ "$authored" -eq 1 ]; then
  # One copy more than fit in SIZE_MIB MiB, so that the title goes on past
  # the cut (for 1024, past VTS_01_1.VOB into VTS_01_2.VOB).
  copies=$((target / body + 1))
  # dvdauthor runs a file name ending in "|" as a shell command and reads
  # its output; the clip's path is quoted for that shell.
  quoted_clip="'$(printf '%s' "$clip" | sed "s/'/'\\\\''/g")'"
  loop_cmd="ffmpeg -hide_banner -loglevel error -nostdin -stream_loop $((copies - 1))"
  loop_cmd+=" -i $quoted_clip -map 0:v -map 0:a -c copy"
  loop_cmd+=" -f dvd -muxrate 10080000 -packetsize $pack -"
  work=$(mktemp -d "$outdir/authoring.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  echo "make-stream: authoring $copies copies of $clip with dvdauthor in $work"
  if ! VIDEO_FORMAT=PAL dvdauthor -o "$work/dvd" -t "$loop_cmd |" > "$work/dvdauthor.log" 2>&1; then
    tail -n 20 "$work/dvdauthor.log" >&2
    echo "make-stream: dvdauthor failed (its log above)" >&2
    exit 1
  fi
  warnings=$(grep -c 'WARN: Discontinuity\|WARN: Audio pts' "$work/dvdauthor.log" || true)
  vobs=("$work"/dvd/VIDEO_TS/VTS_01_[1-9].VOB)
  if [ ! -s "${vobs[0]}" ]; then
    echo "make-stream: dvdauthor wrote no VTS_01_1.VOB" >&2
    exit 1
  fi
  first_bytes=$(stat -c %s "${vobs[0]}")
  title_bytes=$(stat -c %s "${vobs[@]}" | awk '{ t += $1 } END { print t }')
  if [ "$title_bytes" -lt "$target" ]; then
    tail -n 20 "$work/dvdauthor.log" >&2
    echo "make-stream: the title has $title_bytes bytes, fewer than $target (did ffmpeg stop early?)" >&2
    exit 1
  fi
  tmp=$out.tmp
  if [ "$size_mib" -le 1024 ]; then
    # VTS_01_1.VOB (at most 1 GiB), cut to SIZE_MIB MiB if larger.
    if [ "$target" -lt "$first_bytes" ]; then
      truncate -s "$target" "${vobs[0]}"
    fi
    mv "${vobs[0]}" "$tmp"
  else
    # Past the first VOB file: the title's files joined, each removed once
    # copied, cut at SIZE_MIB MiB.
    : > "$tmp"
    for vob in "${vobs[@]}"; do
      cat "$vob" >> "$tmp"
      rm -f "$vob"
      [ "$(stat -c %s "$tmp")" -lt "$target" ] || break
    done
    [ "$(stat -c %s "$tmp")" -le "$target" ] || truncate -s "$target" "$tmp"
  fi
  mv "$tmp" "$out"
  bytes=$(stat -c %s "$out")
  nav=$(od -An -tx1 -j 38 -N 6 "$out" | tr -d ' \n')
  if [ "$nav" != 000001bf03d4 ]; then
    echo "make-stream: $out does not start with a nav pack (bytes 38-43: $nav)" >&2
    exit 1
  fi
  echo "make-stream: $out: $bytes bytes ($((bytes / pack)) packs of $pack bytes;" \
       "from a dvdauthor title of $copies copies of a $body-byte clip" \
       "in ${#vobs[@]} VOB files; dvdauthor warned of $warnings one-tick audio steps)"
  exit 0
fi

copies=$((target / body))
rest=$((target % body))   # a multiple of $pack, since both are

tmp=$out.tmp
: > "$tmp"
if [ "$body" -eq "$clip_bytes" ]; then
  for ((i = 0; i < copies; i++)); do cat "$clip" >> "$tmp"; done
else
  for ((i = 0; i < copies; i++)); do head -c "$body" "$clip" >> "$tmp"; done
fi
if [ "$rest" -gt 0 ]; then
  head -c "$rest" "$clip" >> "$tmp"
fi
printf '\000\000\001\271' >> "$tmp"
mv "$tmp" "$out"

bytes=$(stat -c %s "$out")
echo "make-stream: $out: $bytes bytes ($((bytes / pack)) packs of $pack bytes + end code;" \
     "$copies whole copies of a $body-byte clip + $((rest / pack)) packs)"
