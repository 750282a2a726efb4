// What the units layer gives back: each unit as soon as it is complete (its bytes, its arrival,
// its removal time, underflow and delay), each unit's number (for the rows and the summary),
// and the framing losses.
#include "check/check_state.h"

namespace {

constexpr CheckInt128 kSecondTicks = 27000000;
constexpr CheckInt128 kMsTicks = 27000;

// The data bytes that entered and that came in packs of rate 0, among the stream's first pos.
void entered_at(const CheckModel& m, int64_t pos, int64_t& e, int64_t& z) {
  e = m.e_total;
  z = m.z_total;
  for (uint32_t k = 0; k < m.ring_count; ++k) {
    const CheckPkt& p = m.ring[(m.ring_head + kCheckRing - k) % kCheckRing];
    if (p.begin_pos >= pos) {
      e = p.e_before;
      z = p.z_before;
      continue;
    }
    const int64_t in = (pos < p.end_pos ? pos : p.end_pos) - p.begin_pos;
    e = p.e_before + (p.arrives ? in : 0);
    z = p.z_before + (p.rate0 ? in : 0);
    return;
  }
}

// The packet that holds stream position pos, if still in the ring.
const CheckPkt* packet_at(const CheckModel& m, int64_t pos) {
  for (uint32_t k = 0; k < m.ring_count; ++k) {
    const CheckPkt& p = m.ring[(m.ring_head + kCheckRing - k) % kCheckRing];
    if (p.begin_pos <= pos) return pos < p.end_pos ? &p : nullptr;
  }
  return nullptr;
}

bool arrival_of(const CheckState& st, uint64_t pack, uint64_t offset, CheckTime& t, uint32_t& seg) {
  const CheckPackInfo* info = check_pack_of(st, pack, offset);
  if (info == nullptr || info->rate == 0) return false;
  t = check_arrival(info->scr, info->offset + 8, info->rate, offset);
  seg = info->segment;
  return true;
}

void report(CheckState& st, CheckRule rule, const StreamKey& key, uint64_t pack, uint64_t offset,
            const CheckTime& time, const CheckTime& amount_ticks, CheckInt128 scale) {
  CheckViolation v;
  v.rule = rule;
  v.has_stream = true;
  v.key = key;
  v.pack = pack;
  v.offset = offset;
  v.has_time = true;
  v.time = time;
  v.amount_num = amount_ticks.num;
  v.amount_den = amount_ticks.den * scale;
  check_violation(st, v);
}

// Underflow, delay and the smallest slack of a unit with a decode time.
void judge(CheckState& st, CheckModel& m, const UnitRecord& rec, const CheckAu& a, bool first_here) {
  const CheckTime td{rec.td.num, rec.td.den};
  if (a.has_last) {
    const CheckTime slack = check_sub(td, a.last_arrival);
    if (!m.has_slack || check_less_close(slack, m.min_slack)) {
      m.has_slack = true;
      m.min_slack = slack;
      m.min_slack_index = rec.index;
      m.min_slack_numbered = false;
    }
    if (check_after(a.last_arrival, td)) {
      report(st, CheckRule::underflow, rec.key, rec.last_pack, rec.last_offset, td,
             check_sub(a.last_arrival, td), kMsTicks);
    }
  }
  if (a.has_first && first_here && !rec.still) {
    const CheckTime deadline{a.first_arrival.num + kSecondTicks * a.first_arrival.den,
                             a.first_arrival.den};
    if (check_after(td, deadline)) {
      report(st, CheckRule::delay, rec.key, rec.pack, rec.offset, td, check_sub(td, deadline),
             kMsTicks);
    }
  }
}

}  // namespace

void check_on_complete(void* context, const UnitRecord& rec) {
  CheckState& st = *static_cast<CheckState*>(context);
  const int slot = units_stream_slot(rec.key, st.dvd);
  if (slot < 0) return;
  CheckModel& m = st.models[slot];
  // The bytes it takes out: those of its own segment that entered.
  int64_t e_end = 0;
  int64_t z_end = 0;
  entered_at(m, rec.end_pos, e_end, z_end);
  int64_t e_start = m.e_prev_end;
  for (int i = 0; i < m.seg_count; ++i) {
    if (m.seg_id[i] == rec.segment && m.seg_e[i] > e_start) e_start = m.seg_e[i];
  }
  const bool rate0 = z_end > m.z_prev_end;
  m.e_prev_end = e_end;
  m.z_prev_end = z_end;

  CheckAu a;
  a.index = rec.index;
  a.last_offset = rec.last_offset;
  a.end_pos = rec.end_pos;
  a.entered = e_end > e_start ? e_end - e_start : 0;
  a.segment = rec.segment;
  if (const CheckPkt* last = packet_at(m, rec.end_pos - 1)) {
    a.last_pkt_known = true;
    a.last_pkt_arrives = last->arrives;
    a.last_pkt_seq = last->seq;
    a.last_pkt_bs_known = last->bs_known;
    a.last_pkt_bs = last->bs;
  }
  uint32_t first_seg = 0;
  uint32_t last_seg = 0;
  a.has_first = arrival_of(st, rec.pack, rec.offset, a.first_arrival, first_seg);
  a.has_last = arrival_of(st, rec.last_pack, rec.last_offset, a.last_arrival, last_seg);
  // A time on another segment's clock is not the unit's.
  if (a.has_first && first_seg != rec.segment) a.has_first = false;
  if (a.has_last && last_seg != rec.segment) a.has_last = false;
  // It leaves at its decode time, after the unit before it, and not before its last byte.
  if (rec.has_td) {
    a.has_r = true;
    a.r = CheckTime{rec.td.num, rec.td.den};
  }
  if (m.prev_r_valid && m.prev_r_seg == rec.segment && (!a.has_r || check_after(m.prev_r, a.r))) {
    a.has_r = true;
    a.r = m.prev_r;
  }
  if (a.has_last && (!a.has_r || check_after(a.last_arrival, a.r))) {
    a.has_r = true;
    a.r = a.last_arrival;
  }
  if (a.has_r) {
    m.prev_r_valid = true;
    m.prev_r_seg = rec.segment;
    m.prev_r = a.r;
  }

  m.units += 1;
  if (rec.has_td && rec.inferred) m.inferred += 1;
  if (!rec.has_td) m.untimed += 1;
  if (rec.has_td && !rate0) judge(st, m, rec, a, a.has_first);
  if (m.video && m.gap_count > 0 && rec.has_ts_packet) {
    check_resolve_gaps(st, m, true, rec.ts_packet, rec.still);
  }

  const int32_t i = check_pool_take(st, m);
  if (i < 0) {
    m.dropped += 1;
    return;
  }
  st.pool[i] = a;
  st.pool[i].next = -1;
  if (m.tail >= 0) st.pool[m.tail].next = i;
  m.tail = i;
  if (m.head < 0) m.head = i;
  if (m.queue < 0) m.queue = i;
  m.queued += 1;
}

void check_on_unit(void* context, const UnitRecord& rec) {
  CheckState& st = *static_cast<CheckState*>(context);
  const int slot = units_stream_slot(rec.key, st.dvd);
  if (slot < 0) return;
  CheckModel& m = st.models[slot];
  if (m.has_slack && !m.min_slack_numbered && m.min_slack_index == rec.index) {
    m.min_slack_numbered = true;
    m.min_slack_unit = rec.unit;
  }
  if (st.cfg.sinks.unit_row == nullptr) return;
  check_push_row(st, rec, slot);
  check_flush_rows(st, false);
}

void check_on_loss(void* context, const FramingLoss& loss) {
  CheckState& st = *static_cast<CheckState*>(context);
  CheckViolation v;
  v.rule = CheckRule::framing;
  v.has_stream = true;
  v.key = loss.key;
  v.pack = loss.pack;
  v.offset = loss.offset;
  uint32_t seg = 0;
  v.has_time = arrival_of(st, loss.pack, loss.offset, v.time, seg);
  v.amount_num = static_cast<CheckInt128>(loss.bytes);
  check_violation(st, v);
}

// Gaps before the unit that took the timestamps of `packet`: a gap whose packet's timestamps no
// unit took is judged; the one whose unit is a still is not. has_packet false: judge them all.
void check_resolve_gaps(CheckState& st, CheckModel& m, bool has_packet, uint64_t packet, bool still) {
  uint32_t kept = 0;
  for (uint32_t i = 0; i < m.gap_count; ++i) {
    CheckGap& g = m.gaps[i];
    if (has_packet && g.packet > packet) {
      m.gaps[kept++] = g;
      continue;
    }
    if (!(has_packet && g.packet == packet && still)) check_violation(st, g.v);
  }
  m.gap_count = kept;
}
