// Times: exact fractions of the 27 MHz clock, unwrapping of the 33-bit timestamps, and the
// decode time of each unit (coded, or inferred from the unit before it in the same segment).
#include "exact/exact.h"
#include "units/units_codec.h"
#include "units/units_state.h"

namespace {

constexpr int64_t kWrap = int64_t{1} << 33;
constexpr int64_t kHalfWrap = int64_t{1} << 32;
constexpr int64_t kStillGap = 27000000;  // 1 s

// v + k x 2^33 nearest ref; a value exactly 2^32 away is not taken as wrapped.
int64_t nearest(int64_t ref, int64_t v) {
  const int64_t d = ref - v;
  int64_t k = 0;
  if (d > kHalfWrap) k = (d + kHalfWrap - 1) / kWrap;
  if (d < -kHalfWrap) k = -((-d + kHalfWrap - 1) / kWrap);
  return v + k * kWrap;
}

int64_t unwrap(const UnitsState& st, UnitsStream& s, uint64_t coded) {
  const auto v = static_cast<int64_t>(coded & static_cast<uint64_t>(kWrap - 1));
  int64_t value = v;
  if (s.ts_have && s.ts_segment == st.segment) {
    value = nearest(s.ts_last, v);
  } else if (st.have_pack) {
    value = nearest(static_cast<int64_t>(st.scr / 300), v);
  }
  s.ts_have = true;
  s.ts_last = value;
  s.ts_segment = st.segment;
  return value;
}

}  // namespace

int64_t units_nearest_timestamp(int64_t ref, uint64_t coded) {
  return nearest(ref, static_cast<int64_t>(coded & static_cast<uint64_t>(kWrap - 1)));
}

Ticks units_ticks(UnitsInt128 num, UnitsInt128 den) {
  Ticks t;
  if (!exact_reduce(num, den)) return t;
  t.num = num;
  t.den = static_cast<int64_t>(den);  // the denominators of durations divide a small number
  return t;
}

Ticks units_ticks_add(const Ticks& a, const Ticks& b) {
  if (a.den == b.den) return units_ticks(a.num + b.num, a.den);
  return units_ticks(a.num * b.den + b.num * a.den, UnitsInt128{a.den} * b.den);
}

bool units_ticks_after(const Ticks& a, const Ticks& b, int64_t gap) {
  const UnitsInt128 den = UnitsInt128{a.den} * b.den;
  return a.num * b.den - b.num * a.den > UnitsInt128{gap} * den;
}

Ticks units_audio_duration(uint32_t samples, uint32_t rate) {
  if (rate == 0) return Ticks{};
  return units_ticks(UnitsInt128{27000000} * samples, rate);
}

void units_unwrap_packet(UnitsState& st, UnitsStream& s, const UnitsPacket& p,
                         UnitsPacketRec& out) {
  out.has_pts = p.has_pts;
  out.has_dts = p.has_dts;
  out.pts = p.pts;
  out.dts = p.dts;
  out.taken = false;
  out.td90 = 0;
  out.pts90 = 0;
  out.dts90 = 0;
  if (p.has_pts) out.td90 = out.pts90 = unwrap(st, s, p.pts);
  if (p.has_dts) out.td90 = out.dts90 = unwrap(st, s, p.dts);
}

// At the unit's end, in stream order: a coded timestamp of the unit's own segment, else the
// unit before it plus its duration when both lie in that segment. `still` compares with the
// unit before in the same segment only: times of two segments are on different clocks.
void units_decode_time(UnitsStream& s, UnitsSlot& slot, bool has_dur, const Ticks& dur) {
  UnitRecord& r = slot.rec;
  r.has_td = false;
  r.inferred = false;
  r.still = false;
  r.td = Ticks{};
  const bool prev_here = s.prev_exists && s.prev_has_td && s.prev_segment == r.segment;
  if (slot.has_coded && slot.coded_segment == r.segment) {
    r.has_td = true;
    r.td = units_ticks(UnitsInt128{slot.coded_td90} * 300, 1);
  } else if (prev_here && s.prev_has_dur) {
    r.has_td = true;
    r.inferred = true;
    r.td = units_ticks_add(s.prev_td, s.prev_dur);
  }
  if (s.kind == UnitsKind::video && r.has_td && prev_here) {
    r.still = units_ticks_after(r.td, s.prev_td, kStillGap);
  }
  s.prev_exists = true;
  s.prev_has_td = r.has_td;
  s.prev_td = r.td;
  s.prev_has_dur = has_dur;
  s.prev_dur = dur;
  s.prev_segment = r.segment;
}
