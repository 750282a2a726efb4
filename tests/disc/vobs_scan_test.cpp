// The gatherer's reading of stream 0xE0 and of the packet headers, on packets made by hand:
// sequence headers and their MPEG from the next start code, start codes split across spans
// and packets, the data cut at a fatal condition, the audio and subpicture numbering.
#include <gtest/gtest.h>

#include <vector>

#include "disc/disc.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A sequence header of w x h, aspect and frame_rate_code.
Bytes sequence(uint16_t w, uint16_t h, uint8_t aspect, uint8_t rate) {
  return Bytes{0x00, 0x00, 0x01, 0xB3, static_cast<uint8_t>(w >> 4),
               static_cast<uint8_t>((w & 0x0F) << 4 | h >> 8), static_cast<uint8_t>(h & 0xFF),
               static_cast<uint8_t>(aspect << 4 | rate), 0xFF, 0xFF, 0xE0, 0x18};
}
const Bytes kSequenceExtension = {0x00, 0x00, 0x01, 0xB5, 0x14, 0x8A, 0x00, 0x01, 0x00, 0x00};
const Bytes kOtherExtension = {0x00, 0x00, 0x01, 0xB5, 0x23, 0x05, 0x05, 0x05};
const Bytes kGop = {0x00, 0x00, 0x01, 0xB8, 0x00, 0x08, 0x00, 0x00};

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

struct Feed {
  VobsGather g;
  uint64_t packet = 0;
  Feed() { vobs_gather_start(g); }
  // A packet of stream_id at offset whose payload begins 9 bytes on, given in spans of span
  // bytes (0: one span).
  void packet_of(uint8_t id, uint64_t offset, const Bytes& payload, size_t span = 0,
                 bool has_sub = false, uint8_t sub = 0) {
    PacketRecord p;
    p.number = packet++;
    p.offset = offset;
    p.stream_id = id;
    p.has_substream = has_sub;
    p.substream = sub;
    p.payload_offset = offset + 9;
    p.payload_size = static_cast<int64_t>(payload.size());
    vobs_packet(g, p);
    if (span == 0) span = payload.size();
    for (size_t i = 0; i < payload.size(); i += span) {
      vobs_payload(g, payload.data() + i, std::min(span, payload.size() - i));
    }
  }
  const VobsMeasure& end(uint64_t at) {
    vobs_end(g, at, at);
    return g.measure;
  }
};

TEST(VobsScan, Mpeg2WhenASequenceExtensionFollows) {
  for (size_t span : {size_t{0}, size_t{1}, size_t{3}}) {
    Feed f;
    f.packet_of(0xE0, 100, join({sequence(720, 576, 2, 3), kSequenceExtension, kGop}), span);
    f.packet_of(0xE0, 3000, join({sequence(720, 576, 3, 3), kOtherExtension, kGop}), span);
    f.packet_of(0xE0, 5000, join({Bytes{0xAA, 0x00}, sequence(352, 288, 1, 4), kGop}), span);
    const VobsMeasure& m = f.end(9000);
    EXPECT_EQ(m.video.headers, 3u) << span;
    ASSERT_TRUE(m.video.by_mpeg[1].seen) << span;
    EXPECT_EQ(m.video.by_mpeg[1].offset, 109u);
    EXPECT_EQ(m.video.by_mpeg[1].horizontal, 720);
    EXPECT_EQ(m.video.by_mpeg[1].vertical, 576);
    EXPECT_EQ(m.video.by_mpeg[1].aspect, 2);
    ASSERT_TRUE(m.video.by_mpeg[0].seen);
    EXPECT_EQ(m.video.by_mpeg[0].offset, 3009u);  // an extension of another id: MPEG-1
    EXPECT_EQ(m.video.by_rate[4].offset, 5011u);
    EXPECT_EQ(m.video.by_rate[4].horizontal, 352);
    EXPECT_FALSE(m.video.by_aspect[3].seen);  // MPEG-1 headers have no aspect of their own here
    EXPECT_TRUE(m.video.by_aspect[2].seen);
    EXPECT_FALSE(m.video.by_size[1][0].offset == 109 && m.video.by_size[1][0].seen);
    EXPECT_EQ(m.video.by_size[1][0].offset, 5011u);  // 352 x 288 is not 720 x 576
    EXPECT_EQ(m.video.by_size[1][3].offset, 109u);   // 720 x 576 is not 352 x 288
    EXPECT_EQ(m.video.by_size[0][0].offset, 109u);   // nor 720 x 480
  }
}

TEST(VobsScan, StartCodesAcrossPackets) {
  // The header's start code split over two video packets, with an audio packet between, and
  // its extension in a third.
  const Bytes h = sequence(704, 480, 2, 4);
  Feed f;
  f.packet_of(0xE0, 0, Bytes{0x12, 0x00, 0x00});
  f.packet_of(0xC0, 2048, Bytes(100, 0x00));
  f.packet_of(0xE0, 4096, Bytes(h.begin() + 2, h.end()));
  f.packet_of(0xE0, 6144, kSequenceExtension);
  const VobsMeasure& m = f.end(8192);
  EXPECT_EQ(m.video.headers, 1u);
  ASSERT_TRUE(m.video.by_mpeg[1].seen);
  EXPECT_EQ(m.video.by_mpeg[1].offset, 10u);  // the first zero, in the first packet
  EXPECT_EQ(m.video.by_mpeg[1].horizontal, 704);
  EXPECT_FALSE(m.video.by_size[0][1].seen);
}

TEST(VobsScan, AHeaderAtTheEndIsMpeg1AndOneCutOffIsNone) {
  Feed f;
  f.packet_of(0xE0, 0, sequence(720, 480, 2, 4));
  f.packet_of(0xE0, 2048, Bytes{0x00, 0x00, 0x01, 0xB3, 0x2D});  // its size cut off
  const VobsMeasure& m = f.end(4096);
  EXPECT_EQ(m.video.headers, 1u);
  EXPECT_TRUE(m.video.by_mpeg[0].seen);
  EXPECT_FALSE(m.video.by_mpeg[1].seen);
}

TEST(VobsScan, AFatalCutTakesBackWhatLiesAfterIt) {
  // The extension that made the first header MPEG-2 lies in a packet the cut takes back; the
  // second header and the audio stream of that packet go with it.
  Feed f;
  f.packet_of(0xE0, 0, sequence(720, 576, 3, 3));
  f.packet_of(0xE0, 2048, join({kSequenceExtension, kGop, sequence(352, 576, 2, 3)}));
  f.packet_of(0xBD, 4096, Bytes{0x81, 0x01, 0x00, 0x01}, 0, true, 0x81);
  const VobsMeasure& m = f.end(2048);
  EXPECT_EQ(m.video.headers, 1u);
  EXPECT_TRUE(m.video.by_mpeg[0].seen);
  EXPECT_FALSE(m.video.by_mpeg[1].seen);
  EXPECT_FALSE(m.video.by_aspect[3].seen);
  EXPECT_FALSE(m.video.by_size[1][2].seen && m.video.by_size[1][2].offset >= 2048);
  EXPECT_FALSE(m.streams.audio[1]);
}

TEST(VobsScan, AudioAndSubpictureNumbers) {
  Feed f;
  f.packet_of(0xBD, 0, Bytes{0x80, 0x01, 0x00, 0x01}, 0, true, 0x80);   // AC3 0
  f.packet_of(0xC0, 100, Bytes{0xFF, 0xFD});                           // MPEG audio 0, second
  f.packet_of(0xBD, 200, Bytes{0x8A, 0x01}, 0, true, 0x8A);             // DTS 2
  f.packet_of(0xBD, 300, Bytes{0xA3, 0x01}, 0, true, 0xA3);             // LPCM 3
  f.packet_of(0xC7, 400, Bytes{0xFF});                                 // MPEG audio 7
  f.packet_of(0xC8, 500, Bytes{0xFF});                                 // not numbered
  f.packet_of(0xBD, 600, Bytes{0x21, 0x00}, 0, true, 0x21);             // subpicture 1
  f.packet_of(0xBD, 700, Bytes{0x3F, 0x00}, 0, true, 0x3F);             // subpicture 31
  f.packet_of(0xBD, 800, Bytes{}, 0, false, 0);                         // no substream byte
  const VobsMeasure& m = f.end(1000);
  const VobsStreams& s = m.streams;
  EXPECT_TRUE(s.audio[0]);
  EXPECT_EQ(s.audio_coding[0], kVobsAc3);  // the first packet's
  EXPECT_EQ(s.audio_offset[0], 0u);
  EXPECT_FALSE(s.audio[1]);
  EXPECT_TRUE(s.audio[2]);
  EXPECT_EQ(s.audio_coding[2], kVobsDts);
  EXPECT_TRUE(s.audio[3]);
  EXPECT_EQ(s.audio_coding[3], kVobsLpcm);
  EXPECT_TRUE(s.audio[7]);
  EXPECT_EQ(s.audio_coding[7], kVobsMpegAudio);
  int subs = 0;
  for (const bool b : s.subpicture) subs += b ? 1 : 0;
  EXPECT_EQ(subs, 2);
  EXPECT_TRUE(s.subpicture[1]);
  EXPECT_TRUE(s.subpicture[31]);
}

TEST(VobsScan, FileNames) {
  char name[32];
  vobs_file_name("/x/VIDEO_TS/vts_01_1.vob", name, sizeof name);
  EXPECT_STREQ(name, "VTS_01_1.VOB");
  vobs_file_name("VTS_02_0.IFO;1", name, sizeof name);
  EXPECT_STREQ(name, "VTS_02_0.IFO");
  vobs_file_name("dir/video_ts.bup.", name, sizeof name);
  EXPECT_STREQ(name, "VIDEO_TS.BUP");
}

}  // namespace
