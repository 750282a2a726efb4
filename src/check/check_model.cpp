// The buffer of one stream: arrivals and removals merged in file order, the overflow checks and
// the occupancy figures, and the pool of units waiting to leave.
//
// Occupancy is checked just before every removal and after the last byte of every packet; a
// packet is reported at most once. A check with no new byte since the last one cannot find a
// new excess (the buffer size only changes at a packet's first byte, removals only lower the
// fill), so every check is made and the report kept to one per packet.
#include "check/check_state.h"

namespace {

// The oldest packet not merged to its end (the open packet, the newest, is not pending yet).
CheckPkt& pending_front(CheckModel& m) {
  const uint32_t newest = m.open ? m.ring_head + kCheckRing - 1 : m.ring_head;
  return m.ring[(newest + kCheckRing + 1 - m.pending) % kCheckRing];
}

void start_segment(CheckModel& m, uint32_t segment) {
  m.model_seg_valid = true;
  m.model_seg = segment;
  m.fill = 0;
  m.any_arrived = false;
}

void check_fill(CheckState& st, CheckModel& m) {
  if (!m.any_arrived) return;
  if (!m.has_peak || m.fill > m.peak) {
    m.has_peak = true;
    m.peak = m.fill;
    m.peak_pack = m.last_pack;
    m.peak_bs_known = m.last_bs_known;
    m.peak_bs = m.last_bs;
  }
  if (!m.last_bs_known || m.fill <= static_cast<int64_t>(m.last_bs)) return;
  if (m.reported_seq == m.last_seq) return;
  m.reported_seq = m.last_seq;
  const CheckStream& s = st.streams[m.entry];
  CheckViolation v;
  v.rule = CheckRule::overflow;
  v.has_stream = true;
  v.key = s.key;
  v.pack = m.last_pack;
  v.offset = m.last_offset;
  v.has_time = true;
  v.time = m.last_time;
  v.amount_num = m.fill - static_cast<int64_t>(m.last_bs);
  v.amount_den = 1;
  check_violation(st, v);
}

// Bytes of p up to index k (exclusive) arrive.
void arrive(CheckState& st, CheckModel& m, CheckPkt& p, int64_t k) {
  if (k <= p.cursor) return;
  if (!m.model_seg_valid || p.segment != m.model_seg) start_segment(m, p.segment);
  m.fill += k - p.cursor;
  p.cursor = k;
  m.any_arrived = true;
  m.last_seq = p.seq;
  m.last_offset = p.first_offset + static_cast<uint64_t>(k - 1);
  m.last_pack = p.pack;
  m.last_time = check_arrival(p.scr, p.ref, p.rate, p.has_floor, p.floor, m.last_offset);
  m.last_bs_known = p.bs_known;
  m.last_bs = p.bs;
  (void)st;
}

void settle(CheckState& st, CheckModel& m, CheckPkt& p) {
  arrive(st, m, p, p.end_pos - p.begin_pos);
  check_fill(st, m);
  m.pending -= 1;
}

void pool_free(CheckState& st, int32_t i) { st.free_list[st.free_count++] = i; }

// The unit at the front of the queue leaves now.
void remove_front(CheckState& st, CheckModel& m, bool judged) {
  CheckAu& a = st.pool[m.queue];
  if (a.segment > m.model_seg || !m.model_seg_valid) start_segment(m, a.segment);
  if (a.segment == m.model_seg) {
    if (judged) check_fill(st, m);
    a.has_fill = true;
    a.fill = m.fill;
    a.bs = check_bs_now(st, m, a.bs_known);
    if (m.any_arrived) {
      a.bs_known = m.last_bs_known;
      a.bs = m.last_bs;
    }
    m.fill -= a.entered;
  }
  a.removed = true;
  m.queue = a.next;
  m.queued -= 1;
  check_trim(st, m);
}

}  // namespace

uint32_t check_bs_now(const CheckState& st, const CheckModel& m, bool& known) {
  known = true;
  if (m.own_bs_known) return m.own_bs;
  const CheckStream& s = st.streams[m.entry];
  if (st.have_sys && !s.key.has_substream) {
    const uint8_t id = s.key.stream_id;
    if (st.sys_bounds[id] != 0) return st.sys_bounds[id];
    const uint8_t wildcard = id >= 0xE0 ? 0xB9 : 0xB8;
    if (st.sys_bounds[wildcard] != 0) return st.sys_bounds[wildcard];
  }
  known = false;
  return 0;
}

void check_pool_init(CheckState& st) {
  st.free_count = 0;
  for (int32_t i = kCheckPool - 1; i >= 0; --i) st.free_list[st.free_count++] = i;
}

// Frees the oldest units once they have left and their rows are written (or none are).
void check_trim(CheckState& st, CheckModel& m) {
  const bool rows = st.cfg.sinks.unit_row != nullptr;
  while (m.head >= 0 && m.head != m.queue) {
    CheckAu& a = st.pool[m.head];
    if (rows && !a.row_done) break;
    const int32_t next = a.next;
    pool_free(st, m.head);
    m.head = next;
  }
  if (m.head < 0) m.tail = -1;
}

// The oldest unit still waiting leaves without a check: the queue or the pool is full.
void check_force_remove(CheckState& st, CheckModel& m) {
  if (m.queue < 0) return;
  m.dropped += 1;
  remove_front(st, m, false);
}

int32_t check_pool_take(CheckState& st, CheckModel& m) {
  if (m.queued >= kCheckQueueCap) check_force_remove(st, m);
  while (st.free_count == 0) {
    // Rows that wait longest go out without their model fields, then units are dropped.
    if (st.row_head != st.row_tail) {
      check_flush_rows(st, true);
      continue;
    }
    CheckModel* victim = m.queue >= 0 ? &m : nullptr;
    for (int i = 0; victim == nullptr && i < st.active_count; ++i) {
      CheckModel& o = st.models[st.active[i]];
      if (o.queue >= 0) victim = &o;
    }
    if (victim == nullptr) return -1;
    check_force_remove(st, *victim);
  }
  const int32_t i = st.free_list[--st.free_count];
  st.pool[i] = CheckAu{};
  return i;
}

void check_advance(CheckState& st, CheckModel& m, bool final) {
  for (;;) {
    CheckPkt* p = m.pending > 0 ? &pending_front(m) : nullptr;
    if (p != nullptr && !p->arrives) {
      m.pending -= 1;
      continue;
    }
    if (m.queue >= 0) {
      CheckAu& a = st.pool[m.queue];
      if (p != nullptr) {
        const int64_t n = p->end_pos - p->begin_pos;
        const uint64_t last = p->first_offset + static_cast<uint64_t>(n - 1);
        if (p->segment < a.segment) {
          settle(st, m, *p);
          continue;
        }
        if (p->segment > a.segment) {
          remove_front(st, m, true);
          continue;
        }
        if (a.last_offset > last) {
          settle(st, m, *p);
          continue;
        }
        // It leaves in this packet (or before it): after the bytes that arrive before its
        // removal time, or, with no time, right after its own last byte.
        const bool own_last = a.last_offset >= p->first_offset;
        const int64_t own = own_last ? static_cast<int64_t>(a.last_offset - p->first_offset) + 1 : 0;
        int64_t k = p->cursor;
        if (a.has_r) {
          const CheckTime t_last =
              check_arrival(p->scr, p->ref, p->rate, p->has_floor, p->floor, last);
          if (check_after(a.r, t_last)) {
            settle(st, m, *p);
            continue;
          }
          k = check_count_before(*p, n, a.r);
        } else if (own_last) {
          k = own - 1;
        }
        arrive(st, m, *p, k);
        remove_front(st, m, true);
        if (own_last) arrive(st, m, *p, own);
        if (p->cursor == n) settle(st, m, *p);
        continue;
      }
      if (final || a.segment < st.segment) {
        remove_front(st, m, true);
        continue;
      }
      if (a.has_r && st.pack.has_floor && a.segment == st.segment &&
          !check_after(a.r, st.pack.floor)) {
        remove_front(st, m, true);
        continue;
      }
      break;
    }
    if (p == nullptr) break;
    const int64_t horizon = units_stream_data(*st.units, static_cast<int>(&m - st.models)) - kUnitsEndLag;
    if (final || p->end_pos <= horizon || m.pending + 1 >= kCheckRing) {
      settle(st, m, *p);
      continue;
    }
    break;
  }
}
