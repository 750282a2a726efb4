// Bounds: the waiting units stay under their cap when one stream holds the numbering back, and
// arbitrary bytes in every modelled stream give well-formed units.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "units/units_harness.h"

namespace {

TEST(UnitsStressTest, AStreamThatNeverBeginsAUnitDoesNotHoldUnitsWithoutBound) {
  // A video stream with data but no start code could still begin its first unit at its first
  // byte, so every later unit waits for it; past the cap they are given back anyway.
  const std::vector<uint8_t> frame = std::vector<uint8_t>{0xFF, 0xF3, 0x14, 0x00} + fill(20);
  constexpr size_t kFrames = 70000;  // 24-byte frames: MPEG-2 Layer III 8 kbit/s 24 kHz
  UnitsHarness h;
  h.pack(0);
  h.packet(0xE0, fill(100, 0x42));
  std::vector<uint8_t> payload;
  for (int i = 0; i < 84; ++i) payload = payload + frame;
  for (size_t sent = 0; sent < kFrames; sent += 84) h.packet(0xC0, payload);
  const size_t before_finish = h.units.size();
  h.finish();
  EXPECT_GT(before_finish, 0u);
  EXPECT_EQ(h.units.size(), (kFrames + 83) / 84 * 84);
  for (size_t i = 0; i < h.units.size(); ++i) ASSERT_EQ(h.units[i].unit, i);
  for (size_t i = 1; i < h.units.size(); ++i) ASSERT_LT(h.units[i - 1].offset, h.units[i].offset);
}

TEST(UnitsStressTest, ArbitraryBytesGiveWellFormedUnits) {
  // Bytes drawn mostly from those that make start codes, sync words and headers.
  const uint8_t alphabet[] = {0x00, 0x00, 0x00, 0x01, 0xFF, 0xFD, 0xF3, 0xA4, 0xB3, 0xB5, 0xB7,
                              0xB8, 0x0B, 0x77, 0x7F, 0xFE, 0x80, 0x10, 0x04, 0x55};
  const uint8_t ids[] = {0xE0, 0xE1, 0xC0, 0xBD, 0xBD, 0xBD, 0xBD, 0xBD};
  const uint8_t subs[] = {0x80, 0x88, 0xA0, 0x20, 0x21, 0xA8};
  std::mt19937 rng(12345);
  for (int round = 0; round < 40; ++round) {
    UnitsHarness h;
    h.vob = true;
    h.span = 1 + rng() % 9;
    std::map<int, uint64_t> bytes;  // data bytes per stream key
    for (int p = 0; p < 300; ++p) {
      if (rng() % 8 == 0) h.pack(rng() % 5 == 0 ? rng() % 1000 : 27000000 + static_cast<uint64_t>(p) * 3000);
      const uint8_t id = ids[rng() % std::size(ids)];
      std::vector<uint8_t> payload(rng() % 400);
      for (uint8_t& b : payload) b = rng() % 4 == 0 ? static_cast<uint8_t>(rng()) : alphabet[rng() % std::size(alphabet)];
      if (id == 0xBD && !payload.empty()) payload[0] = subs[rng() % std::size(subs)];
      const int64_t pts = rng() % 3 == 0 ? static_cast<int64_t>(rng() % (uint64_t{1} << 33)) : -1;
      h.packet(id, payload, pts, pts >= 0 && rng() % 2 == 0 ? pts - 3000 : -1);
      const int key = id == 0xBD ? (payload.empty() ? -1 : payload[0]) : id;
      const uint64_t header = id != 0xBD ? 0 : (key >= 0xA0 ? 7 : (key >= 0x80 ? 4 : 1));
      if (key >= 0 && payload.size() > header) bytes[key] += payload.size() - header;
    }
    h.finish();
    std::map<int, uint64_t> framed;
    for (size_t i = 0; i < h.units.size(); ++i) {
      const UnitRecord& u = h.units[i];
      ASSERT_EQ(u.unit, i);
      if (i > 0) {
        ASSERT_LT(h.units[i - 1].offset, u.offset);
      }
      ASSERT_GT(u.size, 0u);
      ASSERT_LE(u.offset, u.last_offset);
      framed[u.key.has_substream ? u.key.substream : u.key.stream_id] += u.size;
    }
    for (const auto& [key, total] : framed) EXPECT_LE(total, bytes[key]) << key;
    EXPECT_EQ(framed.count(0xA8), 0u);
  }
}

}  // namespace
