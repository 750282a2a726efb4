#!/usr/bin/env bash
# Builds the small DVD-Video discs of the disc tests into OUTDIR (made afresh):
#
#   pal/VIDEO_TS        PAL, a VMG menu; title set 1 with a menu and two titles of chapters,
#                       its title VOBS cut by hand into VTS_01_1.VOB and VTS_01_2.VOB at a
#                       sector boundary inside a VOBU; title set 2 with one title
#   ntsc/VIDEO_TS       NTSC, no menus; one title set with one title of chapters
#   NAME_lower/video_ts the same disc with every name in lower case
#   NAME_udf.iso        the disc as an image with ISO 9660 and UDF (genisoimage -dvd-video)
#   NAME_iso.iso        the disc as a pure ISO 9660 image, without UDF
#   NAME_rr.iso         the lower-case folder as an ISO 9660 image with Rock Ridge (xorriso)
#   square/VIDEO_TS     PAL, one title from a clip of square samples (aspect_ratio_information
#                       1): dvdauthor writes 16:9 into its sequence headers and 4:3 into the IFO
#   example/VIDEO_TS    PAL, one title set: title 1 a VOB of 6 s (GOP 15, chapters at 0, 2 and
#                       4 s), title 2 a second VOB
#   nodisc_udf.iso      an image with UDF and ISO 9660 of a folder holding an empty VIDEO_TS
#   nodisc_iso.iso      the same without UDF
#
# The clips are a few seconds of ffmpeg's test pattern at a low rate: each disc is a few MB, and
# the whole set takes a few seconds. With the same tools the folders are the same bytes on every
# run and the images differ only in the times they record; encoded sizes may differ between
# tool versions, the layout does not.
set -euo pipefail
out=${1:?usage: make_discs.sh OUTDIR}
rm -rf "$out"
mkdir -p "$out/clips"
export SOURCE_DATE_EPOCH=1700000000
export TZ=UTC

# clip NAME STANDARD SECONDS [ASPECT [GOP]]: an MPEG-2 program stream for dvdauthor, video and
# MPEG audio; 4:3 unless ASPECT is "square" (the test pattern's own square samples); GOPs of 12
# frames unless GOP says.
clip() {
  local size rate aspect=(-aspect 4:3) gop=${5:-12}
  if [ "$2" = pal ]; then size=720x576 rate=25; else size=720x480 rate=30000/1001; fi
  if [ "${4:-4:3}" = square ]; then aspect=(-vf setsar=1); fi
  ffmpeg -nostdin -loglevel error -y \
    -f lavfi -i "testsrc=size=$size:rate=$rate" -f lavfi -i "sine=frequency=440:sample_rate=48000" \
    -t "$3" -target "$2-dvd" "${aspect[@]}" -b:v 600k -maxrate 2000k -bufsize 1835k -g "$gop" \
    -c:a mp2 -b:a 64k -ac 1 -fflags +bitexact -flags +bitexact "$out/clips/$1.mpg"
}

clip pal_menu pal 1
clip pal_a pal 4
clip pal_b pal 3
clip pal_c pal 2
clip ntsc_a ntsc 3
clip square_a pal 2 square
clip example_a pal 6 4:3 15
clip example_b pal 2 4:3 15

cat > "$out/clips/pal.xml" <<EOF
<dvdauthor dest="$out/pal">
  <vmgm>
    <menus>
      <video format="pal"/>
      <pgc entry="title"><vob file="$out/clips/pal_menu.mpg"/><post>jump title 1;</post></pgc>
    </menus>
  </vmgm>
  <titleset>
    <menus>
      <video format="pal"/>
      <pgc entry="root"><vob file="$out/clips/pal_menu.mpg"/><post>jump title 1;</post></pgc>
    </menus>
    <titles>
      <video format="pal"/>
      <pgc><vob file="$out/clips/pal_a.mpg" chapters="0,1,2,3"/></pgc>
      <pgc><vob file="$out/clips/pal_b.mpg" chapters="0,1.5"/></pgc>
    </titles>
  </titleset>
  <titleset>
    <titles>
      <video format="pal"/>
      <pgc><vob file="$out/clips/pal_c.mpg" chapters="0,1"/></pgc>
    </titles>
  </titleset>
</dvdauthor>
EOF
cat > "$out/clips/ntsc.xml" <<EOF
<dvdauthor dest="$out/ntsc">
  <vmgm/>
  <titleset>
    <titles>
      <video format="ntsc"/>
      <pgc><vob file="$out/clips/ntsc_a.mpg" chapters="0,1,2"/></pgc>
    </titles>
  </titleset>
</dvdauthor>
EOF
cat > "$out/clips/square.xml" <<EOF
<dvdauthor dest="$out/square">
  <vmgm/>
  <titleset>
    <titles>
      <video format="pal"/>
      <pgc><vob file="$out/clips/square_a.mpg"/></pgc>
    </titles>
  </titleset>
</dvdauthor>
EOF
cat > "$out/clips/example.xml" <<EOF
<dvdauthor dest="$out/example">
  <vmgm/>
  <titleset>
    <titles>
      <video format="pal"/>
      <pgc><vob file="$out/clips/example_a.mpg" chapters="0,2,4"/></pgc>
      <pgc><vob file="$out/clips/example_b.mpg"/></pgc>
    </titles>
  </titleset>
</dvdauthor>
EOF
export VIDEO_FORMAT=PAL
dvdauthor -x "$out/clips/example.xml" >"$out/clips/example.log" 2>&1
dvdauthor -x "$out/clips/pal.xml" >"$out/clips/pal.log" 2>&1
dvdauthor -x "$out/clips/square.xml" >"$out/clips/square.log" 2>&1
export VIDEO_FORMAT=NTSC
dvdauthor -x "$out/clips/ntsc.xml" >"$out/clips/ntsc.log" 2>&1

# Cuts pal's VTS_01_1.VOB in two at a sector near its middle that is not a NAV pack's (the
# pack there carries no system header), so that the VOBU around it runs across the join.
vts="$out/pal/VIDEO_TS"
sectors=$(( $(stat -c %s "$vts/VTS_01_1.VOB") / 2048 ))
cut=$(( sectors / 2 ))
while [ "$(od -An -tx1 -j $(( cut * 2048 + 14 )) -N4 "$vts/VTS_01_1.VOB" | tr -d ' \n')" = 000001bb ]; do
  cut=$(( cut + 1 ))
done
tail -c +$(( cut * 2048 + 1 )) "$vts/VTS_01_1.VOB" > "$vts/VTS_01_2.VOB"
truncate -s $(( cut * 2048 )) "$vts/VTS_01_1.VOB"

rm -rf "$out/clips"
for disc in pal ntsc; do
  touch -d @$SOURCE_DATE_EPOCH "$out/$disc/VIDEO_TS"/* "$out/$disc/VIDEO_TS"
  # The same disc with every name in lower case.
  mkdir -p "$out/${disc}_lower/video_ts"
  for f in "$out/$disc/VIDEO_TS"/*; do
    name=$(basename "$f")
    cp "$f" "$out/${disc}_lower/video_ts/${name,,}"
  done
  # The images: ISO 9660 with UDF as for a DVD-Video, and ISO 9660 alone.
  genisoimage -quiet -dvd-video -V "${disc^^}" -o "$out/${disc}_udf.iso" "$out/$disc"
  genisoimage -quiet -V "${disc^^}" -o "$out/${disc}_iso.iso" "$out/$disc"
  xorriso -no_rc -report_about SORRY -as mkisofs -quiet -R -V "${disc^^}" \
    -o "$out/${disc}_rr.iso" "$out/${disc}_lower" 2>/dev/null
done
for disc in square example; do
  touch -d @$SOURCE_DATE_EPOCH "$out/$disc/VIDEO_TS"/* "$out/$disc/VIDEO_TS"
done
rm -rf "$out/pal/AUDIO_TS" "$out/ntsc/AUDIO_TS" "$out/square/AUDIO_TS" "$out/example/AUDIO_TS"
mkdir -p "$out/nodisc/VIDEO_TS"
echo "not a disc" > "$out/nodisc/README.TXT"
genisoimage -quiet -udf -o "$out/nodisc_udf.iso" "$out/nodisc"
genisoimage -quiet -o "$out/nodisc_iso.iso" "$out/nodisc"
rm -rf "$out/nodisc"
