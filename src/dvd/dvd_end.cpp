// The end of the data: at the end of the file, or where a fatal condition stopped the walk,
// which may be inside a packet whose payload has partly been given: what it gave is taken
// back, and a NAV pack whose private stream 2 packet lies there is none.
#include "dvd/dvd_state.h"

void dvd_mark_video(DvdState& st) {
  DvdVideoMark& m = st.mark;  // only nav is read when it is kDvdNone
  m.last_video_pack = st.last_video_pack;
  m.nav = kDvdNone;
  DvdVobu* v = st.count > 0 ? dvd_vobu(st, st.count - 1) : nullptr;
  if (v == nullptr || st.cur.pack < v->pack) return;
  m.nav = v->nav;
  m.video_bytes = v->video_bytes;
  m.first_video_pack = v->first_video_pack;
  m.first_video_offset = v->first_video_offset;
  m.first_video_scr = v->first_video_scr;
  m.first_nonzero = v->first_nonzero;
  m.seq_found = v->seq_found;
  m.seq_at = v->seq_at;
  m.window = v->window;
}

namespace {

// Pictures told during the walk whose start code lies at or after the end leave the open PTS
// group, their VOBU and their GOP; reference pictures told to end there end with the last
// video data byte before it.
void drop_pictures(DvdState& st, uint64_t end_offset) {
  while (st.group_count > 0 && st.group[st.group_count - 1].offset >= end_offset) {
    const DvdGroupPicture& g = st.group[--st.group_count];
    DvdVobu* v = g.nav == kDvdNone ? nullptr : dvd_vobu(st, g.nav);
    if (v != nullptr) {
      if (v->pictures > 0) --v->pictures;
      if (v->unresolved > 0) --v->unresolved;
      if (g.ref >= 0 && g.ref + 1 == v->refs) {
        --v->refs;
        v->ref_known[g.ref] = false;
      }
    }
    if (st.gop_open && st.gop_offset >= end_offset) {
      st.gop_open = false;
    } else if (st.gop_open && st.gop_halves >= g.halves) {
      st.gop_halves -= g.halves;
    }
    st.last_pic_ended = true;  // the picture before it was told its end with it
    st.last_pic_ref = -1;
  }
  for (uint64_t k = st.count; k > st.judge_next && k > st.oldest; --k) {
    DvdVobu& v = st.vobus[(k - 1) % kDvdVobuCap];
    for (uint8_t i = 0; i < v.refs; ++i) {
      if (v.ref_known[i] && v.ref_end[i] >= end_offset) {
        v.ref_pack[i] = st.last_video_pack;
        v.ref_end[i] = end_offset - 1;
      }
    }
  }
}

}  // namespace

void dvd_cut(DvdState& st, uint64_t end_offset) {
  if (end_offset >= st.cut) return;
  st.cut = end_offset;
  if (!st.active || st.ended) return;
  if (st.pkt_video && st.pkt_offset >= end_offset) {
    const DvdVideoMark& m = st.mark;
    DvdVobu* v = m.nav == kDvdNone ? nullptr : dvd_vobu(st, m.nav);
    if (v != nullptr) {
      v->video_bytes = m.video_bytes;
      v->first_video_pack = m.first_video_pack;
      v->first_video_offset = m.first_video_offset;
      v->first_video_scr = m.first_video_scr;
      v->first_nonzero = m.first_nonzero;
      v->seq_found = m.seq_found;
      v->seq_at = m.seq_at;
      v->window = m.window;
    }
    st.last_video_pack = m.last_video_pack;
    st.pkt_video = false;
  }
  drop_pictures(st, end_offset);
  if (st.count == st.oldest) return;
  const DvdVobu& v = st.vobus[(st.count - 1) % kDvdVobuCap];
  if (v.settled || v.nav_packet < end_offset) return;
  // Its PCI or DSI byte is not in the data: the VOBU before it goes on to the end.
  --st.count;
  --st.summary.nav_packs;
  --st.summary.vobus;
  if (st.count > st.oldest) {
    DvdVobu& prev = st.vobus[(st.count - 1) % kDvdVobuCap];
    prev.closed = false;
    prev.last_pack = st.cur.pack;
  }
}

void dvd_end(DvdState& st, uint64_t end_offset) {
  if (st.ended) return;
  dvd_cut(st, end_offset);
  st.ended = true;
  st.end_offset = end_offset;
  if (!st.active) return;
  if (st.last_pic && !st.last_pic_ended) {
    dvd_picture_ended(st, st.last_video_pack, end_offset > 0 ? end_offset - 1 : 0);
  }
  dvd_group_close(st);
  dvd_gop_close(st);
  if (st.count > 0) {
    DvdVobu* v = dvd_vobu(st, st.count - 1);
    if (v != nullptr) v->closed = true;
  }
  dvd_nav_settle(st);
  if (!st.missing_done) {
    st.missing_done = true;
    dvd_report(st, CheckRule::nav_missing, 0, 0, st.first_offset, st.first_scr27,
               st.cur.pack + 1, 1);
  }
  dvd_judge_ready(st);
}
