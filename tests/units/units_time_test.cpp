// Decode times: 33-bit wrap, clock restarts, video frame durations and still pictures.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "units/units_harness.h"

namespace {

// The clock the decode times are checked in: 27 MHz ticks, so a 90 kHz timestamp t becomes t *
// 300.
constexpr int64_t kSecond = 27000000;
// Timestamps are 33-bit, so coded values wrap at this count.
constexpr int64_t kWrap = int64_t{1} << 33;

// Decode times are rationals; only an exact whole number of ticks with denominator 1 passes.
bool ticks_are(const Ticks& t, int64_t num) { return t.num == num && t.den == 1; }

// Each coded PTS is unwrapped to the value nearest the running clock: in "wraps forward" 1080
// after kWrap - 1080 lies 2160 ahead, not kWrap - 2160 behind. A distance of exactly 2^32 is left
// unwrapped, while 2^32 + 1 moves the value up by one wrap.
TEST(UnitsTimeTest, TimestampsUnwrapToTheNearestValue) {
  struct Case {
    const char* name;
    int64_t scr_base;             // 90 kHz
    std::vector<int64_t> pts;     // coded, one packet and frame each
    std::vector<int64_t> td90;    // unwrapped
  };
  const Case cases[] = {
      {"wraps forward", kWrap - 3000, {kWrap - 1080, 1080}, {kWrap - 1080, kWrap + 1080}},
      {"first before the clock's wrap", 100, {kWrap - 50, 2110}, {-50, 2110}},
      {"exactly 2^32 below is not wrapped", (int64_t{1} << 32) + 10, {10}, {10}},
      {"just over 2^32 below is", (int64_t{1} << 32) + 11, {10}, {kWrap + 10}},
      {"twice round", kWrap - 100, {kWrap - 100, (int64_t{1} << 32) - 200, kWrap - 300, 100},
       {kWrap - 100, kWrap + (int64_t{1} << 32) - 200, 2 * kWrap - 300, 2 * kWrap + 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UnitsHarness h;
    // The pack clock is given in 27 MHz ticks, so the 90 kHz base is scaled by 300.
    h.pack(static_cast<uint64_t>(c.scr_base) * 300);
    for (int64_t pts : c.pts) h.packet(0xC0, mp2_frame(), pts);
    // No PTS here, so its time is the previous one plus one frame: 648000 ticks, 24 ms.
    h.packet(0xC0, mp2_frame());  // inferred from the last coded one
    h.finish();
    ASSERT_EQ(h.units.size(), c.pts.size() + 1);
    for (size_t i = 0; i < c.td90.size(); ++i) {
      EXPECT_TRUE(ticks_are(h.units[i].td, c.td90[i] * 300)) << i;
      EXPECT_EQ(h.units[i].pts, static_cast<uint64_t>(c.pts[i]));
    }
    EXPECT_TRUE(h.units.back().inferred);
    EXPECT_TRUE(ticks_are(h.units.back().td, c.td90.back() * 300 + 648000));
  }
}

TEST(UnitsTimeTest, ClockRestartStartsASegment) {
  const std::vector<uint8_t> f1 = mp2_frame();
  UnitsHarness h;
  h.pack(kSecond);
  h.packet(0xC0, mp2_frame(), 90000);
  // Only the first 100 of the frame's 576 bytes go here, with the PTS that belongs to that frame.
  h.packet(0xC0, slice_of(f1, 0, 100), 92160);  // frame 1 begins in segment 0 ...
  // The pack clock drops from 1 s to 0.1 s, which counts as a restart.
  h.pack(kSecond / 10);                         // the clock falls: segment 1
  h.packet(0xC0, slice_of(f1, 100, 576));       // ... and ends in segment 1
  h.packet(0xC0, mp2_frame(), 9000);
  h.packet(0xC0, mp2_frame());
  h.finish();
  ASSERT_EQ(h.units.size(), 4u);
  EXPECT_EQ(h.units[0].segment, 0u);
  EXPECT_TRUE(ticks_are(h.units[0].td, kSecond));
  // Frame 1 shows the PTS it took, but that came from the old segment: no decode time, and
  // none inferred across the restart.
  EXPECT_EQ(h.units[1].segment, 1u);
  EXPECT_TRUE(h.units[1].has_pts);
  EXPECT_EQ(h.units[1].pts, 92160u);
  // The frame is placed in segment 1, where it ends, but its PTS was read in segment 0.
  EXPECT_FALSE(h.units[1].has_td);
  // The first timestamp of the new segment is read against the new clock.
  EXPECT_EQ(h.units[2].segment, 1u);
  // 9000 at 90 kHz is 0.1 s, 2700000 ticks, read against the new clock.
  EXPECT_TRUE(ticks_are(h.units[2].td, kSecond / 10));
  EXPECT_FALSE(h.units[2].inferred);
  EXPECT_TRUE(h.units[3].inferred);
  EXPECT_TRUE(ticks_are(h.units[3].td, kSecond / 10 + 648000));
}

// frame_rate_code 3 gives 25 Hz, 1080000 ticks a frame and 540000 a field. On interlaced video a
// repeated first field adds a field, 1620000. Progressive sequences ignore that flag. The
// extension's n and d scale the rate by (n + 1) / (d + 1): 25 * 2 / 1 = 50 Hz, 540000. Code 4 is
// 30000/1001 Hz, 900900 ticks.
TEST(UnitsTimeTest, VideoDurationsFollowThePictureStructure) {
  struct Picture {
    uint8_t structure;  // 3 frame, 1 or 2 field
    bool rff;
  };
  struct Case {
    const char* name;
    bool mpeg2, progressive;
    uint8_t frame_rate_code, n, d;
    std::vector<Picture> pictures;
    std::vector<int64_t> steps;  // td of each picture after the first minus the one before
  };
  const Case cases[] = {
      {"interlaced 25", true, false, 3, 0, 0, {{3, true}, {1, false}, {3, false}, {3, false}},
       {1620000, 540000, 1080000}},
      {"progressive ignores rff", true, true, 3, 0, 0, {{3, true}, {3, false}}, {1080000}},
      {"rate extension 25 x 2", true, false, 3, 1, 0, {{3, false}, {3, false}}, {540000}},
      {"MPEG-1 29.97", false, false, 4, 0, 0, {{3, false}, {3, false}, {3, false}}, {900900, 900900}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> es = seq_header(c.frame_rate_code);
    if (c.mpeg2) es = es + seq_extension(c.progressive, c.n, c.d);
    es = es + gop_header();
    for (const Picture& p : c.pictures) {
      es = es + picture(2);
      if (c.mpeg2) es = es + picture_coding_extension(p.structure, p.rff);
      es = es + slice(30);
    }
    UnitsHarness h;
    h.pack(kSecond);
    // Only the first picture carries timestamps, 90000 at 90 kHz (1 s). Every later time is
    // inferred from durations.
    h.packet(0xE0, es, 90000, 90000);
    h.finish();
    ASSERT_EQ(h.units.size(), c.pictures.size());
    int64_t td = kSecond;
    EXPECT_TRUE(ticks_are(h.units[0].td, td));
    for (size_t i = 0; i < c.steps.size(); ++i) {
      td += c.steps[i];
      EXPECT_TRUE(h.units[i + 1].inferred);
      EXPECT_TRUE(ticks_are(h.units[i + 1].td, td)) << i + 1;
    }
  }
}

TEST(UnitsTimeTest, InvalidFrameRateLeavesUnitsWithoutTimeUntilTheNextCodedOne) {
  UnitsHarness h;
  h.pack(kSecond);
  // frame_rate_code 0 gives no frame duration, so pictures after the timed first one cannot be
  // given a time.
  h.packet(0xE0, seq_header(0) + gop_header() + picture(1) + slice(30) + picture(2) + slice(30) +
                     picture(3) + slice(30), 90000, 90000);
  // A coded timestamp gives a time again without needing the rate.
  h.packet(0xE0, picture(2) + slice(30), 99000, 99000);
  // Its time would have to be inferred from the rate, which is still invalid.
  h.packet(0xE0, picture(2) + slice(30));
  h.finish();
  ASSERT_EQ(h.units.size(), 5u);
  EXPECT_TRUE(h.units[0].has_td);
  EXPECT_FALSE(h.units[1].has_td);
  EXPECT_FALSE(h.units[2].has_td);
  EXPECT_TRUE(h.units[3].has_td);
  EXPECT_FALSE(h.units[3].inferred);
  EXPECT_FALSE(h.units[4].has_td);
}

// A picture is a still when its timestamp comes more than 1 s after the one before it. 180001
// ticks of 90 kHz qualifies, while exactly 90000 does not.
TEST(UnitsTimeTest, StillPictures) {
  UnitsHarness h;
  h.pack(kSecond);
  h.packet(0xE0, seq_header(3) + gop_header() + picture(1) + slice(30), 90000, 90000);
  h.packet(0xE0, picture(1) + slice(30), 270001, 270001);  // 2 s and a tick of 90 kHz later
  h.packet(0xE0, picture(2) + slice(30), 315001, 315001);  // 0.5 s later
  h.packet(0xE0, picture(2) + slice(30), 405001, 405001);  // exactly 1 s later: not a still
  h.finish();
  ASSERT_EQ(h.units.size(), 4u);
  EXPECT_FALSE(h.units[0].still);
  EXPECT_TRUE(h.units[1].still);
  EXPECT_FALSE(h.units[2].still);
  EXPECT_FALSE(h.units[3].still);
  EXPECT_STREQ(h.units[1].kind, "I");
  EXPECT_STREQ(h.units[2].kind, "P");
}

}  // namespace
