// Units from beginning to release: where a byte lies, the timestamps a unit takes, and the
// numbering. A unit's number follows the file offset of its first byte; since a unit can be
// recognised only after later bytes of other streams have been framed (a start code or sync
// header split over packets), finished units wait in a heap on that offset and leave only when
// no stream can still begin a unit at an earlier byte.
#include <cstring>

#include "units/units_state.h"

namespace {

constexpr uint64_t kNoFrontier = ~uint64_t{0};

bool heap_less(const UnitsState& st, int32_t a, int32_t b) {
  return st.slots[a].rec.offset < st.slots[b].rec.offset;
}

void heap_push(UnitsState& st, int32_t slot) {
  int32_t i = st.heap_size++;
  st.heap[i] = slot;
  while (i > 0) {
    const int32_t parent = (i - 1) / 2;
    if (!heap_less(st, st.heap[i], st.heap[parent])) break;
    const int32_t t = st.heap[i];
    st.heap[i] = st.heap[parent];
    st.heap[parent] = t;
    i = parent;
  }
}

int32_t heap_pop(UnitsState& st) {
  const int32_t top = st.heap[0];
  st.heap[0] = st.heap[--st.heap_size];
  int32_t i = 0;
  for (;;) {
    const int32_t l = 2 * i + 1;
    const int32_t r = l + 1;
    int32_t m = i;
    if (l < st.heap_size && heap_less(st, st.heap[l], st.heap[m])) m = l;
    if (r < st.heap_size && heap_less(st, st.heap[r], st.heap[m])) m = r;
    if (m == i) break;
    const int32_t t = st.heap[i];
    st.heap[i] = st.heap[m];
    st.heap[m] = t;
    i = m;
  }
  return top;
}

void emit(UnitsState& st, int32_t slot) {
  UnitsSlot& u = st.slots[slot];
  u.rec.unit = st.next_unit++;
  if (st.cb.unit != nullptr) st.cb.unit(st.cb.context, u.rec);
  st.free_list[st.free_count++] = slot;
}

// The file offset of the earliest byte at which stream s may still begin a unit it has not
// begun: the first byte after its last unit, once that byte has come and while no unit holds
// it (a start code, sync header or size field still incomplete, or a search after a loss).
// A stream with a unit in progress needs no limit of its own: that unit waits in the heap,
// unfinished, ahead of every later byte.
uint64_t frontier(const UnitsState& st, const UnitsStream& s) {
  if (st.finished || s.open >= 0) return kNoFrontier;
  if (s.next_start < s.pos && s.next_loc_valid) return s.next_loc.offset;
  return kNoFrontier;
}

// Too many units wait (one stream holds back the numbering far longer than any real stream
// does). Give back the finished ones in first-byte order, passing over the few still open (at
// most one per stream), until half the room is free. A unit some stream begins later at an
// earlier byte then takes a number after these: the numbers stay in emission order but no
// longer strictly in first-byte order.
void make_room(UnitsState& st) {
  int32_t aside[kUnitsStreams];
  int count = 0;
  while (st.heap_size > 0 && st.free_count < kUnitsWaitCap / 2) {
    const int32_t top = heap_pop(st);
    if (st.slots[top].complete) {
      emit(st, top);
    } else if (count < kUnitsStreams) {
      aside[count++] = top;
    } else {
      heap_push(st, top);
      break;
    }
  }
  for (int i = 0; i < count; ++i) heap_push(st, aside[i]);
}

}  // namespace

void units_pool_init(UnitsState& st) {
  st.free_count = 0;
  for (int32_t i = kUnitsWaitCap - 1; i >= 0; --i) st.free_list[st.free_count++] = i;
  st.heap_size = 0;
  st.next_unit = 0;
}

UnitsLoc units_loc(const UnitsStream& s, int64_t pos) {
  UnitsLoc loc;
  const UnitsPacketRec* e = nullptr;
  for (uint32_t k = 0; k < s.ring_count; ++k) {
    e = &s.ring[(s.ring_head + kUnitsRing - k) % kUnitsRing];
    if (e->begin <= pos) break;
  }
  if (e == nullptr) return loc;
  loc = e->loc;
  if (pos > e->begin) loc.offset += static_cast<uint64_t>(pos - e->begin);
  return loc;
}

void units_open(UnitsState& st, UnitsStream& s, const char* kind) {
  if (st.free_count == 0) make_room(st);
  const int32_t slot = st.free_list[--st.free_count];
  UnitsSlot& u = st.slots[slot];
  u = UnitsSlot{};
  if (!s.next_loc_valid) {
    s.next_loc = units_loc(s, s.next_start);
    s.next_loc_valid = true;
  }
  u.rec.index = s.count++;
  u.rec.key = s.key;
  u.rec.kind = kind;
  u.rec.pack = s.next_loc.pack;
  u.rec.packet = s.next_loc.packet;
  u.rec.offset = s.next_loc.offset;
  u.rec.first_pos = s.next_start;
  u.start = s.next_start;
  u.stream = static_cast<int16_t>(&s - st.streams);
  s.open = slot;
  heap_push(st, slot);
}

// The timestamps of the packet that holds pos go to the open unit, unless an earlier anchor of
// that packet took them; a unit keeps the first it takes.
void units_anchor(UnitsState& st, UnitsStream& s, int64_t pos) {
  if (s.open < 0) return;
  for (uint32_t k = 0; k < s.ring_count; ++k) {
    UnitsPacketRec& e = s.ring[(s.ring_head + kUnitsRing - k) % kUnitsRing];
    if (e.begin > pos) continue;
    if (!(e.has_pts || e.has_dts) || e.taken) return;
    e.taken = true;
    UnitsSlot& u = st.slots[s.open];
    if (u.has_coded) return;
    u.has_coded = true;
    u.rec.has_pts = e.has_pts;
    u.rec.has_dts = e.has_dts;
    u.rec.pts = e.pts;
    u.rec.dts = e.dts;
    u.rec.has_ts_packet = true;
    u.rec.ts_packet = e.loc.packet;
    u.coded_td90 = e.td90;
    u.coded_segment = e.loc.segment;
    return;
  }
}

void units_close(UnitsState& st, UnitsStream& s, int64_t end, bool has_dur, const Ticks& dur) {
  if (s.open < 0) return;
  UnitsSlot& u = st.slots[s.open];
  if (end <= u.start) end = u.start + 1;
  const UnitsLoc last = units_loc(s, end - 1);
  u.rec.size = static_cast<uint64_t>(end - u.start);
  u.rec.last_pack = last.pack;
  u.rec.last_offset = last.offset;
  u.rec.segment = last.segment;
  u.rec.end_pos = end;
  units_decode_time(s, u, has_dur, dur);
  u.complete = true;
  if (st.cb.complete != nullptr) st.cb.complete(st.cb.context, u.rec);
  s.open = -1;
  s.next_start = end;
  s.next_loc_valid = end < s.pos;
  if (s.next_loc_valid) s.next_loc = units_loc(s, end);
}

void units_report_loss(UnitsState& st, const UnitsStream& s, uint64_t offset, uint64_t pack,
                       uint64_t bytes) {
  if (st.cb.loss == nullptr) return;
  FramingLoss loss;
  loss.key = s.key;
  loss.pack = pack;
  loss.offset = offset;
  loss.bytes = bytes;
  st.cb.loss(st.cb.context, loss);
}

uint64_t units_pending_offset(const UnitsState& st) {
  uint64_t least = kNoFrontier;
  if (st.finished) return least;
  for (int i = 0; i < st.active_count; ++i) {
    const UnitsStream& s = st.streams[st.active[i]];
    uint64_t f = kNoFrontier;
    if (s.open >= 0) {
      f = st.slots[s.open].rec.offset;
    } else if (s.next_start < s.pos && s.next_loc_valid) {
      f = s.next_loc.offset;
    }
    if (f < least) least = f;
  }
  return least;
}

void units_release(UnitsState& st, bool all) {
  uint64_t limit = kNoFrontier;
  bool limit_known = all;
  while (st.heap_size > 0) {
    const UnitsSlot& top = st.slots[st.heap[0]];
    if (!top.complete) break;
    if (!limit_known) {
      for (int i = 0; i < st.active_count; ++i) {
        const uint64_t f = frontier(st, st.streams[st.active[i]]);
        if (f < limit) limit = f;
      }
      limit_known = true;
    }
    if (!all && top.rec.offset >= limit) break;
    emit(st, heap_pop(st));
  }
}
