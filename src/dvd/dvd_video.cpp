// The pictures of the video stream 0xE0: their VOBU, the ends of the reference pictures, the
// presentation time of each (coded PTS unwrapped in coding order, the others from their
// neighbours in display order within a group) and the GOP lengths.
//
// A PTS group runs from a unit with a GOP header to the next one, and never over a clock
// segment; it is resolved when it closes, and each picture then counts in its VOBU's span.
#include "dvd/dvd_state.h"

namespace {

constexpr int64_t kWrap = int64_t{1} << 33;
constexpr int64_t kHalfWrap = int64_t{1} << 32;

// v + k x 2^33 nearest ref; a value exactly 2^32 away is not taken as wrapped.
int64_t nearest(int64_t ref, int64_t v) {
  const int64_t d = ref - v;
  int64_t k = 0;
  if (d > kHalfWrap) k = (d + kHalfWrap - 1) / kWrap;
  if (d < -kHalfWrap) k = -((-d + kHalfWrap - 1) / kWrap);
  return v + k * kWrap;
}

int64_t unwrap(DvdState& st, uint64_t coded, uint32_t segment, uint64_t scr_base) {
  const auto v = static_cast<int64_t>(coded & static_cast<uint64_t>(kWrap - 1));
  int64_t value = v;
  if (st.ts_have && st.ts_segment == segment) {
    value = nearest(st.ts_last, v);
  } else {
    value = nearest(static_cast<int64_t>(scr_base), v);
  }
  st.ts_have = true;
  st.ts_last = value;
  st.ts_segment = segment;
  return value;
}

// The group's pictures in display order: temporal_reference, ties in coding order.
void display_order(const DvdState& st, uint16_t* order, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t j = i;
    while (j > 0 && st.group[order[j - 1]].tref > st.group[i].tref) {
      order[j] = order[j - 1];
      --j;
    }
    order[j] = static_cast<uint16_t>(i);
  }
}

void chain_forward(DvdState& st, const uint16_t* order, uint32_t from, uint32_t n) {
  for (uint32_t i = from + 1; i < n; ++i) {
    DvdGroupPicture& g = st.group[order[i]];
    const DvdGroupPicture& before = st.group[order[i - 1]];
    if (g.resolved) continue;
    if (before.resolved && before.has_dur) {
      g.at = dvd_time_add(before.at, before.dur);
      g.resolved = true;
    }
  }
}

void fold_into_vobu(DvdState& st, const DvdGroupPicture& g) {
  DvdVobu* v = g.nav == kDvdNone ? nullptr : dvd_vobu(st, g.nav);
  if (v == nullptr) return;
  if (v->unresolved > 0) --v->unresolved;
  if (!g.resolved || !g.has_dur) {
    v->span_broken = true;
    return;
  }
  const DvdTime end = dvd_time_add(g.at, g.dur);
  if (!v->has_span || dvd_time_cmp(g.at, v->start) < 0) v->start = g.at;
  if (!v->has_span || dvd_time_cmp(end, v->end) > 0) v->end = end;
  v->has_span = true;
}

}  // namespace

void dvd_group_close(DvdState& st) {
  const uint32_t n = st.group_count;
  if (n == 0) return;
  static_assert(kDvdGroupCap <= 65536, "display order indices are 16-bit");
  uint16_t order[kDvdGroupCap];
  display_order(st, order, n);
  uint32_t first = n;
  for (uint32_t i = 0; i < n; ++i) {
    DvdGroupPicture& g = st.group[order[i]];
    if (g.has_pts) {
      g.at = dvd_time(g.pts, 1);
      g.resolved = true;
      if (first == n) first = i;
    }
  }
  if (first < n) {
    for (uint32_t i = first; i > 0; --i) {
      DvdGroupPicture& g = st.group[order[i - 1]];
      const DvdGroupPicture& after = st.group[order[i]];
      if (after.resolved && g.has_dur) {
        g.at = dvd_time_sub(after.at, g.dur);
        g.resolved = true;
      }
    }
    chain_forward(st, order, first, n);
  } else if (st.prev_end_known && st.prev_end_segment == st.group_segment) {
    st.group[order[0]].at = st.prev_end;
    st.group[order[0]].resolved = true;
    chain_forward(st, order, 0, n);
  }
  const DvdGroupPicture& last = st.group[order[n - 1]];
  st.prev_end_known = last.resolved && last.has_dur;
  if (st.prev_end_known) st.prev_end = dvd_time_add(last.at, last.dur);
  st.prev_end_segment = st.group_segment;
  for (uint32_t i = 0; i < n; ++i) fold_into_vobu(st, st.group[i]);
  st.group_count = 0;
  st.want_judge = true;
}

void dvd_gop_close(DvdState& st) {
  if (!st.gop_open) return;
  st.gop_open = false;
  uint64_t limit = 0;  // fields
  if (st.gop_rate == 3) limit = 30;
  if (st.gop_rate == 4 || st.gop_rate == 5) limit = 36;
  if (limit == 0 || st.gop_halves <= limit) return;
  dvd_report(st, CheckRule::dvd_gop, 0, st.gop_pack, st.gop_offset, st.gop_scr27,
             static_cast<DvdInt128>(st.gop_halves), 2);
}

void dvd_picture_ended(DvdState& st, uint64_t pack, uint64_t offset) {
  st.last_pic_ended = true;
  st.want_judge = true;
  if (st.last_pic_ref < 0) return;
  DvdVobu* v = st.last_pic_nav == kDvdNone ? nullptr : dvd_vobu(st, st.last_pic_nav);
  if (v != nullptr) {
    v->ref_pack[st.last_pic_ref] = pack;
    v->ref_end[st.last_pic_ref] = offset;
    v->ref_known[st.last_pic_ref] = true;
  }
  st.last_pic_ref = -1;
}

void dvd_picture(DvdState& st, const DvdPicture& pic) {
  if (!st.active || st.ended || pic.offset >= st.cut) return;
  // The caller tells each picture's end; a picture it did not is taken to end where the unit
  // of the next one begins.
  if (st.last_pic && !st.last_pic_ended) {
    dvd_picture_ended(st, pic.unit_pack, pic.unit_offset > 0 ? pic.unit_offset - 1 : 0);
  }
  DvdPackEntry at;
  const bool at_kept = dvd_pack_entry(st, pic.pack, at);
  const uint32_t segment = at_kept ? at.segment : st.segment;
  const uint64_t scr_base = at_kept ? at.scr27 / 300 : st.cur.scr_base;
  if (pic.has_gop_header || !st.gop_open) {
    dvd_gop_close(st);
    DvdPackEntry unit;
    const bool unit_kept = dvd_pack_entry(st, pic.unit_pack, unit);
    st.gop_open = true;
    st.gop_offset = pic.unit_offset;
    st.gop_pack = pic.unit_pack;
    st.gop_scr27 = unit_kept ? unit.scr27 : st.cur_scr27;
    st.gop_rate = pic.frame_rate_code;
    st.gop_halves = 0;
  }
  const uint8_t halves = pic.field_picture ? 1 : 2;
  st.gop_halves += halves;
  if (st.group_count > 0 && (pic.has_gop_header || segment != st.group_segment ||
                             st.group_count == kDvdGroupCap)) {
    dvd_group_close(st);
  }
  if (st.group_count == 0) st.group_segment = segment;
  DvdGroupPicture& g = st.group[st.group_count++];
  g = DvdGroupPicture{};
  g.nav = dvd_vobu_of_pack(st, pic.pack);
  g.offset = pic.offset;
  g.halves = halves;
  g.tref = static_cast<uint16_t>(pic.temporal_reference & 0x3FF);
  g.has_pts = pic.has_pts;
  if (pic.has_pts) g.pts = unwrap(st, pic.pts, segment, scr_base);
  g.has_dur = pic.has_duration && pic.duration_den > 0;
  if (g.has_dur) g.dur = dvd_time(pic.duration_num, pic.duration_den);
  st.last_pic = true;
  st.last_pic_ended = false;
  st.last_pic_nav = g.nav;
  st.last_pic_ref = -1;
  DvdVobu* v = g.nav == kDvdNone ? nullptr : dvd_vobu(st, g.nav);
  if (v == nullptr) return;
  ++v->pictures;
  ++v->unresolved;
  if ((pic.coding_type == 1 || pic.coding_type == 2) && v->refs < 3) {
    st.last_pic_ref = v->refs;
    g.ref = static_cast<int8_t>(v->refs);
    ++v->refs;
  }
}

void dvd_picture_end(DvdState& st, uint64_t pack, uint64_t offset) {
  if (!st.active || st.ended) return;
  // A picture the data end inside ends with the last video data byte before the end.
  if (offset >= st.cut) pack = st.last_video_pack;
  if (st.last_pic && !st.last_pic_ended) dvd_picture_ended(st, pack, offset);
}

void dvd_sequence_end(DvdState& st, uint64_t pack, uint64_t offset) {
  if (!st.active || st.ended || offset >= st.cut) return;
  DvdVobu* v = dvd_vobu(st, dvd_vobu_of_pack(st, pack));
  if (v != nullptr) v->has_seq_end = true;
}
