// A small program-stream writer for the units tests: it lays packs and packets out at file
// offsets as a muxer would (14-byte pack headers, MPEG-2 packet headers with 5 bytes per
// timestamp), hands them to the units layer and collects what comes back.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "units/units.h"

struct UnitsHarness {
  UnitsState* st = nullptr;
  std::vector<UnitRecord> units;
  std::vector<FramingLoss> losses;
  uint64_t offset = 0;
  uint64_t pack_count = 0;
  uint64_t packet_count = 0;
  bool vob = false;
  size_t span = 0;  // feed payloads in spans of this size (0: whole)

  UnitsHarness() {
    UnitsCallbacks cb;
    cb.context = this;
    cb.unit = [](void* c, const UnitRecord& u) { static_cast<UnitsHarness*>(c)->units.push_back(u); };
    cb.loss = [](void* c, const FramingLoss& l) { static_cast<UnitsHarness*>(c)->losses.push_back(l); };
    st = units_create(cb);
  }
  ~UnitsHarness() { units_destroy(st); }
  UnitsHarness(const UnitsHarness&) = delete;
  UnitsHarness& operator=(const UnitsHarness&) = delete;

  // A pack; scr in 27 MHz ticks.
  void pack(uint64_t scr) {
    UnitsPack p;
    p.pack = pack_count++;
    p.offset = offset;
    p.scr = scr;
    p.mux_rate = 25200;
    units_pack(*st, p);
    offset += 14;
  }

  // A packet whose payload is `payload` (DVD substream header included); returns the file
  // offset of its first payload byte. pts/dts < 0: not coded.
  uint64_t packet(uint8_t stream_id, const std::vector<uint8_t>& payload, int64_t pts = -1,
                  int64_t dts = -1) {
    UnitsPacket p;
    p.packet = packet_count++;
    p.key.stream_id = stream_id;
    if (stream_id == 0xBD && vob && !payload.empty()) {
      p.key.has_substream = true;
      p.key.substream = payload[0];
    }
    p.is_vob = vob;
    p.has_pts = pts >= 0;
    p.has_dts = dts >= 0;
    p.pts = p.has_pts ? static_cast<uint64_t>(pts) : 0;
    p.dts = p.has_dts ? static_cast<uint64_t>(dts) : 0;
    p.payload_offset = offset + 9 + (p.has_pts ? 5 : 0) + (p.has_dts ? 5 : 0);
    p.payload_size = static_cast<int64_t>(payload.size());
    units_packet(*st, p);
    size_t at = 0;
    while (at < payload.size()) {
      size_t n = payload.size() - at;
      if (span != 0 && n > span) n = span;
      units_data(*st, payload.data() + at, n);
      at += n;
    }
    offset = p.payload_offset + payload.size();
    return p.payload_offset;
  }

  void finish() { units_finish(*st); }
};

inline std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline std::vector<uint8_t> fill(size_t n, uint8_t byte = 0x55) { return std::vector<uint8_t>(n, byte); }

inline std::vector<uint8_t> slice_of(const std::vector<uint8_t>& v, size_t from, size_t to) {
  return std::vector<uint8_t>(v.begin() + static_cast<std::ptrdiff_t>(from),
                              v.begin() + static_cast<std::ptrdiff_t>(to));
}

// MPEG-1 Layer II, 192 kbit/s, 48 kHz, no padding: 576 bytes, 1152 samples (24 ms).
inline std::vector<uint8_t> mp2_frame(uint8_t fill_byte = 0x55) {
  std::vector<uint8_t> f = {0xFF, 0xFD, 0xA4, 0x00};
  return f + fill(572, fill_byte);
}

// MPEG video pieces: a sequence header with frame_rate_code, a GOP header, a picture header
// with picture_coding_type, a slice with `bytes` of data.
inline std::vector<uint8_t> seq_header(uint8_t frame_rate_code) {
  return {0x00, 0x00, 0x01, 0xB3, 0x16, 0x00, 0xF0, static_cast<uint8_t>(0x10 | frame_rate_code),
          0x11, 0x22, 0x33, 0x44};
}
inline std::vector<uint8_t> seq_extension(bool progressive, uint8_t n, uint8_t d) {
  return {0x00, 0x00, 0x01, 0xB5, 0x14, static_cast<uint8_t>(progressive ? 0x8A : 0x82), 0x00,
          0x01, 0x00, static_cast<uint8_t>((n << 5) | d)};
}
inline std::vector<uint8_t> picture_coding_extension(uint8_t structure, bool rff) {
  return {0x00, 0x00, 0x01, 0xB5, 0x8F, 0xFF, static_cast<uint8_t>(0xF0 | structure),
          static_cast<uint8_t>(0x80 | (rff ? 0x02 : 0x00)), 0x80};
}
inline std::vector<uint8_t> gop_header() { return {0x00, 0x00, 0x01, 0xB8, 0x00, 0x08, 0x00, 0x40}; }
inline std::vector<uint8_t> picture(uint8_t type) {
  return {0x00, 0x00, 0x01, 0x00, 0x00, static_cast<uint8_t>(type << 3), 0xFF, 0xF8};
}
inline std::vector<uint8_t> slice(size_t bytes) {
  return std::vector<uint8_t>{0x00, 0x00, 0x01, 0x01} + fill(bytes);
}
