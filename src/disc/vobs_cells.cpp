// Runs and cells of a VOBS, a PGC's timeline, and the time map's acceptable VOBUs.
#include <algorithm>

#include "disc/vobs.h"

// Decoded NAV packs that sit next to each other in navs and share vob_idn and c_idn form one run;
// an undecoded pack between two packs with the same ids still ends the run, so the ids yield two
// runs.
void vobs_layout(const VobsMeasure& m, VobsLayout& out) {
  out.runs.clear();
  out.by_ids.clear();
  out.vob_count = 0;
  const size_t n = m.navs.size();
  for (size_t i = 0; i < n; ++i) {
    const VobsNav& nav = m.navs[i];
    if (!nav.decoded) continue;
    // The index test makes sure the last run ends at pack i - 1, so a run never spans a gap in
    // navs.
    const bool same = i > 0 && !out.runs.empty() && m.navs[i - 1].decoded &&
                      out.runs.back().nav_first + out.runs.back().nav_count == i &&
                      out.runs.back().vob_idn == nav.vob_idn && out.runs.back().c_idn == nav.c_idn;
    if (same) {
      out.runs.back().nav_count += 1;
      out.runs.back().last_vobu = nav.sector;
    } else {
      VobsRun run;
      run.vob_idn = nav.vob_idn;
      run.c_idn = nav.c_idn;
      run.nav_first = i;
      run.nav_count = 1;
      run.first = nav.sector;
      run.last_vobu = nav.sector;
      out.runs.push_back(run);
    }
  }
  // A run's last sector is the one before the next NAV pack of any kind. For example, if
  // navs[after].sector is 120, last is 119. The guard keeps a next sector of 0 from wrapping.
  for (VobsRun& run : out.runs) {
    const size_t after = run.nav_first + run.nav_count;
    if (after < n) {
      const uint64_t next = m.navs[after].sector;
      run.last = next > 0 ? next - 1 : 0;
    } else {
      // m.sectors is set by vobs_end, so the layout must be built after the gatherer ended.
      run.last = m.sectors > 0 ? m.sectors - 1 : 0;
    }
  }
  out.by_ids.resize(out.runs.size());
  for (size_t i = 0; i < out.runs.size(); ++i) out.by_ids[i] = static_cast<uint32_t>(i);
  const std::vector<VobsRun>& runs = out.runs;
  // The sort is stable, so the runs of one (vob_idn, c_idn) keep their VOBS order in by_ids;
  // vobs_cell and vobs_cell_run depend on that order.
  std::stable_sort(out.by_ids.begin(), out.by_ids.end(), [&runs](uint32_t a, uint32_t b) {
    if (runs[a].vob_idn != runs[b].vob_idn) return runs[a].vob_idn < runs[b].vob_idn;
    return runs[a].c_idn < runs[b].c_idn;
  });
  // by_ids is ordered by vob_idn first, so counting the changes between neighbours counts the
  // distinct VOBs.
  for (size_t k = 0; k < out.by_ids.size(); ++k) {
    if (k == 0 || runs[out.by_ids[k]].vob_idn != runs[out.by_ids[k - 1]].vob_idn) {
      out.vob_count += 1;
    }
  }
}

VobsCell vobs_cell(const VobsMeasure& m, const VobsLayout& l, uint16_t vob_id, uint8_t cell_id) {
  VobsCell c;
  const std::vector<VobsRun>& runs = l.runs;
  // The comparator ignores its second argument (the 0u is only a placeholder). It finds the first
  // entry of by_ids not below (vob_id, cell_id).
  const auto lo = std::lower_bound(l.by_ids.begin(), l.by_ids.end(), 0u,
                                   [&runs, vob_id, cell_id](uint32_t a, uint32_t) {
                                     const VobsRun& r = runs[a];
                                     return r.vob_idn != vob_id ? r.vob_idn < vob_id
                                                                : r.c_idn < cell_id;
                                   });
  auto hi = lo;
  while (hi != l.by_ids.end() && runs[*hi].vob_idn == vob_id && runs[*hi].c_idn == cell_id) ++hi;
  if (lo == hi) return c;
  c.measured = true;
  c.run_first = static_cast<size_t>(lo - l.by_ids.begin());
  c.run_count = static_cast<size_t>(hi - lo);
  const VobsRun& first = runs[*lo];
  const VobsRun& last = runs[*(hi - 1)];
  c.first = first.first;
  c.last_vobu = last.last_vobu;
  c.last = last.last;
  for (auto it = lo; it != hi; ++it) c.vobus += runs[*it].nav_count;
  // The signed 32-bit difference absorbs a PTS wrap: s_ptm 0xFFFFFF00 and e_ptm 0x100 give 512
  // ticks.
  c.duration = vobs_ptm_diff(m.navs[last.nav_first + last.nav_count - 1].e_ptm,
                             m.navs[first.nav_first].s_ptm);
  return c;
}

// Bits 7-6 of byte 3 give the rate, and bits 5-0 hold the frame digits. For example, 00:01:02
// frame 5 at 25 fps is 62 * 25 + 5 = 1555 frames.
bool vobs_time_frames(const VobsTime& t, int64_t& frames, int64_t& frame_ticks) {
  const uint8_t* b = t.bytes;
  const uint8_t rate = b[3] >> 6;
  int64_t fps = 0;
  if (rate == 1) {
    fps = 25;
    frame_ticks = 3600;
  } else if (rate == 3) {
    fps = 30;
    frame_ticks = 3003;
  } else {
    return false;
  }
  auto digits = [](uint8_t v, int64_t& out) {
    // Each BCD nibble must be 0-9, so 0x3A fails.
    if ((v >> 4) > 9 || (v & 0x0F) > 9) return false;
    out = (v >> 4) * 10 + (v & 0x0F);
    return true;
  };
  int64_t hh = 0;
  int64_t mm = 0;
  int64_t ss = 0;
  int64_t ff = 0;
  if (!digits(b[0], hh) || !digits(b[1], mm) || !digits(b[2], ss) ||
      !digits(static_cast<uint8_t>(b[3] & 0x3F), ff)) {
    return false;
  }
  if (mm >= 60 || ss >= 60 || ff >= fps) return false;
  frames = ((hh * 60 + mm) * 60 + ss) * fps + ff;
  return true;
}

namespace {

// A cell of an angle block after the block's first: not in the timeline.
bool later_angle(const VobsPgcCell& cell) {
  // Block type 1 marks an angle block, and mode 1 marks its first cell, which stays in the
  // timeline.
  const uint8_t mode = cell.category[0] >> 6;
  const uint8_t type = (cell.category[0] >> 4) & 3;
  return type == 1 && mode != 1;
}

}  // namespace

void vobs_timeline(const VobsMeasure& m, const VobsLayout& l, const VobsPgc& pgc,
                   bool want_spans, VobsTimeline& out) {
  // With no cells the timeline is unmeasured. A cell without runs clears the spans and stops,
  // leaving duration as the sum so far.
  out.measured = !pgc.cells.empty();
  out.duration = 0;
  out.spans.clear();
  for (const VobsPgcCell& pc : pgc.cells) {
    if (later_angle(pc)) continue;
    const VobsCell c = vobs_cell(m, l, pc.vob_id, pc.cell_id);
    if (!c.measured) {
      out.measured = false;
      out.spans.clear();
      return;
    }
    // Cells are laid end to end by their measured durations: each span is offset from the cell's
    // first s_ptm, then shifted by t0.
    const int64_t t0 = out.duration;
    if (want_spans) {
      const uint32_t s0 = m.navs[vobs_cell_run(l, c, 0).nav_first].s_ptm;
      for (size_t k = 0; k < c.run_count; ++k) {
        const VobsRun& run = vobs_cell_run(l, c, k);
        for (size_t i = run.nav_first; i < run.nav_first + run.nav_count; ++i) {
          const VobsNav& nav = m.navs[i];
          out.spans.push_back(VobsSpan{t0 + vobs_ptm_diff(nav.s_ptm, s0),
                                       t0 + vobs_ptm_diff(nav.e_ptm, s0), nav.sector});
        }
      }
    }
    out.duration += c.duration;
  }
}

void vobs_acceptable(const VobsTimeline& tl, int64_t t, std::vector<size_t>& out) {
  out.clear();
  const size_t n = tl.spans.size();
  if (n == 0) return;
  for (size_t i = 0; i < n; ++i) {
    if (tl.spans[i].start <= t && t < tl.spans[i].end) out.push_back(i);
  }
  if (!out.empty()) return;
  // Past the last span's end, only the last span is acceptable, even when gaps came earlier.
  if (t >= tl.spans[n - 1].end) {
    out.push_back(n - 1);
    return;
  }
  // In a gap: the highest end at or before t, and the lowest start after it, all that tie.
  bool has_before = false;
  bool has_after = false;
  int64_t before = 0;
  int64_t after = 0;
  for (const VobsSpan& s : tl.spans) {
    if (s.end <= t && (!has_before || s.end > before)) {
      has_before = true;
      before = s.end;
    }
    if (s.start > t && (!has_after || s.start < after)) {
      has_after = true;
      after = s.start;
    }
  }
  // Every span that ties is taken. For spans [0,10) and [20,30) with t = 15, indexes 0 and 1 are
  // both acceptable.
  for (size_t i = 0; i < n; ++i) {
    const VobsSpan& s = tl.spans[i];
    if ((has_before && s.end == before && s.end <= t) || (has_after && s.start == after)) {
      out.push_back(i);
    }
  }
}

// For example, duration 90001 with tmu 1 and second 90000 gives 90000 / 90000 = 1 entry. tmu 0
// returns 0 rather than dividing by zero.
int64_t vobs_tmap_count(int64_t duration, uint8_t tmu, int64_t second) {
  if (tmu == 0 || duration <= 1) return 0;
  return (duration - 1) / (tmu * second);
}
