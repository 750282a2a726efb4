// Framing through the public interface: small hand-made streams laid out as packets, with the
// units, their numbers, offsets, sizes and timestamps, and the framing losses that come back.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "units/units_harness.h"

namespace {

constexpr int64_t kSecond = 27000000;
constexpr int64_t kPts1s = 90000;

bool ticks_are(const Ticks& t, int64_t num, int64_t den = 1) { return t.num == num && t.den == den; }

// Each unit in emission order: numbered 0, 1, 2, ... in the order of their first bytes.
void expect_numbered_by_offset(const std::vector<UnitRecord>& units) {
  for (size_t i = 0; i < units.size(); ++i) {
    EXPECT_EQ(units[i].unit, i);
    if (i > 0) {
      EXPECT_LT(units[i - 1].offset, units[i].offset) << "unit " << i;
    }
  }
}

struct Expected {
  uint8_t stream_id;
  const char* kind;
  uint64_t offset, size, last_offset;
  bool has_pts;
  bool has_td, inferred;
  int64_t td;  // whole ticks
};

void expect_units(const std::vector<UnitRecord>& got, const std::vector<Expected>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    const UnitRecord& u = got[i];
    const Expected& w = want[i];
    SCOPED_TRACE(testing::Message() << "unit " << i);
    EXPECT_EQ(u.key.stream_id, w.stream_id);
    EXPECT_STREQ(u.kind, w.kind);
    EXPECT_EQ(u.offset, w.offset);
    EXPECT_EQ(u.size, w.size);
    EXPECT_EQ(u.last_offset, w.last_offset);
    EXPECT_EQ(u.has_pts, w.has_pts);
    EXPECT_EQ(u.has_td, w.has_td);
    if (u.has_td && w.has_td) {
      EXPECT_EQ(u.inferred, w.inferred);
      EXPECT_TRUE(ticks_are(u.td, w.td)) << static_cast<int64_t>(u.td.num) << "/" << u.td.den;
    }
  }
}

// An I picture whose successor's picture start code is split over two video packets, with an
// audio frame between them.
void split_start_code(UnitsHarness& h) {
  h.pack(kSecond);
  h.packet(0xE0, seq_header(4) + gop_header() + picture(1) + slice(100) + std::vector<uint8_t>{0, 0},
           93003, kPts1s);
  h.packet(0xC0, mp2_frame(), kPts1s);
  h.packet(0xE0, std::vector<uint8_t>{0x01, 0x00, 0x00, 0x10, 0xFF, 0xF8} + slice(50), 99999);
  h.finish();
}

TEST(UnitsFramingTest, PictureRecognisedInALaterPacketKeepsItsPlaceInTheNumbering) {
  UnitsHarness h;
  split_start_code(h);
  // Video data at 33..166 and 771..830, audio at 181..756. The P picture begins with the two
  // zero bytes at 165, before the audio frame; no picture start code begins in the second
  // video packet, so its PTS goes to no unit and the P picture's time is inferred.
  expect_units(h.units, {
                            {0xE0, "I", 33, 132, 164, true, true, false, kSecond},
                            {0xE0, "P", 165, 62, 830, false, true, true, kSecond + 900900},
                            {0xC0, "frame", 181, 576, 756, true, true, false, kSecond},
                        });
  expect_numbered_by_offset(h.units);
  EXPECT_EQ(h.units[0].pts, 93003u);
  EXPECT_EQ(h.units[0].dts, 90000u);
  EXPECT_EQ(h.units[1].index, 1u);
  EXPECT_EQ(h.units[1].packet, 0u);
  EXPECT_EQ(h.units[2].index, 0u);
  EXPECT_TRUE(h.losses.empty());
}

// A unit whose beginning is recognised only in a later packet of its stream, after another
// stream's unit has been framed completely, still takes the number of its first byte.
TEST(UnitsFramingTest, UnitsRecognisedLateAreNumberedByTheirFirstByte) {
  struct Case {
    const char* name;
    uint8_t late_id;                 // the stream whose unit is recognised late
    std::vector<uint8_t> first_part;  // its first packet: ends inside a start code or header
    std::vector<uint8_t> second_part;
    uint64_t late_first_byte;       // that unit's first byte
    std::vector<uint8_t> order;     // stream ids of the units in number order
  };
  const std::vector<uint8_t> seq = seq_header(4);
  const std::vector<uint8_t> frame = mp2_frame();
  const Case cases[] = {
      // The stream's first unit: its sequence header is split after 00 00 01.
      {"first video unit", 0xE0, slice_of(seq, 0, 3),
       slice_of(seq, 3, seq.size()) + gop_header() + picture(1) + slice(40) + picture(2) + slice(40),
       33, {0xE0, 0xC1, 0xE0}},
      // The second MPEG audio frame: only two bytes of its header in the first packet.
      {"second audio frame", 0xC0, frame + slice_of(frame, 0, 2), slice_of(frame, 2, 576), 33 + 576,
       {0xC0, 0xC0, 0xC1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UnitsHarness h;
    h.pack(kSecond);
    h.packet(c.late_id, c.first_part, kPts1s, kPts1s);  // data from 33 on
    h.packet(0xC1, mp2_frame(), kPts1s);                 // a whole frame of another stream
    h.packet(c.late_id, c.second_part);
    h.finish();
    ASSERT_EQ(h.units.size(), c.order.size());
    expect_numbered_by_offset(h.units);
    for (size_t i = 0; i < c.order.size(); ++i) EXPECT_EQ(h.units[i].key.stream_id, c.order[i]) << i;
    EXPECT_EQ(h.units[c.order[0] == 0xE0 ? 0 : 1].offset, c.late_first_byte);
  }
}

// Two 576-byte frames: the first over three packets and two packs, the second beginning in the
// third packet, whose PTS is the second frame's.
void frames_over_packets(UnitsHarness& h) {
  const std::vector<uint8_t> f0 = mp2_frame();
  const std::vector<uint8_t> f1 = mp2_frame();
  h.pack(kSecond);
  h.packet(0xC0, slice_of(f0, 0, 100), kPts1s);
  h.pack(kSecond + 100000);
  h.packet(0xC0, slice_of(f0, 100, 400));
  h.packet(0xC0, slice_of(f0, 400, 576) + slice_of(f1, 0, 200), kPts1s + 2160);
  h.packet(0xC0, slice_of(f1, 200, 576));
  h.finish();
}

TEST(UnitsFramingTest, AudioFrameOverThreePacketsAndATimestampOfTheSecondFrame) {
  UnitsHarness h;
  frames_over_packets(h);
  expect_units(h.units, {
                            {0xC0, "frame", 28, 576, 640, true, true, false, kSecond},
                            {0xC0, "frame", 641, 576, 1225, true, true, false, kSecond + 648000},
                        });
  EXPECT_EQ(h.units[0].pack, 0u);
  EXPECT_EQ(h.units[0].last_pack, 1u);
  EXPECT_EQ(h.units[0].pts, 90000u);
  EXPECT_EQ(h.units[1].pack, 1u);
  EXPECT_EQ(h.units[1].packet, 2u);
  EXPECT_EQ(h.units[1].pts, 92160u);
}

TEST(UnitsFramingTest, InferredDecodeTimesAreExactFractions) {
  // MPEG-1 Layer II 192 kbit/s at 44.1 kHz: 626 bytes, 1152 / 44100 s = 34560000/49 ticks.
  const std::vector<uint8_t> frame = std::vector<uint8_t>{0xFF, 0xFD, 0xA0, 0x00} + fill(622);
  UnitsHarness h;
  h.pack(kSecond);
  h.packet(0xC0, frame + frame + frame, kPts1s);
  h.finish();
  ASSERT_EQ(h.units.size(), 3u);
  EXPECT_TRUE(ticks_are(h.units[0].td, kSecond));
  EXPECT_FALSE(h.units[0].inferred);
  EXPECT_TRUE(h.units[1].inferred);
  EXPECT_TRUE(ticks_are(h.units[1].td, 1357560000, 49));  // (27000000*49 + 34560000) / 49
  EXPECT_TRUE(ticks_are(h.units[2].td, 1392120000, 49));
}

TEST(UnitsFramingTest, FramingLossAndRecovery) {
  struct Case {
    const char* name;
    std::vector<uint8_t> tail;  // after one good frame at 28..603
    std::vector<uint64_t> sizes;
    std::vector<uint64_t> loss_bytes;  // each lost at 604, where the first frame ends
  };
  const std::vector<uint8_t> bad_header = {0xFF, 0xFD, 0xF4, 0x00};  // bitrate index 1111
  const Case cases[] = {
      {"garbage then a frame", fill(10, 0x00) + mp2_frame(), {576, 586}, {10}},
      {"invalid header then a frame", bad_header + mp2_frame(), {576, 580}, {4}},
      {"garbage to the end", fill(50, 0x00), {576}, {50}},
      {"less than a header", std::vector<uint8_t>{0xFF, 0xFD, 0xA4}, {576}, {}},
      {"a cut frame", slice_of(mp2_frame(), 0, 300), {576, 300}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UnitsHarness h;
    h.pack(kSecond);
    h.packet(0xC0, mp2_frame() + c.tail, kPts1s);
    h.finish();
    ASSERT_EQ(h.units.size(), c.sizes.size());
    for (size_t i = 0; i < c.sizes.size(); ++i) EXPECT_EQ(h.units[i].size, c.sizes[i]);
    if (c.sizes.size() > 1) {
      EXPECT_EQ(h.units[1].offset, 604u);  // the skipped bytes belong to the next frame
      EXPECT_TRUE(ticks_are(h.units[1].td, kSecond + 648000));
    }
    ASSERT_EQ(h.losses.size(), c.loss_bytes.size());
    for (size_t i = 0; i < c.loss_bytes.size(); ++i) {
      EXPECT_EQ(h.losses[i].offset, 604u);
      EXPECT_EQ(h.losses[i].pack, 0u);
      EXPECT_EQ(h.losses[i].bytes, c.loss_bytes[i]);
      EXPECT_EQ(h.losses[i].key.stream_id, 0xC0);
    }
  }
}

std::vector<uint8_t> lpcm_header(int pointer, uint8_t substream = 0xA0) {
  return {substream, 0x07, static_cast<uint8_t>(pointer >> 8), static_cast<uint8_t>(pointer & 0xFF),
          0x00, 0x01, 0x80};  // 16 bits, 48 kHz, 2 channels: 320-byte frames
}

// LPCM data at stream positions 0..999, 1000..1999, 2000..2499 (file 35.., 1056.., 2072..). The
// first pointer starts the grid at 100; the second lands on the grid at 1060; the third (2010)
// misses it (2020).
void lpcm_stream(UnitsHarness& h) {
  h.vob = true;
  h.pack(kSecond);
  h.packet(0xBD, lpcm_header(4 + 100) + fill(1000, 0x11), kPts1s);
  h.packet(0xBD, lpcm_header(4 + 60) + fill(1000, 0x11), kPts1s + 450);
  h.packet(0xBD, lpcm_header(4 + 10) + fill(500, 0x11));
  h.finish();
}

TEST(UnitsFramingTest, LpcmGridFromTheFirstPointerAndALossWhereAPointerMissesIt) {
  UnitsHarness h;
  lpcm_stream(h);
  const uint8_t bd = 0xBD;
  expect_units(h.units, {
                            {bd, "frame", 35, 420, 454, true, true, false, kSecond},
                            {bd, "frame", 455, 320, 774, false, true, true, kSecond + 45000},
                            {bd, "frame", 775, 320, 1115, false, true, true, kSecond + 90000},
                            {bd, "frame", 1116, 320, 1435, true, true, false, kSecond + 135000},
                            {bd, "frame", 1436, 320, 1755, false, true, true, kSecond + 180000},
                            {bd, "frame", 1756, 310, 2081, false, true, true, kSecond + 225000},
                            {bd, "frame", 2082, 320, 2401, false, true, true, kSecond + 270000},
                            {bd, "frame", 2402, 170, 2571, false, true, true, kSecond + 315000},
                        });
  for (const UnitRecord& u : h.units) EXPECT_EQ(u.key.substream, 0xA0);
  ASSERT_EQ(h.losses.size(), 1u);
  EXPECT_EQ(h.losses[0].offset, 2082u);  // where the pointer lands, off the grid
  EXPECT_EQ(h.losses[0].bytes, 310u);      // the frame it cuts
  EXPECT_EQ(h.losses[0].key.substream, 0xA0);
}

std::vector<uint8_t> spu(size_t size) {
  return std::vector<uint8_t>{static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size & 0xFF)} +
         fill(size - 2, 0x33);
}

// A and B back to back (B over two packets), a size of 2 that loses framing until the next
// packet with a PTS, D there, then E cut by the next packet with a PTS, and F.
void subpicture_stream(UnitsHarness& h) {
  h.vob = true;
  const std::vector<uint8_t> b = spu(20);
  const std::vector<uint8_t> e = spu(30);
  const std::vector<uint8_t> id = {0x20};
  h.pack(kSecond);
  h.packet(0xBD, id + spu(10) + slice_of(b, 0, 5), kPts1s);
  h.packet(0xBD, id + slice_of(b, 5, 20) + std::vector<uint8_t>{0x00, 0x02} + fill(6, 0x44));
  h.packet(0xBD, id + spu(8) + slice_of(e, 0, 4), kPts1s + 9000);
  h.packet(0xBD, id + spu(12), kPts1s + 18000);
  h.finish();
}

TEST(UnitsFramingTest, SubpictureUnitsLossesAndCuts) {
  UnitsHarness h;
  subpicture_stream(h);
  const uint8_t bd = 0xBD;
  expect_units(h.units, {
                            {bd, "spu", 29, 10, 38, true, true, false, kSecond},
                            {bd, "spu", 39, 20, 68, false, false, false, 0},
                            {bd, "spu", 69, 16, 99, true, true, false, kSecond + 2700000},
                            {bd, "spu", 100, 4, 103, false, false, false, 0},
                            {bd, "spu", 119, 12, 130, true, true, false, kSecond + 5400000},
                        });
  ASSERT_EQ(h.losses.size(), 2u);
  EXPECT_EQ(h.losses[0].offset, 69u);  // the bad size field, to D's packet
  EXPECT_EQ(h.losses[0].bytes, 8u);
  EXPECT_EQ(h.losses[1].offset, 119u);  // E, cut by the last packet's PTS at its first byte
  EXPECT_EQ(h.losses[1].bytes, 4u);
}

std::vector<uint8_t> ac3_frame() {
  return std::vector<uint8_t>{0x0B, 0x77, 0x12, 0x34, 0x08} + fill(251);  // 64 kbit/s, 48 kHz
}

std::vector<uint8_t> dts_frame() {
  // NBLKS 15, FSIZE 1005, SFREQ 13 (48 kHz): 1006 bytes of 512 samples.
  return std::vector<uint8_t>{0x7F, 0xFE, 0x80, 0x01, 0xFC, 0x3C, 0x3E, 0xD0, 0xB4} + fill(997);
}

TEST(UnitsFramingTest, Ac3AndDtsFramesInDvdFiles) {
  struct Case {
    uint8_t substream;
    std::vector<uint8_t> frame;
    int64_t duration;  // ticks
  };
  const Case cases[] = {
      {0x80, ac3_frame(), 864000},  // 1536 / 48000 s
      {0x89, dts_frame(), 288000},  // 512 / 48000 s
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.substream});
    UnitsHarness h;
    h.vob = true;
    h.pack(kSecond);
    const uint64_t at = h.packet(0xBD, std::vector<uint8_t>{c.substream, 2, 0, 1} + c.frame + c.frame,
                                 kPts1s);
    h.finish();
    const uint64_t size = c.frame.size();
    expect_units(h.units, {
                              {0xBD, "frame", at + 4, size, at + 3 + size, true, true, false, kSecond},
                              {0xBD, "frame", at + 4 + size, size, at + 3 + 2 * size, false, true,
                               true, kSecond + c.duration},
                          });
    for (const UnitRecord& u : h.units) {
      EXPECT_TRUE(u.key.has_substream);
      EXPECT_EQ(u.key.substream, c.substream);
    }
  }
}

TEST(UnitsFramingTest, StreamsWithoutUnits) {
  struct Case {
    const char* name;
    bool vob;
    uint8_t stream_id;
    std::vector<uint8_t> payload;
  };
  const Case cases[] = {
      {"AC3 outside a DVD file", false, 0xBD, std::vector<uint8_t>{0x80, 1, 0, 1} + ac3_frame()},
      {"PCM 0xA8", true, 0xBD, lpcm_header(4, 0xA8) + fill(640)},
      {"unknown substream", true, 0xBD, std::vector<uint8_t>{0x60} + mp2_frame()},
      {"empty private stream 1", true, 0xBD, {}},
      {"padding", false, 0xBE, mp2_frame()},
      {"private stream 2", true, 0xBF, mp2_frame()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UnitsHarness h;
    h.vob = c.vob;
    h.pack(kSecond);
    h.packet(c.stream_id, c.payload, kPts1s);
    h.finish();
    EXPECT_TRUE(h.units.empty());
    EXPECT_TRUE(h.losses.empty());
  }
}

// A payload shorter than its substream header puts nothing in: the frame that follows in the
// next packet is the stream's first byte.
TEST(UnitsFramingTest, PayloadShorterThanItsSubstreamHeader) {
  UnitsHarness h;
  h.vob = true;
  h.pack(kSecond);
  h.packet(0xBD, std::vector<uint8_t>{0x80, 1, 0}, kPts1s);
  const uint64_t at = h.packet(0xBD, std::vector<uint8_t>{0x80, 1, 0, 1} + ac3_frame());
  h.finish();
  ASSERT_EQ(h.units.size(), 1u);
  EXPECT_EQ(h.units[0].offset, at + 4);
  EXPECT_EQ(h.units[0].size, 256u);
  EXPECT_FALSE(h.units[0].has_pts);
}

// The same streams fed in spans of every small size give the same units and losses.
TEST(UnitsFramingTest, SpansSplitAnywhereGiveTheSameUnits) {
  const std::function<void(UnitsHarness&)> fixtures[] = {split_start_code, frames_over_packets,
                                                         lpcm_stream, subpicture_stream};
  for (size_t f = 0; f < std::size(fixtures); ++f) {
    UnitsHarness whole;
    fixtures[f](whole);
    for (size_t span : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{7}}) {
      SCOPED_TRACE(testing::Message() << "fixture " << f << " span " << span);
      UnitsHarness split;
      split.span = span;
      fixtures[f](split);
      ASSERT_EQ(split.units.size(), whole.units.size());
      for (size_t i = 0; i < whole.units.size(); ++i) {
        const UnitRecord& a = whole.units[i];
        const UnitRecord& b = split.units[i];
        EXPECT_EQ(a.unit, b.unit);
        EXPECT_EQ(a.offset, b.offset);
        EXPECT_EQ(a.size, b.size);
        EXPECT_EQ(a.last_offset, b.last_offset);
        EXPECT_STREQ(a.kind, b.kind);
        EXPECT_EQ(a.has_pts, b.has_pts);
        EXPECT_EQ(a.has_td, b.has_td);
        EXPECT_TRUE(a.td.num == b.td.num && a.td.den == b.td.den);
      }
      ASSERT_EQ(split.losses.size(), whole.losses.size());
      for (size_t i = 0; i < whole.losses.size(); ++i) {
        EXPECT_EQ(split.losses[i].offset, whole.losses[i].offset);
        EXPECT_EQ(split.losses[i].bytes, whole.losses[i].bytes);
      }
    }
  }
}

}  // namespace
