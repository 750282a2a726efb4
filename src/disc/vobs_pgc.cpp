// The rules of a domain's PGCs against the cells of its VOBS: ifo-cell-addr, ifo-cell-time,
// ifo-pgc-time and the time maps (ifo-tmap (b)-(d)).
#include "disc/vobs.h"
#include "disc/vobs_emit.h"

namespace {

// Both values are widened to int64_t before subtracting, so a table value below the measured one
// gives a negative amount instead of wrapping; for example, a field of 100 against a measured 130
// gives -30.
int64_t difference(uint32_t field, uint64_t right) {
  return static_cast<int64_t>(field) - static_cast<int64_t>(right);
}

int64_t magnitude(int64_t v) { return v < 0 ? -v : v; }

// Returns true when any timeline span listed in acceptable starts at exactly this sector; an empty
// list gives false.
bool holds(const std::vector<size_t>& acceptable, const VobsTimeline& tl, uint32_t sector) {
  for (const size_t i : acceptable) {
    if (tl.spans[i].sector == sector) return true;
  }
  return false;
}

}  // namespace

// Looks up each PGC cell by its VOB and cell ids among the measured cells, then checks its first
// sector, last VOBU and last sector against the cell entry at offsets +8, +16 and +20. The amount
// is the table value minus the measured one, and cells are numbered from 1.
void vobs_rule_cell_addr(const VobsMeasure& m, const VobsLayout& l, const VobsDomainIfo& d,
                         const DiscRowSink& sink) {
  if (!d.pgcs_read) return;
  const VobsEmit e = vobs_emit_for(sink, CheckRule::ifo_cell_addr, d);
  for (const VobsPgc& pgc : d.pgcs) {
    for (size_t c = 0; c < pgc.cells.size(); ++c) {
      const VobsPgcCell& pc = pgc.cells[c];
      const VobsCell cell = vobs_cell(m, l, pc.vob_id, pc.cell_id);
      // A cell that was not measured can't be compared field by field, so it is reported once as
      // (a) with amount 0.
      if (!cell.measured) {
        vobs_emit(e, 'a', vobs_at(d.ifo, pc.entry_offset + 8), 0, "%s cell %zu", pgc.name, c + 1);
        continue;
      }
      if (pc.first_vobu != cell.first) {
        vobs_emit(e, 'b', vobs_at(d.ifo, pc.entry_offset + 8, cell.first),
                  difference(pc.first_vobu, cell.first), "%s cell %zu", pgc.name, c + 1);
      }
      if (pc.last_vobu != cell.last_vobu) {
        vobs_emit(e, 'c', vobs_at(d.ifo, pc.entry_offset + 16, cell.last_vobu),
                  difference(pc.last_vobu, cell.last_vobu), "%s cell %zu", pgc.name, c + 1);
      }
      if (pc.last != cell.last) {
        vobs_emit(e, 'd', vobs_at(d.ifo, pc.entry_offset + 20, cell.last),
                  difference(pc.last, cell.last), "%s cell %zu", pgc.name, c + 1);
      }
    }
  }
}

void vobs_rule_cell_time(const VobsMeasure& m, const VobsLayout& l, const VobsDomainIfo& d,
                         const DiscRowSink& sink) {
  if (!d.pgcs_read) return;
  VobsEmit e = vobs_emit_for(sink, CheckRule::ifo_cell_time, d);
  e.ticks = true;
  for (const VobsPgc& pgc : d.pgcs) {
    for (size_t c = 0; c < pgc.cells.size(); ++c) {
      const VobsPgcCell& pc = pgc.cells[c];
      int64_t frames = 0;
      int64_t frame = 0;
      // A cell whose playback time doesn't convert to frames is skipped without a report.
      if (!vobs_time_frames(pc.time, frames, frame)) continue;
      const VobsCell cell = vobs_cell(m, l, pc.vob_id, pc.cell_id);
      if (!cell.measured) continue;
      // The signed offset is the stated time minus the measured duration, both in the ticks that
      // vobs_time_frames uses for frame. Only an offset of at least one whole frame is reported:
      // with frame 3000, 10 frames and a duration of 27000, off is 3000 and is reported, while
      // 29900 gives -100 and is not.
      const int64_t off = frames * frame - cell.duration;
      if (magnitude(off) >= frame) {
        vobs_emit(e, 0, vobs_at(d.ifo, pc.time.offset, cell.first), off, "%s cell %zu",
                  pgc.name, c + 1);
      }
    }
  }
}

void vobs_rule_pgc_time(const VobsMeasure& m, const VobsLayout& l, const VobsDomainIfo& d,
                        const DiscRowSink& sink) {
  if (!d.pgcs_read) return;
  VobsEmit e = vobs_emit_for(sink, CheckRule::ifo_pgc_time, d);
  e.ticks = true;
  // One timeline is reused across PGCs; vobs_timeline fills it again for each PGC.
  VobsTimeline tl;
  for (const VobsPgc& pgc : d.pgcs) {
    int64_t frames = 0;
    int64_t frame = 0;
    // A PGC with no cells, or a time that doesn't convert, has nothing to compare against.
    if (pgc.cells.empty() || !vobs_time_frames(pgc.time, frames, frame)) continue;
    vobs_timeline(m, l, pgc, false, tl);
    if (!tl.measured) continue;
    const int64_t off = frames * frame - tl.duration;
    if (magnitude(off) >= frame) {
      vobs_emit(e, 0, vobs_at(d.ifo, pgc.time.offset), off, "%s", pgc.name);
    }
  }
}

void vobs_rule_tmap(const VobsMeasure& m, const VobsLayout& l, const VobsDomainIfo& d,
                    const DiscRowSink& sink) {
  if (!d.tmaps_read || !d.pgcs_read) return;
  const VobsEmit e = vobs_emit_for(sink, CheckRule::ifo_tmap, d);
  VobsTimeline tl;
  std::vector<size_t> acceptable;
  std::vector<size_t> acceptable_true;  // with a second of 90 000 ticks at 29.97 Hz
  // Time map i belongs to PGC i, so only the first min(tmaps, pgcs) pairs are checked.
  const size_t maps = d.tmaps.size() < d.pgcs.size() ? d.tmaps.size() : d.pgcs.size();
  for (size_t i = 0; i < maps; ++i) {
    const VobsTmap& map = d.tmaps[i];
    const VobsPgc& pgc = d.pgcs[i];
    int64_t frames = 0;
    int64_t frame = 0;
    if (pgc.cells.empty() || !vobs_time_frames(pgc.time, frames, frame)) continue;
    vobs_timeline(m, l, pgc, true, tl);
    if (!tl.measured) continue;
    // A map with a unit of 0 can't place entries in time, so only a nonzero entry count is
    // reported.
    if (map.tmu == 0) {
      if (map.count > 0) vobs_emit(e, 'b', vobs_at(d.ifo, map.offset), 0, "VTS_TMAPT %zu", i + 1);
      continue;
    }
    const int64_t second = vobs_tmap_second(frame);
    // When the tick count of a second for this frame is not 90000, a count computed with 90000
    // ticks is also accepted.
    const bool two_seconds = second != 90000;
    const int64_t right = vobs_tmap_count(tl.duration, map.tmu, second);
    if (map.count != right &&
        !(two_seconds && map.count == vobs_tmap_count(tl.duration, map.tmu, 90000))) {
      vobs_emit(e, 'c', vobs_at(d.ifo, map.offset + 2), map.count - right, "VTS_TMAPT %zu",
                i + 1);
    }
    for (size_t j = 0; j < map.entries.size(); ++j) {
      const VobsTmapEntry& entry = map.entries[j];
      // The top bit is masked off; the entry's sector is the low 31 bits.
      const uint32_t sector = entry.value & 0x7FFFFFFF;
      // Entry j stands for (j+1) time units; with a unit of 4, entry j=2 stands for 12 units, that
      // is 12 * second ticks.
      const auto step = static_cast<int64_t>(j + 1) * map.tmu;
      vobs_acceptable(tl, step * second, acceptable);
      if (acceptable.empty() || holds(acceptable, tl, sector)) continue;
      if (two_seconds) {
        vobs_acceptable(tl, step * 90000, acceptable_true);
        if (holds(acceptable_true, tl, sector)) continue;
      }
      // The reported amount is measured from the first acceptable span's sector.
      const uint64_t first = tl.spans[acceptable[0]].sector;
      vobs_emit(e, 'd', vobs_at(d.ifo, entry.offset, first), difference(sector, first),
                "VTS_TMAPT %zu entry %zu", i + 1, j + 1);
    }
  }
}
