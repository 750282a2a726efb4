// The bytes of a small DVD file for the DVD layer's tests: the NAV fields, VOBU and picture
// layouts, 2048-byte NAV packs and data packs (one packet and padding) as a muxer lays them out.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace dvd_test {

constexpr uint32_t kNone = 0x3FFFFFFF;
constexpr uint32_t kVideo = 0x80000000;

struct NavFields {
  uint32_t pci_lbn = 0, lbn = 0, s_ptm = 0, e_ptm = 0, se_e_ptm = 0, scr = 0, vobu_ea = 0;
  uint32_t ref_ea[3] = {};
  uint16_t vob_idn = 1;
  uint8_t c_idn = 1;
  uint32_t next_video = 0, next_vobu = 0, prev_vobu = 0, prev_video = 0;
  uint32_t fwda[19] = {}, bwda[19] = {};
  uint16_t a_synca[8] = {};
  uint32_t sp_synca[32] = {};
};

struct PictureLayout {
  uint16_t tref = 0;
  uint8_t type = 1;  // 1 I, 2 P, 3 B
  bool gop = false;  // its unit holds a sequence header and a GOP header
  bool has_pts = false;
  uint64_t pts = 0;
  int pack_index = 1;  // within its VOBU
  bool field = false;
  int64_t dur_num = 3600;
  int64_t dur_den = 1;
  uint8_t rate = 3;
};

struct VobuLayout {
  int packs = 20;  // the NAV pack included
  std::vector<PictureLayout> pictures;
  int audio_index = -1;      // the pack holding an AC3 packet, -1 none
  uint32_t payload = 2000;   // video data bytes in each video pack
  std::vector<uint8_t> lead; // bytes before the sequence header at the start of its video data
  bool video = true;
  uint32_t s_ptm = 0;  // the VOBU's right times
  uint32_t e_ptm = 0;
  uint16_t vob = 1;
  uint8_t cell = 1;
  int seq_end_index = -1;  // the pack of a sequence end code, -1 none
};

// 15 frame pictures of 3600 ticks from s (PAL, 0.6 s): I (temporal_reference 2, coded PTS
// s + 7200) with two B pictures before it in display order, then P B B four times; picture
// j in pack j + 1.
inline VobuLayout regular_vobu(uint32_t s, int packs = 20) {
  VobuLayout v;
  v.packs = packs;
  v.s_ptm = s;
  v.e_ptm = s + 15 * 3600;
  static constexpr uint16_t kTref[15] = {2, 0, 1, 5, 3, 4, 8, 6, 7, 11, 9, 10, 14, 12, 13};
  for (int j = 0; j < 15; ++j) {
    PictureLayout p;
    p.tref = kTref[j];
    p.type = j == 0 ? 1 : (kTref[j] % 3 == 2 ? 2 : 3);
    p.gop = j == 0;
    p.has_pts = j == 0;
    p.pts = s + 7200;
    p.pack_index = j + 1;
    v.pictures.push_back(p);
  }
  return v;
}

inline uint64_t scr_of(uint64_t pack) { return 1000 + 146 * pack; }

inline void put32(std::vector<uint8_t>& b, size_t pos, uint32_t v) {
  b[pos] = static_cast<uint8_t>(v >> 24);
  b[pos + 1] = static_cast<uint8_t>(v >> 16);
  b[pos + 2] = static_cast<uint8_t>(v >> 8);
  b[pos + 3] = static_cast<uint8_t>(v);
}

inline void put16(std::vector<uint8_t>& b, size_t pos, uint16_t v) {
  b[pos] = static_cast<uint8_t>(v >> 8);
  b[pos + 1] = static_cast<uint8_t>(v);
}

// An MPEG-2 pack header (14 bytes, no stuffing) at the start of b.
inline void pack_header(std::vector<uint8_t>& b, uint64_t scr) {
  const uint8_t h[14] = {0x00, 0x00, 0x01, 0xBA,
                         static_cast<uint8_t>(0x44 | ((scr >> 27) & 0x38) | ((scr >> 28) & 3)),
                         static_cast<uint8_t>(scr >> 20),
                         static_cast<uint8_t>(((scr >> 12) & 0xF8) | 4 | ((scr >> 13) & 3)),
                         static_cast<uint8_t>(scr >> 5),
                         static_cast<uint8_t>(((scr << 3) & 0xF8) | 4),
                         0x01, 0x01, 0x89, 0xC3, 0xF8};
  std::memcpy(b.data(), h, 14);
}

inline std::vector<uint8_t> nav_pack_bytes(uint64_t scr_base, const NavFields& f) {
  std::vector<uint8_t> b(2048, 0);
  pack_header(b, scr_base);
  const uint8_t sys[6] = {0x00, 0x00, 0x01, 0xBB, 0x00, 0x12};
  std::memcpy(&b[14], sys, 6);
  const uint8_t pci[7] = {0x00, 0x00, 0x01, 0xBF, 0x03, 0xD4, 0x00};
  std::memcpy(&b[38], pci, 7);
  const uint8_t dsi[7] = {0x00, 0x00, 0x01, 0xBF, 0x03, 0xFA, 0x01};
  std::memcpy(&b[1024], dsi, 7);
  put32(b, 45, f.pci_lbn);
  put32(b, 57, f.s_ptm);
  put32(b, 61, f.e_ptm);
  put32(b, 65, f.se_e_ptm);
  put32(b, 1031, f.scr);
  put32(b, 1035, f.lbn);
  put32(b, 1039, f.vobu_ea);
  for (size_t i = 0; i < 3; ++i) put32(b, 1043 + 4 * i, f.ref_ea[i]);
  put16(b, 1055, f.vob_idn);
  b[1058] = f.c_idn;
  put32(b, 1265, f.next_video);
  for (size_t i = 0; i < 19; ++i) put32(b, 1269 + 4 * i, f.fwda[i]);
  put32(b, 1345, f.next_vobu);
  put32(b, 1349, f.prev_vobu);
  for (size_t i = 0; i < 19; ++i) put32(b, 1353 + 4 * i, f.bwda[i]);
  put32(b, 1429, f.prev_video);
  for (size_t i = 0; i < 8; ++i) put16(b, 1433 + 2 * i, f.a_synca[i]);
  for (size_t i = 0; i < 32; ++i) put32(b, 1449 + 4 * i, f.sp_synca[i]);
  return b;
}

// A pack of one packet (PES header with an optional PTS) and a padding packet after it.
inline std::vector<uint8_t> data_pack(uint64_t scr_base, uint8_t id,
                                      const std::vector<uint8_t>& payload, bool has_pts,
                                      uint64_t pts, size_t& payload_at) {
  std::vector<uint8_t> b(2048, 0xFF);
  pack_header(b, scr_base);
  const size_t header = 9 + (has_pts ? 5 : 0);
  const size_t length = header - 6 + payload.size();
  b[14] = 0;
  b[15] = 0;
  b[16] = 1;
  b[17] = id;
  b[18] = static_cast<uint8_t>(length >> 8);
  b[19] = static_cast<uint8_t>(length);
  b[20] = 0x81;
  b[21] = has_pts ? 0x80 : 0x00;
  b[22] = has_pts ? 5 : 0;
  if (has_pts) {
    b[23] = static_cast<uint8_t>(0x21 | ((pts >> 29) & 0x0E));
    b[24] = static_cast<uint8_t>(pts >> 22);
    b[25] = static_cast<uint8_t>(((pts >> 14) & 0xFE) | 1);
    b[26] = static_cast<uint8_t>(pts >> 7);
    b[27] = static_cast<uint8_t>(((pts << 1) & 0xFE) | 1);
  }
  payload_at = 14 + header;
  std::memcpy(&b[payload_at], payload.data(), payload.size());
  const size_t pad_at = payload_at + payload.size();
  const size_t pad = 2048 - pad_at - 6;
  b[pad_at] = 0;
  b[pad_at + 1] = 0;
  b[pad_at + 2] = 1;
  b[pad_at + 3] = 0xBE;
  b[pad_at + 4] = static_cast<uint8_t>(pad >> 8);
  b[pad_at + 5] = static_cast<uint8_t>(pad);
  return b;
}

}  // namespace dvd_test
