// The VOBU search pointers (next/prev VOBU, next/prev video, fwda, bwda) and the sync addresses
// (a_synca, sp_synca) of a decoded NAV pack, judged by what a player would do with them: where
// each leads, and whether that is the VOBU the fields of the file call for.
#include "dvd/dvd_state.h"

namespace {

bool has_video(const DvdVobu& u) { return u.video_bytes > 0; }

enum class Right : uint8_t { nav, none, unknown, skip };

struct RightTarget {
  Right kind = Right::skip;
  const DvdVobu* r = nullptr;
};

// next_vobu / prev_vobu (want_video false), next_video / prev_video (true). A walk back for
// prev_video stops at a VOBU of the same cell that has already found its own.
RightTarget right_target(DvdState& st, const DvdVobu& v, bool forward, bool want_video) {
  RightTarget rt;
  uint64_t k = v.nav;
  for (;;) {
    if (!forward && want_video && k != v.nav) {
      const DvdVobu& w = st.vobus[k % kDvdVobuCap];
      if (w.prev_video_kind != 0) {
        rt.kind = static_cast<Right>(w.prev_video_kind - 1);
        rt.r = rt.kind == Right::nav ? dvd_vobu(st, w.prev_video_nav) : nullptr;
        if (rt.kind == Right::nav && rt.r == nullptr) rt.kind = Right::skip;
        return rt;
      }
    }
    if (forward) {
      if (k + 1 >= st.count) {
        if (st.ended) rt.kind = Right::unknown;
        return rt;
      }
      ++k;
    } else {
      if (k == 0) {
        rt.kind = Right::unknown;
        return rt;
      }
      --k;
    }
    const DvdVobu* w = dvd_vobu(st, k);
    if (w == nullptr) {
      st.summary.window_capped = true;
      return rt;
    }
    if (!w->settled) return rt;
    if (!w->decoded) {
      rt.kind = Right::unknown;
      return rt;
    }
    if (!dvd_same_cell(v, *w)) {
      rt.kind = Right::none;
      return rt;
    }
    if (!want_video || has_video(*w)) {
      rt.kind = Right::nav;
      rt.r = w;
      return rt;
    }
    if (!w->closed) return rt;
  }
}

void judge_search(DvdState& st, DvdVobu& v, uint32_t x, bool forward, bool want_video,
                  uint32_t pos) {
  const RightTarget right = right_target(st, v, forward, want_video);
  if (right.kind == Right::skip) return;
  if (!forward && want_video) {
    v.prev_video_kind = static_cast<uint8_t>(static_cast<uint8_t>(right.kind) + 1);
    v.prev_video_nav = right.r != nullptr ? right.r->nav : 0;
  }
  const uint32_t dist = x & kDvdDistance;
  bool wrong = false;
  if (dist == kDvdDistance) {
    wrong = right.kind == Right::nav;
  } else {
    const DvdTarget t = dvd_land_at(st, v, forward, dist);
    if (t.land == DvdLand::unknown || t.land == DvdLand::nav_undecoded) return;
    switch (right.kind) {
      case Right::nav:
        wrong = t.land != DvdLand::nav || t.u != right.r || has_video(*t.u) != ((x >> 31) != 0);
        break;
      case Right::none: wrong = true; break;
      case Right::unknown: wrong = t.land == DvdLand::pack || t.land == DvdLand::nav; break;
      case Right::skip: break;
    }
  }
  if (wrong) dvd_report_sri(st, v, pos, x);
}

}  // namespace

// Where a distance from v leads: outside the file, a pack, a NAV pack; unknown when the pack
// is not known (not reached yet, or its VOBU no longer kept).
DvdTarget dvd_land_at(DvdState& st, const DvdVobu& v, bool forward, uint64_t dist) {
  DvdTarget t;
  if (!forward && dist > v.pack) {
    t.land = DvdLand::outside;
    return t;
  }
  const uint64_t p = forward ? v.pack + dist : v.pack - dist;
  if (st.ended && p > st.cur.pack) {
    t.land = DvdLand::outside;
    return t;
  }
  if (!st.ended && static_cast<int64_t>(p) > dvd_settled_pack(st)) return t;
  const uint64_t nav = dvd_vobu_of_pack(st, p);
  if (nav == kDvdNone) {
    if (st.oldest > 0) {
      st.summary.window_capped = true;
      return t;
    }
    t.land = DvdLand::pack;
    return t;
  }
  const DvdVobu* u = dvd_vobu(st, nav);
  if (u == nullptr) return t;
  if (u->pack != p) {
    t.land = DvdLand::pack;
    return t;
  }
  if (!u->settled) return t;
  t.land = u->decoded ? DvdLand::nav : DvdLand::nav_undecoded;
  t.u = u;
  return t;
}

void dvd_report_sri(DvdState& st, const DvdVobu& v, uint32_t pos, uint32_t value) {
  dvd_report(st, CheckRule::vobu_sri, 0, v.pack, v.offset + pos, v.scr27, value & kDvdDistance, 1);
}

uint64_t dvd_pointer_reach(const DvdVobu& v) {
  uint64_t reach = v.pack;
  if (!v.decoded) return reach;
  auto take = [&](uint32_t x) {
    const uint32_t dist = x & kDvdDistance;
    if (dist != kDvdDistance && v.pack + dist > reach) reach = v.pack + dist;
  };
  take(v.f.next_video);
  take(v.f.next_vobu);
  for (uint32_t x : v.f.fwda) take(x);
  for (uint32_t x : v.f.sp_synca) {
    if (x == 0 || x == 0x7FFFFFFF || (x >> 31) != 0) continue;
    if (v.pack + x > reach) reach = v.pack + x;
  }
  return reach;
}

// The VOBUs after v are known far enough: past the farthest fwda target time (or into another
// cell), and up to the one next_video calls for.
bool dvd_ahead_known(DvdState& st, const DvdVobu& v) {
  bool video_done = false;
  for (uint64_t k = v.nav + 1; k < st.count; ++k) {
    const DvdVobu& u = st.vobus[k % kDvdVobuCap];
    if (!u.settled) return false;
    const bool same = dvd_same_cell(v, u);
    if (!video_done) {
      if (!same || has_video(u)) {
        video_done = true;
      } else if (!u.closed) {
        return false;
      }
    }
    if (video_done && u.decoded &&
        (!same || dvd_diff32(u.f.s_ptm, v.f.s_ptm) > kDvdAheadTicks)) {
      return true;
    }
  }
  return false;
}

// a_synca[i] leads to a pack with a packet of audio stream i. Not judged once two streams
// are found to share a number (the streams are then numbered the authoring tool's own way).
void dvd_judge_synca(DvdState& st, const DvdAudioSync& a) {
  if (st.audio_broken) return;
  const int64_t settled = dvd_settled_pack(st);
  for (uint32_t i = 0; i < 8; ++i) {
    const uint16_t x = a.a_synca[i];
    if (x == 0 || x == 0x3FFF) continue;
    const uint64_t dist = x & 0x7FFFu;
    const bool back = (x & 0x8000u) != 0;
    if (back && dist > a.pack) continue;
    const uint64_t p = back ? a.pack - dist : a.pack + dist;
    if (static_cast<int64_t>(p) > settled) continue;
    DvdPackEntry e;
    if (!dvd_pack_entry(st, p, e) || (e.audio & (1u << i)) != 0) continue;
    dvd_report(st, CheckRule::vobu_synci, 0, a.pack, a.offset + 1433 + 2 * i, a.scr27,
               static_cast<DvdInt128>(dist), 1);
  }
}

void dvd_synca_ready(DvdState& st) {
  if (st.sync_head == st.sync_count) return;
  // Before the end no pack past the one before the current one is settled.
  const uint64_t first = st.syncs[st.sync_head % kDvdSyncRing].pack;
  const int64_t last = static_cast<int64_t>(st.cur.pack) - 1;
  if (!st.ended && last < static_cast<int64_t>(first + kDvdSyncaReach)) return;
  const int64_t settled = dvd_settled_pack(st);
  while (st.sync_head < st.sync_count) {
    const DvdAudioSync& a = st.syncs[st.sync_head % kDvdSyncRing];
    if (!st.ended && settled < static_cast<int64_t>(a.pack + kDvdSyncaReach)) break;
    dvd_judge_synca(st, a);
    ++st.sync_head;
  }
}

void dvd_judge_pointers(DvdState& st, DvdVobu& v) {
  judge_search(st, v, v.f.next_video, true, true, 1265);
  judge_search(st, v, v.f.next_vobu, true, false, 1345);
  judge_search(st, v, v.f.prev_vobu, false, false, 1349);
  judge_search(st, v, v.f.prev_video, false, true, 1429);
  dvd_judge_steps(st, v);
  for (uint32_t i = 0; i < 32; ++i) {
    const uint32_t x = v.f.sp_synca[i];
    if (x == 0 || x == 0x7FFFFFFF) continue;
    const DvdTarget t = dvd_land_at(st, v, (x >> 31) == 0, x & 0x7FFFFFFF);
    if (t.land == DvdLand::pack) {
      dvd_report(st, CheckRule::vobu_synci, 0, v.pack, v.offset + 1449 + 4 * i, v.scr27,
                 x & 0x7FFFFFFF, 1);
    }
  }
}
