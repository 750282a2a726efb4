// Violations and unit rows on their way out. Violations are found out of order (a unit's
// underflow when it is complete, an overflow when its packet is merged) and wait in a heap on
// (offset, rule, order found) until no earlier one can still be found: the frontier is the
// least offset that the units layer, a packet still to merge, a gap still to judge or a stream
// not yet known to have units may still report at. Rows wait in number order for their unit to
// leave the buffer.
#include <algorithm>
#include <cstring>

#include "check/check_state.h"

namespace {

bool before(const CheckViolation& a, const CheckViolation& b) {
  if (a.offset != b.offset) return a.offset < b.offset;
  if (a.rule != b.rule) return check_rule_order(a.rule) < check_rule_order(b.rule);
  if (a.part != b.part) return a.part < b.part;
  return a.seq < b.seq;
}

// The violation heap is the standard library's, ordered so that its top is the earliest.
bool after(const CheckViolation& a, const CheckViolation& b) { return before(b, a); }

void heap_push(CheckState& st, const CheckViolation& v) {
  st.heap[st.heap_size++] = v;
  std::push_heap(st.heap, st.heap + st.heap_size, after);
}

CheckViolation heap_pop(CheckState& st) {
  std::pop_heap(st.heap, st.heap + st.heap_size, after);
  return st.heap[--st.heap_size];
}

int stream_entry(const StreamKey& key) {
  return key.has_substream ? 256 + key.substream : key.stream_id;
}

// The rules of the buffer itself, which a stream that is not modelled does not get.
bool buffer_rule(CheckRule rule) {
  return rule == CheckRule::underflow || rule == CheckRule::overflow || rule == CheckRule::delay ||
         rule == CheckRule::framing;
}

void emit(CheckState& st, const CheckViolation& v) {
  if (v.has_stream && buffer_rule(v.rule) && !st.streams[stream_entry(v.key)].modelled) return;
  const auto r = static_cast<size_t>(v.rule);
  if (st.totals[r] < st.cfg.listed) st.listed[r * st.cfg.listed + st.totals[r]] = v;
  st.totals[r] += 1;
  if (v.has_stream) st.streams[stream_entry(v.key)].counts[r] += 1;
  if (st.cfg.sinks.violation != nullptr) st.cfg.sinks.violation(st.cfg.sinks.context, v);
}

// The terms after the DVD layer's, from f on (kept out of the frequent path).
[[gnu::noinline]] uint64_t frontier_rest(const CheckState& st, uint64_t f) {
  const uint64_t top = st.heap[0].offset;
  const uint64_t u = units_pending_offset(*st.units);
  if (u < f) f = u;
  if (f <= top) return f;
  for (int i = 0; i < st.active_count; ++i) {
    const CheckModel& m = st.models[st.active[i]];
    const CheckPkt* p = check_window_front(m);
    if (p != nullptr && p->first_offset < f) f = p->first_offset;
    for (uint32_t g = 0; g < m.gap_count; ++g) {
      if (m.gaps[g].v.offset < f) f = m.gaps[g].v.offset;
    }
    if (m.units == 0 && m.pos > 0 && m.first_data_offset < f) f = m.first_data_offset;
  }
  return f;
}

// The frontier, or any offset at or below the earliest violation waiting when the frontier is
// too: the terms are taken cheapest first, and once one is at or below that violation's offset
// the rest cannot let it out.
uint64_t frontier(const CheckState& st) {
  uint64_t f = st.position;
  if (st.dvd && st.have_pack && st.pack.offset < f) f = st.pack.offset;
  if (st.nav != nullptr) {
    const uint64_t d = dvd_pending_offset(*st.nav);
    if (d < f) f = d;
  }
  if (f <= st.heap[0].offset) return f;
  return frontier_rest(st, f);
}

// The violations before f go out, earliest first (all: every one).
[[gnu::noinline]] void emit_before(CheckState& st, bool all, uint64_t f) {
  while (st.heap_size > 0 && (all || st.heap[0].offset < f)) emit(st, heap_pop(st));
}

}  // namespace

void check_violation(CheckState& st, CheckViolation& v) {
  if ((st.cfg.ignored & rule_bit(v.rule)) != 0) return;
  v.seq = st.seq++;
  if (st.heap_size == kCheckHeap) {
    emit(st, heap_pop(st));
    st.out_of_order += 1;
  }
  heap_push(st, v);
}

void check_flush_violations(CheckState& st, bool all) {
  if (st.heap_size == 0) return;
  const uint64_t f = all ? ~uint64_t{0} : frontier(st);
  if (all || st.heap[0].offset < f) emit_before(st, all, f);
}

void check_push_row(CheckState& st, const UnitRecord& rec, int model) {
  if (st.row_tail - st.row_head == kCheckRows) check_flush_rows(st, true);
  CheckRowSlot& r = st.rows[st.row_tail % kCheckRows];
  r.unit = rec.unit;
  r.index = rec.index;
  r.model = static_cast<int16_t>(model);
  r.key = rec.key;
  r.kind = rec.kind;
  r.offset = rec.offset;
  r.size = rec.size;
  r.has_td = rec.has_td;
  r.td = rec.td;
  r.inferred = rec.inferred;
  r.segment = rec.segment;
  st.row_tail += 1;
}

// Writes the rows whose units have left, in number order; force: the first row goes out even
// if its unit is still in the buffer (without the fields of its removal).
void check_flush_rows(CheckState& st, bool force) {
  while (st.row_head != st.row_tail) {
    const CheckRowSlot& r = st.rows[st.row_head % kCheckRows];
    CheckModel& m = st.models[r.model];
    CheckAu* a = m.head >= 0 && st.pool[m.head].index == r.index ? &st.pool[m.head] : nullptr;
    if (a != nullptr && !a->removed && !force) break;
    CheckUnitRow row;
    row.unit = r.unit;
    row.key = r.key;
    row.kind = r.kind;
    row.offset = r.offset;
    row.size = r.size;
    row.has_td = r.has_td;
    row.decode_time = CheckTime{r.td.num, r.td.den};
    row.inferred = r.inferred;
    row.segment = r.segment;
    if (a != nullptr) {
      row.has_first = a->has_first;
      row.first_arrival = a->first_arrival;
      row.has_last = a->has_last;
      row.last_arrival = a->last_arrival;
      if (a->removed) {
        row.has_fill = a->has_fill;
        row.fill = a->fill;
        row.has_buffer_size = a->bs_known;
        row.buffer_size = a->bs;
      }
      a->row_done = true;
    }
    if (a == nullptr || !a->removed) st.rows_without_model += 1;
    st.cfg.sinks.unit_row(st.cfg.sinks.context, row);
    st.row_head += 1;
    if (a != nullptr) {
      // A row written before its unit left: the unit is freed when it leaves.
      if (a->removed) check_trim(st, m);
    }
    force = false;
  }
}
