// Frame lengths and durations from the header tables, against values worked out by hand from
// the bitrate and sampling frequency.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "units/units_codec.h"

namespace {

struct MpaCase {
  uint8_t b1, b2;  // second and third header bytes
  uint32_t length, samples, rate;
};

TEST(UnitsCodecTest, MpegAudioFrameLengths) {
  const MpaCase cases[] = {
      {0xFD, 0xA4, 576, 1152, 48000},   // MPEG-1 Layer II 192 kbit/s 48 kHz: 144*192000/48000
      {0xFB, 0x90, 417, 1152, 44100},   // Layer III 128 kbit/s 44.1 kHz: 144*128000/44100 = 417.9
      {0xFB, 0x92, 418, 1152, 44100},   // the same, padded
      {0xFF, 0xC4, 384, 384, 48000},    // Layer I 384 kbit/s 48 kHz: (12*384000/48000)*4
      {0xFF, 0x1A, 52, 384, 32000},     // Layer I 32 kbit/s 32 kHz padded: (12+1)*4
      {0xF3, 0x84, 192, 576, 24000},    // MPEG-2 Layer III 64 kbit/s 24 kHz: 72*64000/24000
      {0xF5, 0xE0, 1044, 1152, 22050},  // MPEG-2 Layer II 160 kbit/s 22.05 kHz: 144*160000/22050
      {0xF7, 0x18, 96, 384, 16000},     // MPEG-2 Layer I 32 kbit/s 16 kHz: (12*32000/16000)*4
      {0xFD, 0x04, 0, 1152, 48000},     // free format
  };
  for (const MpaCase& c : cases) {
    const uint8_t h[4] = {0xFF, c.b1, c.b2, 0x00};
    SyncHeader sh;
    ASSERT_TRUE(units_mpa_header(h, sh)) << int{c.b1} << " " << int{c.b2};
    EXPECT_EQ(sh.length, c.length) << int{c.b1} << " " << int{c.b2};
    EXPECT_EQ(sh.samples, c.samples);
    EXPECT_EQ(sh.rate, c.rate);
  }
  const uint8_t invalid[][4] = {
      {0xFF, 0xF9, 0xA4, 0x00},  // layer 00
      {0xFF, 0xFD, 0xF4, 0x00},  // bitrate index 1111
      {0xFF, 0xFD, 0xAC, 0x00},  // sampling frequency 11
      {0xFF, 0xE5, 0xA4, 0x00},  // 11-bit sync only
      {0xFE, 0xFD, 0xA4, 0x00},
  };
  for (const auto& h : invalid) {
    SyncHeader sh;
    EXPECT_FALSE(units_mpa_header(h, sh)) << int{h[1]} << " " << int{h[2]};
  }
}

TEST(UnitsCodecTest, Ac3FrameSizesFollowTheBitrate) {
  // Nominal kbit/s of each frmsizecod pair; a syncframe carries 1536 samples, so its 16-bit
  // words are kbit/s * 1536 / fs / 16: exactly 2x kbit/s at 48 kHz and 3x at 32 kHz; at 44.1
  // kHz the fraction is dropped and the odd code of a pair adds one word.
  const uint32_t kbps[19] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                             192, 224, 256, 320, 384, 448, 512, 576, 640};
  for (uint32_t code = 0; code < 38; ++code) {
    const uint32_t rate = kbps[code / 2];
    EXPECT_EQ(units_ac3_frame_words(0, code), rate * 2) << code;
    EXPECT_EQ(units_ac3_frame_words(1, code), rate * 1000 * 1536 / (44100 * 16) + code % 2) << code;
    EXPECT_EQ(units_ac3_frame_words(2, code), rate * 3) << code;
  }
  EXPECT_EQ(units_ac3_frame_words(3, 0), 0u);
  EXPECT_EQ(units_ac3_frame_words(0, 38), 0u);
}

TEST(UnitsCodecTest, Ac3HeaderLengthIsTwiceTheWords) {
  struct Case {
    uint8_t b4;
    bool valid;
    uint32_t length, rate;
  };
  const Case cases[] = {
      {0x10, true, 512, 48000},    // 128 kbit/s at 48 kHz: 128000*1536/48000/8 bytes
      {0x54, true, 834, 44100},    // 192 kbit/s at 44.1 kHz: 417 words
      {0x55, true, 836, 44100},    // its odd code: 418 words
      {0xA5, true, 3840, 32000},   // 640 kbit/s at 32 kHz: 640000*1536/32000/8 bytes
      {0xC0, false, 0, 0},         // fscod 3
      {0x26, false, 0, 0},         // frmsizecod 38
  };
  for (const Case& c : cases) {
    const uint8_t h[5] = {0x0B, 0x77, 0x00, 0x00, c.b4};
    SyncHeader sh;
    EXPECT_EQ(units_ac3_header(h, sh), c.valid) << int{c.b4};
    if (!c.valid) continue;
    EXPECT_EQ(sh.length, c.length) << int{c.b4};
    EXPECT_EQ(sh.samples, 1536u);
    EXPECT_EQ(sh.rate, c.rate);
  }
}

// The first nine bytes of a DTS core frame with these fields.
std::vector<uint8_t> dts_bytes(uint32_t nblks, uint32_t fsize, uint32_t sfreq) {
  std::vector<uint8_t> out = {0x7F, 0xFE, 0x80, 0x01, 0, 0, 0, 0, 0};
  uint64_t bits = 0;  // FTYPE 1, SHORT 31, CPF 0, NBLKS, FSIZE, AMODE 2, SFREQ, then 2 bits
  bits = (bits << 1) | 1;
  bits = (bits << 5) | 31;
  bits = (bits << 1) | 0;
  bits = (bits << 7) | nblks;
  bits = (bits << 14) | fsize;
  bits = (bits << 6) | 2;
  bits = (bits << 4) | sfreq;
  bits <<= 2;
  for (int k = 0; k < 5; ++k) out[static_cast<size_t>(4 + k)] = static_cast<uint8_t>(bits >> (32 - 8 * k));
  return out;
}

TEST(UnitsCodecTest, DtsCoreHeader) {
  struct Case {
    uint32_t nblks, fsize, sfreq;
    bool valid;
    uint32_t length, samples, rate;
  };
  const Case cases[] = {
      {15, 1005, 13, true, 1006, 512, 48000},  // FSIZE + 1 bytes; (15 + 1) * 32 samples
      {5, 95, 8, true, 96, 192, 44100},        // the smallest valid frame
      {127, 16383, 3, true, 16384, 4096, 32000},
      {15, 1005, 11, true, 1006, 512, 12000},
      {15, 94, 13, false, 0, 0, 0},  // FSIZE below 95
      {4, 1005, 13, false, 0, 0, 0},  // NBLKS below 5
      {15, 1005, 0, false, 0, 0, 0},  // SFREQ names no rate
      {15, 1005, 4, false, 0, 0, 0},
      {15, 1005, 15, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> h = dts_bytes(c.nblks, c.fsize, c.sfreq);
    SyncHeader sh;
    EXPECT_EQ(units_dts_header(h.data(), sh), c.valid) << c.nblks << " " << c.fsize << " " << c.sfreq;
    if (!c.valid) continue;
    EXPECT_EQ(sh.length, c.length);
    EXPECT_EQ(sh.samples, c.samples);
    EXPECT_EQ(sh.rate, c.rate);
  }
}

TEST(UnitsCodecTest, LpcmFrameOf600thSecond) {
  struct Case {
    uint8_t format;
    uint32_t size;
  };
  const Case cases[] = {
      {0x01, 320},   // 16 bits, 48 kHz, 2 channels: 80 samples * 2 * 2 bytes
      {0x00, 160},   // mono
      {0x40, 200},   // 20 bits mono: 80 * 20 / 8
      {0x95, 2880},  // 24 bits, 96 kHz, 6 channels: 160 * 6 * 3
      {0x57, 3200},  // 20 bits, 96 kHz, 8 channels: 160 * 8 * 20 / 8
      {0xC1, 0},     // quantization 11
      {0x21, 0},     // sampling frequency 2
  };
  for (const Case& c : cases) EXPECT_EQ(units_lpcm_frame_size(c.format), c.size) << int{c.format};
}

TEST(UnitsCodecTest, VideoFramePeriods) {
  struct Case {
    uint8_t code, n, d;
    int64_t num, den;  // 27 MHz ticks
  };
  const Case cases[] = {
      {1, 0, 0, 1126125, 1},  // 24000/1001 frames/s
      {2, 0, 0, 1125000, 1},
      {3, 0, 0, 1080000, 1},
      {4, 0, 0, 900900, 1},   // 30000/1001
      {5, 0, 0, 900000, 1},
      {6, 0, 0, 540000, 1},
      {7, 0, 0, 450450, 1},
      {8, 0, 0, 450000, 1},
      {3, 1, 0, 540000, 1},   // 25 * 2/1
      {8, 0, 1, 900000, 1},   // 60 * 1/2
      {4, 2, 0, 300300, 1},   // 30000/1001 * 3
      {1, 3, 0, 1126125, 4},  // 24000/1001 * 4
  };
  for (const Case& c : cases) {
    Ticks t;
    ASSERT_TRUE(units_video_frame_period(c.code, c.n, c.d, t)) << int{c.code};
    EXPECT_TRUE(t.num == c.num && t.den == c.den) << int{c.code} << " " << int{c.n} << " " << int{c.d};
  }
  Ticks t;
  EXPECT_FALSE(units_video_frame_period(0, 0, 0, t));
  EXPECT_FALSE(units_video_frame_period(9, 0, 0, t));
  EXPECT_FALSE(units_video_frame_period(15, 0, 0, t));
}

}  // namespace
