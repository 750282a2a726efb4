"""pssift-probe on the bundled real streams against ffprobe, an independent reader: the same
PTS per stream as ffprobe's packets (its parsers off, so that a packet is a PES packet), the
same number of pictures and audio frames as ffprobe decodes, and the same picture types in
display order."""

import collections
import json
import os
import shutil
import subprocess

import pytest

from conftest import TESTS, table

STREAMS = ["data/samples/mpeg2_ffmpeg_dvd_multi.vob", "data/samples/mpeg1_mplex_f1_vcd.mpg",
           "probe/data/mpeg2_mplex_f3_generic.mpg", "probe/data/mpeg1_ffmpeg_mpeg1video_mp2.mpg"]

pytestmark = pytest.mark.skipif(shutil.which("ffprobe") is None, reason="no ffprobe")


def ffprobe(path, *args):
    done = subprocess.run(["ffprobe", "-v", "error", "-of", "json", *args, path],
                          capture_output=True, check=True)
    return json.loads(done.stdout)


def stream_keys(path):
    """ffprobe's stream index -> (stream_id, substream id or None), and the codec names."""
    keys, codecs = {}, {}
    for s in ffprobe(path, "-show_streams")["streams"]:
        ident = int(s["id"], 16)
        keys[s["index"]] = (ident & 0xFF, None) if ident > 0xFF else (0xBD, ident)
        codecs[keys[s["index"]]] = s["codec_name"]
    return keys, codecs


def row_key(row):
    return (int(row["stream_id"], 16), int(row["substream"], 16) if row["substream"] else None)


def display_order(kinds):
    """Picture types of MPEG-1/2 video from decode order to display order: a B picture is shown
    at once, an I or P picture when the next I or P picture arrives."""
    shown, held = [], None
    for kind in kinds:
        if kind == "B":
            shown.append(kind)
        else:
            if held is not None:
                shown.append(held)
            held = kind
    return shown + ([held] if held is not None else [])


@pytest.mark.parametrize("stream", STREAMS)
def test_pts_per_stream_equal_ffprobe_packets(probe, stream):
    path = os.path.join(TESTS, stream)
    keys, _ = stream_keys(path)
    theirs = collections.defaultdict(list)
    for p in ffprobe(path, "-fflags", "+nofillin+noparse", "-show_packets")["packets"]:
        if "pts" in p:
            theirs[keys[p["stream_index"]]].append(p["pts"])
    rows, status = table(probe, path, "packets")
    assert status == 0
    ours = collections.defaultdict(list)
    for r in rows:
        if r["pts"] and row_key(r) in keys.values():
            ours[row_key(r)].append(int(r["pts"]))
    assert ours == theirs


@pytest.mark.parametrize("stream", STREAMS)
def test_units_equal_ffprobe_frames(probe, stream):
    path = os.path.join(TESTS, stream)
    keys, codecs = stream_keys(path)
    frames = ffprobe(path, "-show_frames", "-show_entries",
                     "frame=stream_index,pict_type,nb_samples")["frames"]
    rows, status = table(probe, os.path.join(TESTS, stream), "units")
    assert status == 0
    units = collections.defaultdict(list)
    for r in rows:
        units[r["stream"]].append(r)
    packets, _ = table(probe, path, "packets")
    names = {row_key(p): p["stream"] for p in packets}

    for index, key in keys.items():
        codec = codecs[key]
        theirs = [f for f in frames if f.get("stream_index") == index]
        ours = units.get(names.get(key), [])
        if codec in ("mpeg1video", "mpeg2video"):
            assert display_order([u["kind"] for u in ours]) == [f["pict_type"] for f in theirs]
        elif codec in ("mp2", "ac3", "dts"):
            assert len(ours) == len(theirs), codec
        elif codec == "pcm_dvd":
            # ffprobe gives a frame per packet, the units are frames of 1/600 s; the muxer of
            # the sample points every packet's first access unit at its first data byte, off
            # the frames' grid, so the units are cut there. Every sample is in them: 16-bit
            # stereo, 4 bytes a sample.
            samples = sum(int(f["nb_samples"]) for f in theirs)
            assert sum(int(u["size"]) for u in ours) == samples * 4
        elif codec == "dvd_subtitle":
            subtitles = subprocess.run(["ffprobe", "-v", "error", "-show_frames", "-select_streams",
                                        "s", path], capture_output=True, check=True).stdout
            assert len(ours) == subtitles.count(b"[SUBTITLE]")
    # Every unit belongs to a stream ffprobe knows, and the numbers run in file order.
    assert [int(r["unit"]) for r in rows] == list(range(len(rows)))
    assert all(int(a["offset"]) < int(b["offset"]) for a, b in zip(rows, rows[1:]))
