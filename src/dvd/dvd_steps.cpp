// The fwda and bwda search pointers: for a step of h half-seconds, the VOBU of the same cell
// whose times take in the target time (45000 or 45045 ticks a half-second), or, when the
// target falls in a gap between VOBUs, the VOBUs on either side of the gap.
#include "dvd/dvd_state.h"

namespace {

constexpr int64_t kFwdSteps[19] = {240, 120, 60, 20, 15, 14, 13, 12, 11, 10,
                                   9,   8,   7,  6,  5,  4,  3,  2,  1};
constexpr int64_t kBwdSteps[19] = {1,  2,  3,  4,  5,  6,  7,  8,   9,  10,
                                   11, 12, 13, 14, 15, 20, 60, 120, 240};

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

// Whether a VOBU of v's cell takes in the whole of [lo, hi] (the step needs none then).
bool covered(const DvdState& st, int64_t lo, int64_t hi) {
  for (uint32_t i = 0; i < st.near_count; ++i) {
    const DvdNear& n = st.near[i];
    if (n.s <= lo && n.e > hi) return true;
  }
  return false;
}

// A pointer to a VOBU of v's cell that does not take in the target time: right when no VOBU on
// its side does and it is the nearest one on either side of the gap.
bool gap_neighbour(const DvdState& st, int side, int64_t lo, int64_t hi, int64_t s, int64_t e) {
  bool below = st.far_low[side];
  int64_t max_e = st.far_low_e[side];
  bool above = st.far_high[side];
  int64_t min_s = st.far_high_s[side];
  for (uint32_t i = 0; i < st.near_count; ++i) {
    const DvdNear& n = st.near[i];
    if ((n.sides & (1 << side)) == 0) continue;
    if (n.s <= hi && n.e > lo) return false;
    if (n.e <= lo && (!below || n.e > max_e)) {
      max_e = n.e;
      below = true;
    }
    if (n.s >= hi && (!above || n.s < min_s)) {
      min_s = n.s;
      above = true;
    }
  }
  if (!below || !above) return false;
  return (e <= lo && e == max_e) || (s >= hi && s == min_s);
}

// The VOBUs near v are gathered once per VOBU, by the first step that needs them.
void judge_step(DvdState& st, const DvdVobu& v, bool forward, int64_t h, uint32_t x,
                uint32_t pos, bool& gathered) {
  const int side = forward ? 0 : 1;
  const int64_t lo = forward ? 45000 * h : -45045 * h;
  const int64_t hi = forward ? 45045 * h : -45000 * h;
  const uint32_t dist = x & kDvdDistance;
  bool wrong = false;
  if (dist == kDvdDistance) {
    if (!gathered) gather_near(st, v);
    gathered = true;
    wrong = covered(st, lo, hi);
  } else {
    const DvdTarget t = dvd_land_at(st, v, forward, dist);
    if (t.land == DvdLand::pack) {
      wrong = true;
    } else if (t.land == DvdLand::nav) {
      const DvdVobu& u = *t.u;
      const int64_t s = dvd_diff32(u.f.s_ptm, v.f.s_ptm);
      const int64_t e = dvd_diff32(u.f.e_ptm, v.f.s_ptm);
      const bool same = dvd_same_cell(v, u);
      bool ok = same && s <= hi && e > lo;
      if (!ok && same) {
        if (!gathered) gather_near(st, v);
        gathered = true;
        ok = gap_neighbour(st, side, lo, hi, s, e);
      }
      wrong = !ok || (u.video_bytes > 0) != ((x >> 31) != 0);
    }
  }
  if (wrong) dvd_report_sri(st, v, pos, x);
}

}  // namespace

void dvd_judge_steps(DvdState& st, const DvdVobu& v) {
  bool gathered = false;
  for (uint32_t i = 0; i < 19; ++i) {
    judge_step(st, v, true, kFwdSteps[i], v.f.fwda[i], 1269 + 4 * i, gathered);
    judge_step(st, v, false, kBwdSteps[i], v.f.bwda[i], 1353 + 4 * i, gathered);
  }
}
