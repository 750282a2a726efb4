// The buffer model on laid-out streams: the worked example of the model (a unit whose last byte
// arrives 2142 6/7 ticks after its decode time), removal before arrival at one instant, the
// occupancy at and over the buffer size, and a clock restart.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "check/check_harness.h"

namespace {

constexpr uint64_t kSecond = 27000000;
constexpr uint64_t kPackTicks = 43886;  // a 2048-byte pack at 1 260 000 bytes/s, rounded up

// 60 000 data bytes: a sequence header (25 frames/s), a group, an I picture, slice data.
std::vector<uint8_t> first_picture() {
  std::vector<uint8_t> au = seq_header(3) + gop_header() + picture(1);
  return au + slice(60000 - au.size() - 4);
}

// The worked example: the unit's last byte is the 86th data byte of the packet in pack 30,
// whose SCR is 1 s: it lies at i' + 100 (14-byte pack header, 9-byte PES header, so the data
// begins at i' + 15). The packs before carry the rest, one 2048-byte pack each.
void worked_example(CheckHarness& h, int64_t dts) {
  const std::vector<uint8_t> au = first_picture();
  const std::vector<uint8_t> next = picture(2) + slice(20);
  const size_t tail = 86;
  const size_t head = au.size() - tail - 29 * 2025;  // the first packet's share
  size_t at = 0;
  for (uint64_t k = 0; k < 30; ++k) {
    h.pack(kSecond - (30 - k) * kPackTicks);
    if (k == 0) {
      h.packet(0xE0, slice_of(au, 0, head), dts + 3003, dts, 98 * 1024);
      at = head;
    } else {
      h.packet(0xE0, slice_of(au, at, at + 2025));
      at += 2025;
    }
  }
  const uint64_t pack = h.pack(kSecond);
  const uint64_t data = h.packet(0xE0, slice_of(au, at, au.size()) + next);
  ASSERT_EQ(at + tail, au.size());
  ASSERT_EQ(data + tail - 1, pack + 8 + 100);
  h.end();
}

TEST(CheckModelTest, WorkedExampleUnderflow) {
  CheckHarness h;
  worked_example(h, 90000);
  ASSERT_EQ(h.violations.size(), 1u);
  const CheckViolation& v = h.violations[0];
  EXPECT_EQ(v.rule, CheckRule::underflow);
  EXPECT_EQ(v.pack, 30u);
  EXPECT_TRUE(amount_is(v, 15000, 7 * 27000));  // 2142 6/7 ticks: 0.079365 ms
  EXPECT_TRUE(time_is(v.time, 27000000, 1));
  char text[64];
  check_format_fixed(v.amount_num, v.amount_den, 6, text);
  EXPECT_STREQ(text, "0.079365");
  ASSERT_EQ(h.rows.size(), 2u);
  EXPECT_TRUE(time_is(h.rows[0].last_arrival, 27000000 * 7 + 15000, 7));
  EXPECT_TRUE(h.rows[0].has_buffer_size);
  EXPECT_EQ(h.rows[0].buffer_size, 100352u);
}

TEST(CheckModelTest, WorkedExampleInTime) {
  CheckHarness h;
  worked_example(h, 90010);
  EXPECT_TRUE(h.violations.empty());
  ASSERT_EQ(h.rows.size(), 2u);
  EXPECT_TRUE(h.rows[1].inferred);
  // The whole first picture is in the buffer when it leaves at 1.000111 s, and so is the next
  // picture (32 bytes), which arrived by i' + 140.
  EXPECT_EQ(h.rows[0].fill, 60032);
}

// A packet whose bytes arrive one per 27e6 / R ticks: R = 27 000 000 / 300 bytes per second
// (mux_rate 1800) makes each byte take 300 ticks, one 90 kHz tick.
TEST(CheckModelTest, LastByteOneTickLateOrExactlyOnTime) {
  for (int late : {0, 1}) {
    SCOPED_TRACE(late);
    CheckHarness h;
    const std::vector<uint8_t> au = seq_header(3) + picture(1) + slice(40);
    h.pack(kSecond, 1800);  // 90 000 bytes/s: a byte per 300 ticks
    // The data begins at pack + 14 + 19 (PTS and DTS): byte i arrives at 1 s + (i - 8) x 300.
    const uint64_t first = 14 + 19;
    const uint64_t last_byte = first + au.size() - 1;
    const int64_t arrival90 = 90000 + static_cast<int64_t>(last_byte - 8);
    h.packet(0xE0, au + picture(2), arrival90 - late, arrival90 - late, 0);
    h.end();
    EXPECT_EQ(h.count(CheckRule::underflow), static_cast<size_t>(late));
    if (late == 1) {
      EXPECT_TRUE(amount_is(*h.first(CheckRule::underflow), 300, 27000));
    }
  }
}

// Fill at the buffer size passes; one byte over is an overflow of one byte.
TEST(CheckModelTest, OccupancyAtAndOverTheBufferSize) {
  for (int over : {0, 1}) {
    SCOPED_TRACE(over);
    CheckHarness h;
    const std::vector<uint8_t> au = seq_header(3) + picture(1) + slice(1000);
    const auto bs = static_cast<uint32_t>(au.size() - static_cast<size_t>(over));
    h.pack(kSecond);
    h.packet(0xE0, au, 90000 + 9000, 90000 + 9000, bs);  // leaves 0.1 s later
    h.pack(kSecond + kSecond / 5);
    h.packet(0xE0, picture(2) + slice(10));
    h.end();
    EXPECT_EQ(h.count(CheckRule::overflow), static_cast<size_t>(over));
    if (over == 1) {
      const CheckViolation& v = *h.first(CheckRule::overflow);
      EXPECT_TRUE(amount_is(v, 1, 1));
      EXPECT_EQ(v.offset, 14u + 22 + au.size() - 1);
    }
  }
}

// A clock that falls begins a new segment: the buffer starts empty and the timestamps of the
// new segment are read on its own clock.
TEST(CheckModelTest, ClockRestartStartsEmpty) {
  CheckHarness h;
  const std::vector<uint8_t> f = mp2_frame();
  h.pack(kSecond);
  h.packet(0xC0, f + f, 90000 + 4500, -1, 4096);
  h.pack(kSecond / 10);  // restart
  h.packet(0xC0, f + f, 9000 + 4500);
  h.end();
  EXPECT_TRUE(h.violations.empty());
  ASSERT_EQ(h.rows.size(), 4u);
  EXPECT_EQ(h.rows[2].segment, 1u);
  EXPECT_EQ(h.rows[2].fill, 1152);  // only the new segment's bytes
  EXPECT_EQ(h.st->segment, 1u);
}

}  // namespace
