// What the model asks of the units layer: each unit as soon as it is complete (before its
// number), with its stream positions and the packet whose timestamps it took; the unwrapped
// timestamps of the packet just given; and the promise that a unit not yet complete ends less
// than kUnitsEndLag bytes before its stream's data so far.
#include <gtest/gtest.h>

#include <vector>

#include "units/units_harness.h"

namespace {

struct Completions {
  std::vector<UnitRecord> done;
};

TEST(UnitsCompleteTest, EachUnitComesAsSoonAsItIsComplete) {
  Completions c;
  UnitsCallbacks cb;
  cb.context = &c;
  cb.complete = [](void* ctx, const UnitRecord& u) { static_cast<Completions*>(ctx)->done.push_back(u); };
  UnitsState* st = units_create(cb);
  ASSERT_NE(st, nullptr);
  UnitsPack pack;
  pack.scr = 27000000;
  pack.mux_rate = 25200;
  units_pack(*st, pack);
  UnitsPacket p;
  p.key.stream_id = 0xC0;
  p.has_pts = true;
  p.pts = 90000;
  p.packet = 7;
  p.payload_offset = 100;
  const std::vector<uint8_t> two = mp2_frame() + mp2_frame() + slice_of(mp2_frame(), 0, 100);
  p.payload_size = static_cast<int64_t>(two.size());
  units_packet(*st, p);
  UnitsPacketTimes t;
  ASSERT_TRUE(units_packet_times(*st, t));
  EXPECT_TRUE(t.has_pts);
  EXPECT_EQ(t.pts, 90000);
  units_data(*st, two.data(), two.size());
  // Two frames are complete as soon as their bytes are in; the third is still open.
  ASSERT_EQ(c.done.size(), 2u);
  EXPECT_EQ(c.done[0].first_pos, 0);
  EXPECT_EQ(c.done[0].end_pos, 576);
  EXPECT_TRUE(c.done[0].has_ts_packet);
  EXPECT_EQ(c.done[0].ts_packet, 7u);
  EXPECT_EQ(c.done[1].end_pos, 1152);
  EXPECT_FALSE(c.done[1].has_ts_packet);
  EXPECT_EQ(units_stream_data(*st, units_stream_slot(p.key, false)), 1252);
  EXPECT_EQ(units_pending_offset(*st), 100u + 1152);
  units_finish(*st);
  ASSERT_EQ(c.done.size(), 3u);
  EXPECT_EQ(c.done[2].end_pos, 1252);
  units_destroy(st);
}

TEST(UnitsCompleteTest, SlotsAndSubstreamHeaders) {
  EXPECT_EQ(units_stream_slot(StreamKey{0xE3, false, 0}, false), 3);
  EXPECT_EQ(units_stream_slot(StreamKey{0xBD, true, 0x81}, true), 49);
  EXPECT_EQ(units_stream_slot(StreamKey{0xBD, true, 0x81}, false), -1);
  EXPECT_EQ(units_stream_slot(StreamKey{0xBD, true, 0xA8}, true), -1);
  EXPECT_EQ(units_substream_header_bytes(units_stream_slot(StreamKey{0xBD, true, 0xA0}, true)), 7);
  EXPECT_EQ(units_substream_header_bytes(units_stream_slot(StreamKey{0xBD, true, 0x20}, true)), 1);
}

// Video split into spans of every size: when a unit completes, its end is never more than
// kUnitsEndLag bytes behind the data given so far.
TEST(UnitsCompleteTest, UnitsEndWithinTheLag) {
  struct Lag {
    UnitsState* st = nullptr;
    int64_t worst = 0;
  } lag;
  UnitsCallbacks cb;
  cb.context = &lag;
  cb.complete = [](void* ctx, const UnitRecord& u) {
    auto& l = *static_cast<Lag*>(ctx);
    const int64_t behind = units_stream_data(*l.st, units_stream_slot(u.key, false)) - u.end_pos;
    if (behind > l.worst) l.worst = behind;
  };
  const std::vector<uint8_t> es = seq_header(3) + picture(1) + slice(50) + picture(2) + slice(3) +
                                  std::vector<uint8_t>{0, 0} + picture(3) + slice(1) + picture(2);
  for (size_t span = 1; span <= 9; ++span) {
    lag.st = units_create(cb);
    UnitsPack pack;
    units_pack(*lag.st, pack);
    for (size_t at = 0; at < es.size(); at += span) {
      UnitsPacket p;
      p.key.stream_id = 0xE0;
      p.payload_offset = 1000 + at;
      const size_t n = at + span < es.size() ? span : es.size() - at;
      p.payload_size = static_cast<int64_t>(n);
      units_packet(*lag.st, p);
      units_data(*lag.st, es.data() + at, n);
    }
    units_finish(*lag.st);
    units_destroy(lag.st);
  }
  EXPECT_LT(lag.worst, kUnitsEndLag);
}

}  // namespace
