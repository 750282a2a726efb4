// The buffer of one stream: arrivals and removals taken in the order of their times, the
// overflow checks and the occupancy figures, and the pool of units waiting to leave.
//
// Two kinds of event change the fill: a unit leaving, and the last byte of a packet arriving
// (the check after each packet). Bytes in between need no event of their own: a check is made
// just before every removal and after every packet, and the fill at each is the bytes arrived
// by then less the bytes removed. At one instant a removal comes before arrivals, except that a
// unit leaves whole: its own bytes, and those of the units before it, are all in when it leaves.
// Arrivals at one instant go in file order. A check with no new byte since the one before
// cannot find a new excess (the buffer size only changes with a packet, removals only lower
// the fill), so every check is made and the report kept to one per packet.
#include "check/check_state.h"

namespace {

CheckPkt& window_entry(CheckModel& m, uint32_t k) {  // k = 0: the oldest of the window
  return m.ring[(m.ring_head + kCheckRing + 1 - m.window + k) % kCheckRing];
}

void start_segment(CheckModel& m, uint32_t segment) {
  m.model_seg_valid = true;
  m.model_seg = segment;
  m.fill = 0;
  m.any_arrived = false;
  m.max_seq = 0;
}

// The check at the buffer size in force (bs_known false: not judged).
void check_fill(CheckState& st, CheckModel& m, bool bs_known, uint32_t bs) {
  if (!m.any_arrived) return;
  if (!m.has_peak || m.fill > m.peak) {
    m.has_peak = true;
    m.peak = m.fill;
    m.peak_pack = m.last_pack;
    m.peak_bs_known = bs_known;
    m.peak_bs = bs;
  }
  if (!bs_known || m.fill <= static_cast<int64_t>(bs)) return;
  // One report per packet, at its earliest excess, whichever check finds it.
  if (m.last_reported) return;
  m.last_reported = true;
  CheckPkt& last = m.ring[m.last_slot];
  if (last.seq == m.last_seq) last.reported = true;
  const CheckStream& s = st.streams[m.entry];
  CheckViolation v;
  v.rule = CheckRule::overflow;
  v.has_stream = true;
  v.key = s.key;
  v.pack = m.last_pack;
  v.offset = m.last_offset;
  v.has_time = true;
  v.time = m.last_time;
  v.amount_num = m.fill - static_cast<int64_t>(bs);
  v.amount_den = 1;
  check_violation(st, v);
}

CheckTime arrival_in(const CheckPkt& p, int64_t k) {
  return check_arrival(p.scr, p.ref, p.rate, p.first_offset + static_cast<uint64_t>(k));
}

// Bytes of p up to index k (exclusive) arrive. The last byte arrived is the latest by time,
// then by offset.
void arrive(CheckModel& m, CheckPkt& p, int64_t k) {
  if (k <= p.cursor) return;
  if (!m.model_seg_valid || p.segment != m.model_seg) start_segment(m, p.segment);
  m.fill += k - p.cursor;
  p.cursor = k;
  if (p.seq > m.max_seq) m.max_seq = p.seq;
  const uint64_t offset = p.first_offset + static_cast<uint64_t>(k - 1);
  const CheckTime t = arrival_in(p, k - 1);
  // A later byte of the packet of the last byte arrived comes after it.
  if (m.any_arrived && !(p.seq == m.last_seq && m.model_seg == p.segment)) {
    if (check_after(m.last_time, t)) return;
    if (!check_after(t, m.last_time) && m.last_offset > offset) return;
  }
  m.any_arrived = true;
  m.last_seq = p.seq;
  m.last_slot = static_cast<uint32_t>(&p - m.ring);
  m.last_reported = p.reported;
  m.last_offset = offset;
  m.last_pack = p.pack;
  m.last_time = t;
  m.last_bs_known = p.bs_known;
  m.last_bs = p.bs;
}

// The bytes of p that arrive before t (at or before t: inclusive) arrive. Most packets lie
// wholly on one side of t: only a packet that straddles it needs the division.
void arrive_by(CheckModel& m, CheckPkt& p, const CheckTime& t, bool inclusive, bool closed) {
  const int64_t n = p.end_pos - p.begin_pos;
  if (p.cursor >= n) return;
  const CheckTime next = arrival_in(p, p.cursor);
  if (inclusive ? check_after(next, t) : !check_after(t, next)) return;
  if (closed && (inclusive ? !check_after(p.end_time, t) : check_after(t, p.end_time))) {
    arrive(m, p, n);
    return;
  }
  arrive(m, p, check_count_before(p, n, t, inclusive));
}

void pool_free(CheckState& st, int32_t i) { st.free_list[st.free_count++] = i; }

// Unit a leaves now: the bytes of its segment that arrive before r (all before it when it has
// no time) and its own are in, then the check, then its bytes go.
void remove_front(CheckState& st, CheckModel& m, bool judged) {
  CheckAu& a = st.pool[m.queue];
  if (a.segment > m.model_seg || !m.model_seg_valid) start_segment(m, a.segment);
  if (a.segment == m.model_seg) {
    for (uint32_t k = 0; k < m.window; ++k) {
      CheckPkt& p = window_entry(m, k);
      if (p.settled || p.segment != a.segment) continue;
      const int64_t n = p.end_pos - p.begin_pos;
      int64_t upto = a.end_pos - p.begin_pos;
      if (upto < 0) upto = 0;
      if (upto > n) upto = n;
      arrive(m, p, upto);
      if (a.has_r) arrive_by(m, p, a.r, false, !(m.open && k + 1 == m.window));
    }
    // The size in force: the packet's of the last byte arrived, or, when no byte has arrived
    // since the unit's last one (which never enters), the packet's of that byte.
    if (a.last_pkt_known && !a.last_pkt_arrives && !(m.any_arrived && m.max_seq > a.last_pkt_seq)) {
      a.bs_known = a.last_pkt_bs_known;
      a.bs = a.last_pkt_bs;
    } else if (m.any_arrived) {
      a.bs_known = m.last_bs_known;
      a.bs = m.last_bs;
    } else {
      a.bs = check_bs_now(st, m, a.bs_known);
    }
    if (judged) check_fill(st, m, a.bs_known, a.bs);
    a.has_fill = true;
    a.fill = m.fill;
    m.fill -= a.entered;
  }
  a.removed = true;
  m.queue = a.next;
  m.queued -= 1;
  check_trim(st, m);
}

// The last byte of p arrives: every byte of its segment at or before that time (in file order
// at the same instant) is in; then the check.
void settle(CheckState& st, CheckModel& m, CheckPkt& p) {
  const int64_t n = p.end_pos - p.begin_pos;
  const CheckTime t = p.end_time;
  for (uint32_t k = 0; k < m.window; ++k) {
    CheckPkt& q = window_entry(m, k);
    if (q.settled || &q == &p || q.segment != p.segment) continue;
    arrive_by(m, q, t, q.first_offset < p.first_offset, !(m.open && k + 1 == m.window));
  }
  arrive(m, p, n);
  p.settled = true;
  check_fill(st, m, m.last_bs_known, m.last_bs);
}

void trim_window(CheckModel& m) {
  while (m.window > 0 && window_entry(m, 0).settled) m.window -= 1;
}

// The latest time before which every event of segment seg is known (false: no bound, every
// event of seg is known). Bytes not read yet arrive after the current pack's SCR, and a unit not
// complete yet ends in the stream's last kUnitsEndLag bytes or later, so it leaves no earlier
// than the first of those bytes arrives. An old segment has all its bytes; while its unit may
// still be the one not complete, that unit still bounds the segment's packet ends: its bytes
// leave on the old clock, before any later byte of that segment arrives.
// Inlined into its two calls: a call of its own cost the check about 1 % of its instructions.
[[gnu::always_inline]] inline bool known_until(const CheckState& st, const CheckModel& m,
                                               uint32_t seg, CheckTime& b) {
  bool bounded = seg == st.segment;
  if (bounded) b = CheckTime{static_cast<CheckInt128>(st.pack.scr), 1};
  const int64_t horizon = m.pos - kUnitsEndLag;  // m.pos: the data the units layer has had
  for (uint32_t k = 0; k < m.ring_count; ++k) {
    const CheckPkt& p = m.ring[(m.ring_head + kCheckRing - k) % kCheckRing];
    if (p.end_pos <= horizon) break;
    if (!p.arrives || p.segment != seg) continue;
    const int64_t from = horizon > p.begin_pos ? horizon - p.begin_pos : 0;
    const CheckTime t = arrival_in(p, from);
    if (!bounded || check_after(b, t)) b = t;
    bounded = true;
  }
  return bounded;
}

}  // namespace

uint32_t check_bs_now(const CheckState& st, const CheckModel& m, bool& known) {
  known = true;
  if (m.own_bs_known) return m.own_bs;
  const CheckStream& s = st.streams[m.entry];
  if (st.have_sys && !s.key.has_substream) {
    const uint8_t id = s.key.stream_id;
    if (st.sys_has_bound[id]) return st.sys_bounds[id];
    const uint8_t wildcard = id >= 0xE0 ? 0xB9 : 0xB8;
    if (st.sys_has_bound[wildcard]) return st.sys_bounds[wildcard];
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
  return st.free_list[--st.free_count];
}

void check_close_packet(CheckModel& m) {
  if (!m.open) return;
  m.open = false;
  CheckPkt& p = m.ring[m.ring_head];
  if (!p.settled) p.end_time = arrival_in(p, p.end_pos - p.begin_pos - 1);
}

// Takes the events in the order of (segment, time), a removal before a packet's end at the same
// instant, while each is known to come first. final: the data has ended, every event is known.
// A window about to fill the ring is emptied from its oldest packet on, whatever the times.
void check_take_events(CheckState& st, CheckModel& m, bool final) {
  m.stuck_pos = -1;
  const CheckTime scr{static_cast<CheckInt128>(st.pack.scr), 1};
  bool bound_known = false;
  CheckTime bound;
  for (;;) {
    trim_window(m);
    // The earliest packet end not taken yet (the open packet has none yet).
    CheckPkt* end = nullptr;
    const uint32_t closed = m.open ? m.window - 1 : m.window;
    for (uint32_t k = 0; k < closed; ++k) {
      CheckPkt& p = window_entry(m, k);
      if (p.settled) continue;
      if (end == nullptr || p.segment < end->segment ||
          (p.segment == end->segment && check_after(end->end_time, p.end_time))) {
        end = &p;
      }
    }
    CheckAu* a = m.queue >= 0 ? &st.pool[m.queue] : nullptr;
    if (a == nullptr && end == nullptr) return;
    bool take_unit = a != nullptr;
    if (a != nullptr && end != nullptr) {
      if (end->segment != a->segment) {
        take_unit = a->segment < end->segment;
      } else if (a->has_r) {
        take_unit = !check_after(a->r, end->end_time);
      }
    }
    const bool forced = m.window + 1 >= kCheckRing;
    if (!final && !forced) {
      const uint32_t seg = take_unit ? a->segment : end->segment;
      if (seg >= st.segment) {
        // Nothing after the current pack's SCR is known to come first (most calls end here).
        if (take_unit ? (a->has_r && check_after(a->r, scr)) : !check_after(scr, end->end_time)) {
          return;
        }
        if (!bound_known) {
          known_until(st, m, st.segment, bound);
          bound_known = true;
        }
        if (take_unit ? (a->has_r && check_after(a->r, bound)) : !check_after(bound, end->end_time)) {
          // Held by this stream's last bytes, not by the clock: only more data moves it.
          m.stuck_pos = m.pos;
          m.stuck_segment = st.segment;
          return;
        }
      } else if (!take_unit) {
        // A packet end of an old segment waits for a unit of that segment not complete yet.
        CheckTime old;
        if (known_until(st, m, seg, old) && !check_after(old, end->end_time)) {
          m.stuck_pos = m.pos;
          m.stuck_segment = st.segment;
          return;
        }
      }
    }
    if (take_unit) {
      remove_front(st, m, true);
    } else {
      settle(st, m, *end);
    }
  }
}
