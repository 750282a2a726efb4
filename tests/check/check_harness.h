// A small program-stream layout for the model's tests: packs and MPEG-2 packets placed at file
// offsets as a muxer would (14-byte pack headers, 9-byte PES headers plus 5 bytes per
// timestamp and 3 for a P-STD buffer field), handed to the model; what it reports is kept.
#pragma once

#include <cstdint>
#include <vector>

#include "check/check_state.h"
#include "units/units_harness.h"

struct CheckHarness {
  CheckState* st = nullptr;
  std::vector<CheckViolation> violations;
  std::vector<CheckUnitRow> rows;
  uint64_t offset = 0;
  uint64_t pack_count = 0;
  uint64_t packet_count = 0;

  explicit CheckHarness(bool vob = false, bool rows_wanted = true) {
    CheckConfig cfg;
    cfg.is_vob = vob;
    cfg.is_mpeg2 = true;
    cfg.listed = 20;
    cfg.sinks.context = this;
    cfg.sinks.violation = [](void* c, const CheckViolation& v) {
      static_cast<CheckHarness*>(c)->violations.push_back(v);
    };
    if (rows_wanted) {
      cfg.sinks.unit_row = [](void* c, const CheckUnitRow& r) {
        static_cast<CheckHarness*>(c)->rows.push_back(r);
      };
    }
    st = check_create(cfg);
  }
  ~CheckHarness() { check_destroy(st); }
  CheckHarness(const CheckHarness&) = delete;
  CheckHarness& operator=(const CheckHarness&) = delete;

  // A pack header at the current offset; scr in 27 MHz ticks.
  uint64_t pack(uint64_t scr, uint32_t mux_rate = 25200) {
    CheckPack p;
    p.number = pack_count++;
    p.offset = offset;
    p.scr = scr;
    p.mux_rate = mux_rate;
    check_pack(*st, p);
    offset += 14;
    return p.offset;
  }

  void system_header(uint8_t id, uint32_t bound_bytes) {
    uint32_t bounds[256] = {};
    bool has[256] = {};
    bounds[id] = bound_bytes;
    has[id] = true;
    check_system_header(*st, bounds, has);
    offset += 18;
  }

  // A packet; returns the offset of its first payload byte. pts/dts < 0: not coded;
  // bs: a P-STD buffer size in bytes (0: none).
  uint64_t packet(uint8_t stream_id, const std::vector<uint8_t>& payload, int64_t pts = -1,
                  int64_t dts = -1, uint32_t bs = 0, bool substream = false) {
    CheckPacket p;
    p.number = packet_count++;
    p.offset = offset;
    p.key.stream_id = stream_id;
    if (substream && !payload.empty()) {
      p.key.has_substream = true;
      p.key.substream = payload[0];
    }
    p.has_pts = pts >= 0;
    p.has_dts = dts >= 0;
    p.pts = p.has_pts ? static_cast<uint64_t>(pts) : 0;
    p.dts = p.has_dts ? static_cast<uint64_t>(dts) : 0;
    p.has_buffer_size = bs != 0;
    p.buffer_size = bs;
    p.payload_offset = offset + 9 + (p.has_pts ? 5 : 0) + (p.has_dts ? 5 : 0) + (bs != 0 ? 3 : 0);
    p.payload_size = static_cast<int64_t>(payload.size());
    check_packet(*st, p);
    if (!payload.empty()) check_data(*st, payload.data(), payload.size());
    offset = p.payload_offset + payload.size();
    return p.payload_offset;
  }

  void end() { check_end(*st, offset); }

  size_t count(CheckRule rule) const {
    size_t n = 0;
    for (const CheckViolation& v : violations) n += v.rule == rule ? 1 : 0;
    return n;
  }
  const CheckViolation* first(CheckRule rule) const {
    for (const CheckViolation& v : violations) {
      if (v.rule == rule) return &v;
    }
    return nullptr;
  }
};

// amount_num / amount_den == num / den exactly.
inline bool amount_is(const CheckViolation& v, CheckInt128 num, CheckInt128 den) {
  return v.amount_num * den == num * v.amount_den;
}
inline bool time_is(const CheckTime& t, CheckInt128 num, CheckInt128 den) {
  return t.num * den == num * t.den;
}
