// DTS core frame header: sync 0x7FFE8001, then FTYPE (1 bit), SHORT (5), CPF (1), NBLKS (7),
// FSIZE (14), AMODE (6), SFREQ (4). The frame is FSIZE + 1 bytes and carries (NBLKS + 1) x 32
// samples.
#include "units/units_codec.h"

namespace {

// Hz by SFREQ; 0 names no rate.
constexpr uint32_t kRates[16] = {0,     8000,  16000, 32000, 0, 0,     11025, 22050,
                                 44100, 0,     0,     12000, 24000, 48000, 0, 0};

}  // namespace

bool units_dts_header(const uint8_t* h, SyncHeader& out) {
  if (h[0] != 0x7F || h[1] != 0xFE || h[2] != 0x80 || h[3] != 0x01) return false;
  const uint32_t nblks = ((h[4] & 0x01u) << 6) | static_cast<uint32_t>(h[5] >> 2);
  const uint32_t fsize = ((h[5] & 0x03u) << 12) | (static_cast<uint32_t>(h[6]) << 4) |
                         static_cast<uint32_t>(h[7] >> 4);
  const uint32_t sfreq = (h[8] >> 2) & 0x0Fu;
  const uint32_t rate = kRates[sfreq];
  if (fsize < 95 || nblks < 5 || rate == 0) return false;
  out.length = fsize + 1;
  out.samples = (nblks + 1) * 32;
  out.rate = rate;
  return true;
}
