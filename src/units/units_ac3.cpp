// AC3 syncinfo (ATSC A/52): sync word 0x0B77, crc1, then fscod (2 bits) and frmsizecod (6 bits).
// A syncframe always carries 1536 samples.
#include "units/units_codec.h"

namespace {

// 16-bit words per syncframe by [frmsizecod][fscod] (A/52 Table 5.18); fscod 0 48 kHz,
// 1 44.1 kHz, 2 32 kHz.
constexpr uint16_t kFrameWords[38][3] = {
    {64, 69, 96},       {64, 70, 96},       {80, 87, 120},      {80, 88, 120},
    {96, 104, 144},     {96, 105, 144},     {112, 121, 168},    {112, 122, 168},
    {128, 139, 192},    {128, 140, 192},    {160, 174, 240},    {160, 175, 240},
    {192, 208, 288},    {192, 209, 288},    {224, 243, 336},    {224, 244, 336},
    {256, 278, 384},    {256, 279, 384},    {320, 348, 480},    {320, 349, 480},
    {384, 417, 576},    {384, 418, 576},    {448, 487, 672},    {448, 488, 672},
    {512, 557, 768},    {512, 558, 768},    {640, 696, 960},    {640, 697, 960},
    {768, 835, 1152},   {768, 836, 1152},   {896, 975, 1344},   {896, 976, 1344},
    {1024, 1114, 1536}, {1024, 1115, 1536}, {1152, 1253, 1728}, {1152, 1254, 1728},
    {1280, 1393, 1920}, {1280, 1394, 1920},
};

constexpr uint32_t kRates[3] = {48000, 44100, 32000};

}  // namespace

uint32_t units_ac3_frame_words(uint32_t fscod, uint32_t frmsizecod) {
  if (fscod > 2 || frmsizecod > 37) return 0;
  return kFrameWords[frmsizecod][fscod];
}

bool units_ac3_header(const uint8_t* h, SyncHeader& out) {
  if (h[0] != 0x0B || h[1] != 0x77) return false;
  const uint32_t fscod = static_cast<uint32_t>(h[4] >> 6);
  const uint32_t frmsizecod = h[4] & 0x3Fu;
  if (fscod == 3 || frmsizecod >= 38) return false;
  out.length = 2 * units_ac3_frame_words(fscod, frmsizecod);
  out.samples = 1536;
  out.rate = kRates[fscod];
  return true;
}
