// The VOBU search pointers (next/prev VOBU, next/prev video, fwda, bwda) and the sync addresses
// (a_synca, sp_synca) of a decoded NAV pack, judged by what a player would do with them: where
// each leads, and whether that is the VOBU the fields of the file call for.
#include "dvd/dvd_state.h"

namespace {

constexpr uint32_t kDistance = 0x3FFFFFFF;  // bits 0-29; all ones: none
constexpr int64_t kFwdSteps[19] = {240, 120, 60, 20, 15, 14, 13, 12, 11, 10,
                                   9,   8,   7,  6,  5,  4,  3,  2,  1};
constexpr int64_t kBwdSteps[19] = {1,  2,  3,  4,  5,  6,  7,  8,   9,  10,
                                   11, 12, 13, 14, 15, 20, 60, 120, 240};

enum class Land : uint8_t { outside, unknown, pack, nav_undecoded, nav };

struct Target {
  Land land = Land::unknown;
  const DvdVobu* u = nullptr;
};

// Where a distance from v leads: outside the file, a pack, a NAV pack; unknown when the pack
// is not known (not reached yet, or its VOBU no longer kept).
Target land_at(DvdState& st, const DvdVobu& v, bool forward, uint64_t dist) {
  Target t;
  if (!forward && dist > v.pack) {
    t.land = Land::outside;
    return t;
  }
  const uint64_t p = forward ? v.pack + dist : v.pack - dist;
  if (st.ended && p > st.cur.pack) {
    t.land = Land::outside;
    return t;
  }
  if (!st.ended && static_cast<int64_t>(p) > dvd_settled_pack(st)) return t;
  const uint64_t nav = dvd_vobu_of_pack(st, p);
  if (nav == kDvdNone) {
    if (st.oldest > 0) {
      st.summary.window_capped = true;
      return t;
    }
    t.land = Land::pack;
    return t;
  }
  const DvdVobu* u = dvd_vobu(st, nav);
  if (u == nullptr) return t;
  if (u->pack != p) {
    t.land = Land::pack;
    return t;
  }
  if (!u->settled) return t;
  t.land = u->decoded ? Land::nav : Land::nav_undecoded;
  t.u = u;
  return t;
}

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

void report_sri(DvdState& st, const DvdVobu& v, uint32_t pos, uint32_t value) {
  dvd_report(st, DvdRule::vobu_sri, 0, v.pack, v.offset + pos, v.scr27, value & kDistance, 1);
}

void judge_search(DvdState& st, DvdVobu& v, uint32_t x, bool forward, bool want_video,
                  uint32_t pos) {
  const RightTarget right = right_target(st, v, forward, want_video);
  if (right.kind == Right::skip) return;
  if (!forward && want_video) {
    v.prev_video_kind = static_cast<uint8_t>(static_cast<uint8_t>(right.kind) + 1);
    v.prev_video_nav = right.r != nullptr ? right.r->nav : 0;
  }
  const uint32_t dist = x & kDistance;
  bool wrong = false;
  if (dist == kDistance) {
    wrong = right.kind == Right::nav;
  } else {
    const Target t = land_at(st, v, forward, dist);
    if (t.land == Land::unknown || t.land == Land::nav_undecoded) return;
    switch (right.kind) {
      case Right::nav:
        wrong = t.land != Land::nav || t.u != right.r || has_video(*t.u) != ((x >> 31) != 0);
        break;
      case Right::none: wrong = true; break;
      case Right::unknown: wrong = t.land == Land::pack || t.land == Land::nav; break;
      case Right::skip: break;
    }
  }
  if (wrong) report_sri(st, v, pos, x);
}

// The decoded VOBUs of v's cell that are kept, relative to v's vobu_s_ptm; those beyond every
// target time only as the nearest one on each side.
void gather_near(DvdState& st, const DvdVobu& v) {
  st.near_count = 0;
  for (int side = 0; side < 2; ++side) {
    st.far_high[side] = false;
    st.far_low[side] = false;
  }
  const int64_t reach = kDvdAheadTicks;
  for (uint64_t k = st.oldest; k < st.count; ++k) {
    const DvdVobu& u = st.vobus[k % kDvdVobuCap];
    if (!u.settled || !dvd_same_cell(v, u)) continue;
    const int64_t s = dvd_diff32(u.f.s_ptm, v.f.s_ptm);
    const int64_t e = dvd_diff32(u.f.e_ptm, v.f.s_ptm);
    const uint8_t sides = static_cast<uint8_t>((k >= v.nav ? 1 : 0) | (k <= v.nav ? 2 : 0));
    for (int side = 0; side < 2; ++side) {
      if ((sides & (1 << side)) == 0) continue;
      if (s > reach && e > reach) {
        if (!st.far_high[side] || s < st.far_high_s[side]) st.far_high_s[side] = s;
        st.far_high[side] = true;
      } else if (e <= -reach && s < -reach) {
        if (!st.far_low[side] || e > st.far_low_e[side]) st.far_low_e[side] = e;
        st.far_low[side] = true;
      }
    }
    if ((s > reach && e > reach) || (e <= -reach && s < -reach)) continue;
    st.near[st.near_count++] = DvdNear{s, e, sides};
  }
}

void judge_step(DvdState& st, const DvdVobu& v, bool forward, int64_t h, uint32_t x,
                uint32_t pos) {
  const int side = forward ? 0 : 1;
  const int64_t lo = forward ? 45000 * h : -45045 * h;
  const int64_t hi = forward ? 45045 * h : -45000 * h;
  bool covering = false;
  bool acceptable = false;
  bool below = st.far_low[side];
  int64_t max_e = st.far_low_e[side];
  bool above = st.far_high[side];
  int64_t min_s = st.far_high_s[side];
  for (uint32_t i = 0; i < st.near_count; ++i) {
    const DvdNear& n = st.near[i];
    if (n.s <= lo && n.e > hi) covering = true;
    if ((n.sides & (1 << side)) == 0) continue;
    if (n.s <= hi && n.e > lo) acceptable = true;
    if (n.e <= lo && (!below || n.e > max_e)) {
      max_e = n.e;
      below = true;
    }
    if (n.s >= hi && (!above || n.s < min_s)) {
      min_s = n.s;
      above = true;
    }
  }
  const uint32_t dist = x & kDistance;
  bool wrong = false;
  if (dist == kDistance) {
    wrong = covering;
  } else {
    const Target t = land_at(st, v, forward, dist);
    if (t.land == Land::pack) {
      wrong = true;
    } else if (t.land == Land::nav) {
      const DvdVobu& u = *t.u;
      const int64_t s = dvd_diff32(u.f.s_ptm, v.f.s_ptm);
      const int64_t e = dvd_diff32(u.f.e_ptm, v.f.s_ptm);
      const bool same = dvd_same_cell(v, u);
      bool ok = same && s <= hi && e > lo;
      if (!ok && same && !acceptable && below && above) {
        ok = (e <= lo && e == max_e) || (s >= hi && s == min_s);
      }
      wrong = !ok || has_video(u) != ((x >> 31) != 0);
    }
  }
  if (wrong) report_sri(st, v, pos, x);
}

}  // namespace

uint64_t dvd_pointer_reach(const DvdVobu& v) {
  uint64_t reach = v.pack;
  if (!v.decoded) return reach;
  auto take = [&](uint32_t x) {
    const uint32_t dist = x & kDistance;
    if (dist != kDistance && v.pack + dist > reach) reach = v.pack + dist;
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
    const DvdPackEntry* e = dvd_pack_entry(st, p);
    if (e == nullptr || (e->audio & (1u << i)) != 0) continue;
    dvd_report(st, DvdRule::vobu_synci, 0, a.pack, a.offset + 1433 + 2 * i, a.scr27,
               static_cast<DvdInt128>(dist), 1);
  }
}

void dvd_synca_ready(DvdState& st) {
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
  gather_near(st, v);
  for (uint32_t i = 0; i < 19; ++i) {
    judge_step(st, v, true, kFwdSteps[i], v.f.fwda[i], 1269 + 4 * i);
    judge_step(st, v, false, kBwdSteps[i], v.f.bwda[i], 1353 + 4 * i);
  }
  for (uint32_t i = 0; i < 32; ++i) {
    const uint32_t x = v.f.sp_synca[i];
    if (x == 0 || x == 0x7FFFFFFF) continue;
    const Target t = land_at(st, v, (x >> 31) == 0, x & 0x7FFFFFFF);
    if (t.land == Land::pack) {
      dvd_report(st, DvdRule::vobu_synci, 0, v.pack, v.offset + 1449 + 4 * i, v.scr27,
                 x & 0x7FFFFFFF, 1);
    }
  }
}
