// The rules of the packs (clock steps, the declared rate, DVD pack size and rate) and of the
// packets' timestamps (PTS gaps, DTS after PTS).
#include "check/check_state.h"

namespace {

constexpr CheckInt128 kMsTicks = 27000;     // 27 MHz ticks in a millisecond
constexpr CheckInt128 kMs90 = 90;           // 90 kHz ticks in a millisecond
constexpr uint64_t kScrGap = 18900000;      // 0.7 s in 27 MHz ticks
constexpr int64_t kPtsGap = 63000;          // 0.7 s in 90 kHz ticks
constexpr uint32_t kDvdMuxRate = 25200;     // 10.08 Mbit/s
constexpr uint64_t kDvdPackSize = 2048;

void pack_violation(CheckState& st, CheckRule rule, uint64_t number, uint64_t offset, uint64_t scr,
                    CheckInt128 num, CheckInt128 den) {
  CheckViolation v;
  v.rule = rule;
  v.pack = number;
  v.offset = offset;
  v.has_time = true;
  v.time = CheckTime{static_cast<CheckInt128>(scr), 1};
  v.amount_num = num;
  v.amount_den = den;
  check_violation(st, v);
}

void packet_violation(CheckState& st, CheckRule rule, const CheckPacket& p, int64_t time90,
                      CheckInt128 amount90) {
  CheckViolation v;
  v.rule = rule;
  v.has_stream = true;
  v.key = p.key;
  v.pack = st.pack.number;
  v.offset = p.offset;
  v.has_time = true;
  v.time = CheckTime{static_cast<CheckInt128>(time90) * 300, 1};
  v.amount_num = amount90;
  v.amount_den = kMs90;
  check_violation(st, v);
}

}  // namespace

// st.pack is still the pack before (when have_pack); restart: the clock fell.
void check_pack_rules(CheckState& st, const CheckPack& pack, uint64_t rate) {
  const CheckPackInfo& prev = st.pack;
  if (st.have_pack && pack.scr >= prev.scr) {
    if (pack.scr - prev.scr > kScrGap) {
      pack_violation(st, CheckRule::scr_gap, pack.number, pack.offset, pack.scr,
                     static_cast<CheckInt128>(pack.scr - prev.scr), kMsTicks);
    }
    if (prev.rate != 0 && pack.offset > prev.offset) {
      // The arrival of the byte before this pack on the clock and rate of the pack before.
      const CheckTime due = check_arrival(prev.scr, prev.offset + 8, prev.rate, pack.offset - 1);
      const CheckTime scr{static_cast<CheckInt128>(pack.scr), 1};
      if (check_after(due, scr)) {
        const CheckTime early = check_sub(due, scr);
        pack_violation(st, CheckRule::mux_rate, pack.number, pack.offset, pack.scr, early.num,
                       early.den * kMsTicks);
      }
    }
  }
  if (rate == 0) pack_violation(st, CheckRule::mux_rate_zero, pack.number, pack.offset, pack.scr, 0, 1);
  if (st.dvd && pack.mux_rate != kDvdMuxRate) {
    pack_violation(st, CheckRule::dvd_mux_rate, pack.number, pack.offset, pack.scr,
                   pack.mux_rate, 1);
  }
}

// The current pack ends at end_offset.
void check_dvd_pack_size(CheckState& st, uint64_t end_offset) {
  if (!st.dvd || !st.have_pack) return;
  const uint64_t size = end_offset - st.pack.offset;
  if (size == kDvdPackSize) return;
  pack_violation(st, CheckRule::dvd_pack_size, st.pack.number, st.pack.offset, st.pack.scr,
                 static_cast<CheckInt128>(size), 1);
}

namespace {

// A timestamp of a stream without units, unwrapped as the units layer unwraps those it frames:
// nearest the one before in the segment, the first against the pack's SCR base.
int64_t unwrap(CheckState& st, CheckStream& s, uint64_t coded) {
  int64_t ref = static_cast<int64_t>(st.pack.scr / 300);
  if (s.ts_have && s.ts_segment == st.segment) ref = s.ts_last;
  s.ts_have = true;
  s.ts_segment = st.segment;
  s.ts_last = units_nearest_timestamp(ref, coded);
  return s.ts_last;
}

void judge_dts(CheckState& st, const CheckPacket& p, const UnitsPacketTimes& t) {
  if (t.has_pts && t.has_dts && t.dts > t.pts) {
    packet_violation(st, CheckRule::dts_after_pts, p, t.dts, t.dts - t.pts);
  }
}

}  // namespace

// A packet of a stream with a buffer but no units (private stream 1 outside DVD files).
void check_unframed_packet_rules(CheckState& st, CheckStream& s, const CheckPacket& p) {
  UnitsPacketTimes t;
  t.has_pts = p.has_pts;
  t.has_dts = p.has_dts;
  if (t.has_pts) t.pts = unwrap(st, s, p.pts);
  if (t.has_dts) t.dts = unwrap(st, s, p.dts);
  judge_dts(st, p, t);
}

// After units_packet: the packet's timestamps as the units layer unwrapped them.
void check_packet_rules(CheckState& st, CheckModel& m, const CheckPacket& p) {
  UnitsPacketTimes t;
  if (!units_packet_times(*st.units, t)) return;
  judge_dts(st, p, t);
  if (!t.has_pts || !m.gap_rule) return;
  if (m.pts_valid && m.pts_seg == t.segment && t.pts - m.last_pts > kPtsGap) {
    CheckViolation v;
    v.rule = CheckRule::pts_gap;
    v.has_stream = true;
    v.key = p.key;
    v.pack = st.pack.number;
    v.offset = p.offset;
    v.has_time = true;
    v.time = CheckTime{static_cast<CheckInt128>(t.pts) * 300, 1};
    v.amount_num = t.pts - m.last_pts;
    v.amount_den = kMs90;
    if (!m.video) {
      check_violation(st, v);
    } else {
      // Judged once the unit that takes this PTS is known (a still picture is not).
      if (m.gap_count == kCheckGaps) {
        check_violation(st, m.gaps[0].v);
        for (uint32_t i = 1; i < kCheckGaps; ++i) m.gaps[i - 1] = m.gaps[i];
        m.gap_count -= 1;
      }
      m.gaps[m.gap_count].packet = p.number;
      m.gaps[m.gap_count].v = v;
      m.gap_count += 1;
    }
  }
  m.pts_valid = true;
  m.pts_seg = t.segment;
  m.last_pts = t.pts;
}
