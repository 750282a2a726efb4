// MPEG audio frame headers (ISO/IEC 11172-3 and the lower sampling frequencies of 13818-3): the
// 12-bit sync 0xFFF, then ID, layer, protection, bitrate index, sampling frequency and padding.
#include "units/units_codec.h"

namespace {

// kbit/s by [lsf][layer - 1][bitrate_index]; index 0 is free format, 15 is forbidden.
constexpr uint16_t kBitrates[2][3][15] = {
    {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // Layer I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // Layer II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // Layer III
    },
    {
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},  // Layer I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},       // Layer II
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},       // Layer III
    },
};

// Hz by [lsf][sampling_frequency]; 3 is reserved.
constexpr uint32_t kRates[2][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}};

}  // namespace

bool units_mpa_header(const uint8_t* h, SyncHeader& out) {
  if (h[0] != 0xFF || (h[1] & 0xF0) != 0xF0) return false;
  const uint32_t lsf = (h[1] & 0x08) != 0 ? 0 : 1;
  const uint32_t layer_bits = (h[1] >> 1) & 3;  // 3 Layer I, 2 Layer II, 1 Layer III
  const uint32_t bitrate_index = static_cast<uint32_t>(h[2] >> 4);
  const uint32_t rate_index = (h[2] >> 2) & 3;
  const uint32_t padding = (h[2] >> 1) & 1;
  if (layer_bits == 0 || bitrate_index == 15 || rate_index == 3) return false;
  const uint32_t layer = 4 - layer_bits;
  const uint32_t rate = kRates[lsf][rate_index];
  const uint32_t bitrate = 1000u * kBitrates[lsf][layer - 1][bitrate_index];
  out.rate = rate;
  if (layer == 1) {
    out.samples = 384;
    out.length = bitrate == 0 ? 0 : (12 * bitrate / rate + padding) * 4;
  } else {
    const uint32_t factor = (layer == 3 && lsf != 0) ? 72 : 144;
    out.samples = (layer == 3 && lsf != 0) ? 576 : 1152;
    out.length = bitrate == 0 ? 0 : factor * bitrate / rate + padding;
  }
  return true;
}
