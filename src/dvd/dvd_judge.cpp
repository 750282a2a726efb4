// When a VOBU is judged, and the rules on its own fields and its own packs and pictures:
// layout, lbn, SCR, end address, reference end addresses, VOBU times and length, the start of
// its video data and the video rate. The pointers are in dvd_pointers.cpp.
#include "dvd/dvd_state.h"

// The largest pack number whose packets and NAV layout are all known (-1 for none).
int64_t dvd_settled_pack(const DvdState& st) {
  if (st.ended) return static_cast<int64_t>(st.cur.pack);
  int64_t p = static_cast<int64_t>(st.cur.pack) - 1;
  for (uint64_t k = st.count; k > st.oldest; --k) {
    const DvdVobu& v = st.vobus[(k - 1) % kDvdVobuCap];
    if (v.settled) break;
    const int64_t before = static_cast<int64_t>(v.pack) - 1;
    if (before < p) p = before;
  }
  return p;
}

namespace {

// Everything v is compared with is known (the data has not ended).
bool ready(DvdState& st, const DvdVobu& v) {
  if (v.nav + 2 >= st.count) return false;  // v and the VOBU after it are closed
  // The next NAV pack is known to be decoded or not, and v's pictures are all told (no unit
  // open before that NAV pack).
  const DvdVobu& next = st.vobus[(v.nav + 1) % kDvdVobuCap];
  if (!next.settled || st.pictures_until < next.offset) return false;
  if (st.reach_pack != v.pack || st.reach_decoded != v.decoded) {
    st.reach_pack = v.pack;
    st.reach_decoded = v.decoded;
    st.reach = dvd_pointer_reach(v);
  }
  const uint64_t needed = st.reach;
  if (st.vobus[(st.count - 1) % kDvdVobuCap].pack <= needed) return false;
  if (dvd_settled_pack(st) < static_cast<int64_t>(needed)) return false;
  if (v.unresolved > 0) return false;
  for (uint8_t i = 0; i < v.refs; ++i) {
    if (!v.ref_known[i]) return false;
  }
  return !v.decoded || dvd_ahead_known(st, v);
}

// Largest integer at or below t.
DvdInt128 floor_of(const DvdTime& t) {
  if (t.num >= 0) return t.num / t.den;
  return -((-t.num + t.den - 1) / t.den);
}

// field - t, with the field read as the low 32 bits of a 33-bit time: a signed 32-bit
// difference, exact.
DvdTime field_minus(uint32_t field, const DvdTime& t) {
  const DvdInt128 whole = floor_of(t);
  const auto low = static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(whole)));
  const DvdInt128 d = dvd_diff32(field, low);
  return dvd_time(d * t.den - (t.num - whole * t.den), t.den);
}

bool a_tick_or_more(const DvdTime& d) { return d.num >= d.den || d.num <= -d.den; }

void report_ms(DvdState& st, const DvdVobu& v, CheckRule rule, uint8_t sub, uint32_t pos,
               const DvdTime& ticks) {
  dvd_report(st, rule, sub, v.pack, v.offset + pos, v.scr27, ticks.num,
             DvdInt128{ticks.den} * 90);
}

void judge_layout(DvdState& st, const DvdVobu& v) {
  if (v.bad != kDvdLayoutRight) {
    const uint64_t offset = v.bad < v.avail ? v.offset + v.bad : v.offset + v.avail - 1;
    const uint64_t at = v.avail == 0 ? v.offset : offset;
    dvd_report(st, CheckRule::nav_layout, 0, v.pack, at, v.scr27, v.bad, 1);
  } else if (v.avail < kDvdPackSize) {
    dvd_report(st, CheckRule::nav_layout, 0, v.pack, v.offset + v.avail - 1, v.scr27, v.avail, 1);
  } else if (v.empty) {
    dvd_report(st, CheckRule::nav_empty, 0, v.pack, v.offset + 45, v.scr27, 0, 1);
  }
}

void judge_lbn(DvdState& st, const DvdVobu& v) {
  const int64_t numbering = static_cast<int64_t>(v.f.lbn) - static_cast<int64_t>(v.pack);
  bool anchor = false;
  if (!st.have_anchor) {
    st.have_anchor = true;
    st.anchor = numbering;
    anchor = true;
  }
  if (v.f.lbn != v.f.pci_lbn) {
    dvd_report(st, CheckRule::nav_lbn, 1, v.pack, v.offset + 1035, v.scr27,
               static_cast<int64_t>(v.f.lbn) - static_cast<int64_t>(v.f.pci_lbn), 1);
  } else if (!anchor && numbering != st.anchor) {
    dvd_report(st, CheckRule::nav_lbn, 2, v.pack, v.offset + 1035, v.scr27,
               numbering - st.anchor, 1);
  }
}

void judge_addresses(DvdState& st, const DvdVobu& v) {
  if (v.closed) {
    const int64_t right = static_cast<int64_t>(v.last_pack - v.pack);
    if (static_cast<int64_t>(v.f.vobu_ea) != right) {
      dvd_report(st, CheckRule::vobu_ea, 0, v.pack, v.offset + 1039, v.scr27,
                 static_cast<int64_t>(v.f.vobu_ea) - right, 1);
    }
  }
  for (uint8_t i = 0; i < 3; ++i) {
    int64_t right = 0;
    if (v.refs > 0) {
      const uint8_t k = i < v.refs ? i : static_cast<uint8_t>(v.refs - 1);
      if (!v.ref_known[k]) continue;
      right = static_cast<int64_t>(v.ref_pack[k]) - static_cast<int64_t>(v.pack);
    }
    if (static_cast<int64_t>(v.f.ref_ea[i]) != right) {
      dvd_report(st, CheckRule::vobu_ref_ea, 0, v.pack, v.offset + 1043 + 4u * i, v.scr27,
                 static_cast<int64_t>(v.f.ref_ea[i]) - right, 1);
    }
  }
}

void judge_times(DvdState& st, DvdVobu& v, bool last_of_cell, bool whole) {
  const bool span = v.has_span && !v.span_broken && v.unresolved == 0;
  if (span) {
    const DvdTime a = field_minus(v.f.s_ptm, v.start);
    if (a_tick_or_more(a)) report_ms(st, v, CheckRule::vobu_ptm, 1, 57, a);
  }
  if (span && whole) {
    const DvdTime c = field_minus(v.f.e_ptm, v.end);
    bool accepted = !a_tick_or_more(c) || (last_of_cell && c.num > 0);
    const DvdVobu* next = dvd_vobu(st, v.nav + 1);
    if (next != nullptr && next->decoded && dvd_same_cell(v, *next) && next->video_bytes == 0 &&
        next->f.s_ptm == v.f.e_ptm) {
      accepted = true;
    }
    if (!accepted) report_ms(st, v, CheckRule::vobu_ptm, 3, 61, c);
    if (v.has_seq_end) {
      const DvdTime d = field_minus(v.f.se_e_ptm, v.end);
      if (a_tick_or_more(d)) report_ms(st, v, CheckRule::vobu_ptm, 4, 65, d);
    } else if (v.f.se_e_ptm != 0) {
      report_ms(st, v, CheckRule::vobu_ptm, 4, 65, dvd_time(dvd_diff32(v.f.se_e_ptm, 0), 1));
    }
  }
  if (!last_of_cell) {
    const int32_t length = dvd_diff32(v.f.e_ptm, v.f.s_ptm);
    if (length > 90000 || length < 36000) {
      report_ms(st, v, CheckRule::vobu_length, 0, 0, dvd_time(length, 1));
    }
  }
  if (span && whole && !last_of_cell) {
    const DvdTime lasts = dvd_time_sub(v.end, v.start);
    if (dvd_time_cmp(lasts, dvd_time(36000, 1)) >= 0) {
      // 8 x bytes x 90000 / lasts bit/s, against 9.8 Mbit/s
      const DvdInt128 bits = DvdInt128{720000} * static_cast<DvdInt128>(v.video_bytes) * lasts.den;
      if (bits > DvdInt128{9800000} * lasts.num) {
        dvd_report(st, CheckRule::dvd_video_rate, 0, v.pack, v.offset, v.scr27, bits,
                   lasts.num * 1000000);
      }
    }
  }
}

void judge_start(DvdState& st, const DvdVobu& v) {
  if (v.video_bytes == 0) return;
  const bool right = v.seq_found && v.first_nonzero == static_cast<int64_t>(v.seq_at) + 2;
  if (right) return;
  const uint64_t before = v.seq_found ? v.seq_at : v.video_bytes;
  dvd_report(st, CheckRule::vobu_start, 0, v.first_video_pack, v.first_video_offset,
             v.first_video_scr, static_cast<DvdInt128>(before), 1);
}

void write_row(DvdState& st, const DvdVobu& v) {
  if (st.cb.nav_row == nullptr) return;
  DvdNavRow r;
  r.nav = v.nav;
  r.pack = v.pack;
  r.offset = v.offset;
  r.decoded = v.decoded;
  if (v.decoded) {
    r.lbn = v.f.lbn;
    r.scr = v.f.scr;
    r.vobu_s_ptm = v.f.s_ptm;
    r.vobu_e_ptm = v.f.e_ptm;
    r.vobu_se_e_ptm = v.f.se_e_ptm;
    r.vobu_ea = v.f.vobu_ea;
    for (int i = 0; i < 3; ++i) r.ref_ea[i] = v.f.ref_ea[i];
    r.vob_idn = v.f.vob_idn;
    r.c_idn = v.f.c_idn;
    r.next_video = v.f.next_video;
    r.next_vobu = v.f.next_vobu;
    r.prev_vobu = v.f.prev_vobu;
    r.prev_video = v.f.prev_video;
    r.duration = dvd_diff32(v.f.e_ptm, v.f.s_ptm);
  }
  r.vobu_packs = v.last_pack - v.pack + 1;
  r.pictures = v.pictures;
  r.has_span = v.has_span && !v.span_broken && v.unresolved == 0;
  if (r.has_span) {
    const DvdInt128 den = DvdInt128{v.start.den} * v.end.den;
    r.video_start_num = v.start.num * v.end.den;
    r.video_end_num = v.end.num * v.start.den;
    r.video_den = static_cast<int64_t>(den);
  }
  st.cb.nav_row(st.cb.context, r);
}

void count_summary(DvdState& st, const DvdVobu& v) {
  DvdSummary& s = st.summary;
  if (v.decoded) {
    ++s.decoded;
    const int32_t d = dvd_diff32(v.f.e_ptm, v.f.s_ptm);
    if (!s.has_durations || d < s.shortest) s.shortest = d;
    if (!s.has_durations || d > s.longest) s.longest = d;
    s.has_durations = true;
    if (!st.last_judged_decoded || st.last_vob_idn != v.f.vob_idn || st.last_c_idn != v.f.c_idn) {
      ++s.cells;
    }
    st.last_vob_idn = v.f.vob_idn;
    st.last_c_idn = v.f.c_idn;
  }
  st.last_judged_decoded = v.decoded;
}

}  // namespace

bool dvd_same_cell(const DvdVobu& a, const DvdVobu& b) {
  return a.decoded && b.decoded && a.f.vob_idn == b.f.vob_idn && a.f.c_idn == b.f.c_idn;
}

bool dvd_last_of_cell(DvdState& st, const DvdVobu& v) {
  const DvdVobu* next = dvd_vobu(st, v.nav + 1);
  return next == nullptr || !dvd_same_cell(v, *next);
}

void dvd_judge_vobu(DvdState& st, DvdVobu& v, bool forced) {
  write_row(st, v);
  judge_layout(st, v);
  if (v.decoded) {
    judge_lbn(st, v);
    if (v.f.scr != static_cast<uint32_t>(v.scr_base)) {
      const int32_t d = dvd_diff32(v.f.scr, static_cast<uint32_t>(v.scr_base));
      report_ms(st, v, CheckRule::nav_scr, 0, 1031, dvd_time(d, 1));
    }
    // The last VOBU of a file may go on in the next file of its title set.
    const bool whole = !(st.ended && v.nav + 1 == st.count && v.pack + v.f.vobu_ea > st.cur.pack);
    if (whole) judge_addresses(st, v);
    judge_times(st, v, dvd_last_of_cell(st, v), whole);
    if (!forced || v.settled) dvd_judge_pointers(st, v);
  }
  judge_start(st, v);
  count_summary(st, v);
  v.judged = true;
}

void dvd_judge_ready(DvdState& st) {
  if (!st.active) return;
  dvd_synca_ready(st);
  // What a VOBU waits for comes with a NAV pack, a settled NAV pack, a closed PTS group, the
  // end of a picture or more pictures told: nothing else can make it ready.
  if (!st.ended && !st.want_judge) return;
  st.want_judge = false;
  while (st.judge_next < st.count) {
    DvdVobu* v = dvd_vobu(st, st.judge_next);
    if (v == nullptr) {
      ++st.judge_next;
      continue;
    }
    if (!st.ended && !ready(st, *v)) break;
    dvd_judge_vobu(st, *v, false);
    ++st.judge_next;
  }
}
