// The video framer's picture callback: each picture's header fields, where its unit and its
// picture start code begin, where the picture ends (before the first start code after it that
// is not slice, extension or user data), and the sequence end codes.
#include <gtest/gtest.h>

#include <vector>

#include "units/units.h"

namespace {

struct Seen {
  std::vector<UnitsPicture> pictures;
  std::vector<uint64_t> sequence_ends;  // offsets
};

// Packs of one video packet each (14-byte pack header, 9-byte PES header, payload).
struct Feed {
  UnitsState* st = nullptr;
  uint64_t offset = 0;
  uint64_t pack = 0;
  void packet(const std::vector<uint8_t>& payload, int64_t pts = -1) {
    units_pack(*st, UnitsPack{pack++, offset, 27000000, 25200});
    UnitsPacket p;
    p.packet = pack - 1;
    p.key.stream_id = 0xE0;
    p.is_vob = true;
    p.has_pts = pts >= 0;
    p.pts = pts >= 0 ? static_cast<uint64_t>(pts) : 0;
    p.payload_offset = offset + 14 + 9 + (p.has_pts ? 5 : 0);
    p.payload_size = static_cast<int64_t>(payload.size());
    units_packet(*st, p);
    units_data(*st, payload.data(), payload.size());
    offset = p.payload_offset + payload.size();
  }
};

TEST(UnitsPictureTest, FieldsEndsAndSequenceEnd) {
  Seen seen;
  UnitsCallbacks cb;
  cb.context = &seen;
  cb.unit = [](void*, const UnitRecord&) {};
  cb.picture = [](void* c, const UnitsPicture& p) { static_cast<Seen*>(c)->pictures.push_back(p); };
  cb.sequence_end = [](void* c, const StreamKey&, uint64_t, uint64_t offset) {
    static_cast<Seen*>(c)->sequence_ends.push_back(offset);
  };
  Feed f;
  f.st = units_create(cb);
  // Sequence header (25 Hz), GOP, I picture (temporal_reference 2), user data, slice.
  f.packet({0, 0, 1, 0xB3, 0x16, 0x00, 0xF0, 0x13, 0xFF, 0xFF, 0xE0, 0x18,  // 0-11
            0, 0, 1, 0xB8, 0x00, 0x08, 0x00, 0x00,                          // 12-19
            0, 0, 1, 0x00, 0x00, 0x8F,                                      // 20-25: I
            0, 0, 1, 0xB2, 0x55,                                            // 26-30
            0, 0, 1, 0x01, 0x11, 0x22},                                     // 31-36
           90000);
  // B picture (temporal_reference 0) split over two packets, its slice, a sequence end code.
  f.packet({0x33, 0, 0});                                                 // 0-2
  f.packet({1, 0x00, 0x00, 0x1F, 0, 0, 1, 0x01, 0x44, 0, 0, 1, 0xB7});  // 0-12
  units_finish(*f.st);
  units_destroy(f.st);
  const uint64_t p0 = 14 + 9 + 5;   // first payload byte of each packet
  const uint64_t p1 = p0 + 37 + 14 + 9;
  const uint64_t p2 = p1 + 3 + 14 + 9;
  ASSERT_EQ(seen.pictures.size(), 2u);
  const UnitsPicture& i = seen.pictures[0];
  EXPECT_EQ(i.offset, p0 + 20);
  EXPECT_EQ(i.unit_offset, p0);
  EXPECT_EQ(i.temporal_reference, 2);
  EXPECT_EQ(i.coding_type, 1);
  EXPECT_TRUE(i.has_sequence_header);
  EXPECT_TRUE(i.has_gop_header);
  EXPECT_EQ(i.frame_rate_code, 3);
  EXPECT_TRUE(i.has_pts);
  EXPECT_EQ(i.pts, 90000u);
  EXPECT_TRUE(i.has_duration);
  EXPECT_EQ(i.end_offset, p1);  // its last slice byte, 0x33, before the B picture's start code
  EXPECT_EQ(i.end_pack, 1u);
  const UnitsPicture& b = seen.pictures[1];
  EXPECT_EQ(b.offset, p1 + 1);  // the start code begins with the two zeros in packet 1
  EXPECT_EQ(b.pack, 1u);
  EXPECT_EQ(b.temporal_reference, 0);
  EXPECT_EQ(b.coding_type, 3);
  EXPECT_FALSE(b.has_gop_header);
  EXPECT_FALSE(b.has_pts);
  EXPECT_EQ(b.end_offset, p2 + 8);  // before the sequence end code
  ASSERT_EQ(seen.sequence_ends.size(), 1u);
  EXPECT_EQ(seen.sequence_ends[0], p2 + 9);
}

}  // namespace
