// ifo-admap and ifo-cell-adt: the VOBU_ADMAP and the C_ADT against the NAV packs and runs.
#include <algorithm>

#include "disc/vobs.h"
#include "disc/vobs_emit.h"

namespace {

// This is a binary search, so m.navs must be sorted by ascending sector.
bool nav_at(const VobsMeasure& m, uint64_t sector) {
  const auto it = std::lower_bound(m.navs.begin(), m.navs.end(), sector,
                                   [](const VobsNav& n, uint64_t s) { return n.sector < s; });
  return it != m.navs.end() && it->sector == sector;
}

}  // namespace

void vobs_rule_admap(const VobsMeasure& m, const VobsDomainIfo& d, const DiscRowSink& sink) {
  if (!d.admap.read) return;
  const VobsEmit e = vobs_emit_for(sink, CheckRule::ifo_admap, d);
  const std::vector<VobsAdmapEntry>& entries = d.admap.entries;
  for (size_t i = 0; i < entries.size(); ++i) {
    const VobsAdmapEntry& entry = entries[i];
    // An equal sector fails here too, so duplicate entries are reported as (a).
    if (i > 0 && entry.sector <= entries[i - 1].sector) {
      vobs_emit(e, 'a', vobs_at(d.ifo, entry.offset), entry.sector, "%s_VOBU_ADMAP %zu",
                d.prefix, i + 1);
    }
    if (!nav_at(m, entry.sector)) {
      vobs_emit(e, 'b', vobs_at(d.ifo, entry.offset), entry.sector, "%s_VOBU_ADMAP %zu",
                d.prefix, i + 1);
    }
  }
  // The sectors are copied and sorted so that binary_search works even when the table itself is
  // out of order.
  std::vector<uint32_t> sorted(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) sorted[i] = entries[i].sector;
  std::sort(sorted.begin(), sorted.end());
  // Every NAV pack missing from the map is reported as (c), at the sector of the pack.
  for (const VobsNav& nav : m.navs) {
    if (!std::binary_search(sorted.begin(), sorted.end(), nav.sector)) {
      vobs_emit(e, 'c', vobs_in_sector(d.ifo, nav.sector), static_cast<int64_t>(nav.sector),
                "%s_VOBU_ADMAP", d.prefix);
    }
  }
}

void vobs_rule_cell_adt(const VobsMeasure&, const VobsLayout& l, const VobsDomainIfo& d,
                        const DiscRowSink& sink) {
  if (!d.cadt.read) return;
  const VobsEmit e = vobs_emit_for(sink, CheckRule::ifo_cell_adt, d);
  // The amount is the table's VOB count minus the layout's.
  if (d.cadt.vobs != l.vob_count) {
    vobs_emit(e, 'a', vobs_at(d.ifo, d.cadt.offset),
              static_cast<int64_t>(d.cadt.vobs) - static_cast<int64_t>(l.vob_count), "%s_C_ADT",
              d.prefix);
  }
  // Entries and runs, each sorted by ids then by their own order, paired group by group.
  const std::vector<VobsAdtEntry>& entries = d.cadt.entries;
  std::vector<uint32_t> order(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) order[i] = static_cast<uint32_t>(i);
  // The key is the VOB id shifted left 8 bits, OR'd with the cell id; VOB 2 with cell 3 gives
  // 0x203.
  auto ids_of_entry = [&entries](uint32_t i) {
    return static_cast<uint32_t>(entries[i].vob_id) << 8 | entries[i].cell_id;
  };
  auto ids_of_run = [&l](uint32_t r) {
    return static_cast<uint32_t>(l.runs[r].vob_idn) << 8 | l.runs[r].c_idn;
  };
  // The sort is stable, so entries with the same ids keep their table order, and the k-th such
  // entry pairs with the k-th run.
  std::stable_sort(order.begin(), order.end(), [&ids_of_entry](uint32_t a, uint32_t b) {
    return ids_of_entry(a) < ids_of_entry(b);
  });
  struct Pair {
    bool paired = false;
    uint64_t first = 0;
    uint64_t last = 0;
  };
  std::vector<Pair> pairs(entries.size());
  std::vector<uint8_t> run_paired(l.runs.size(), 0);
  size_t ei = 0;
  size_t ri = 0;
  // This merge walk needs l.by_ids sorted by the same key. Runs whose ids no entry has are skipped
  // here, stay unpaired and are reported later as (e).
  while (ei < order.size()) {
    const uint32_t ids = ids_of_entry(order[ei]);
    size_t eend = ei;
    while (eend < order.size() && ids_of_entry(order[eend]) == ids) ++eend;
    while (ri < l.by_ids.size() && ids_of_run(l.by_ids[ri]) < ids) ++ri;
    size_t rend = ri;
    while (rend < l.by_ids.size() && ids_of_run(l.by_ids[rend]) == ids) ++rend;
    const size_t n_entries = eend - ei;
    const size_t n_runs = rend - ri;
    // When a single entry matches several runs, it is held to span from the first run's start to
    // the last run's end.
    if (n_entries == 1 && n_runs > 1) {
      // One entry for a cell in several runs: the whole cell.
      Pair& p = pairs[order[ei]];
      p.paired = true;
      p.first = l.runs[l.by_ids[ri]].first;
      p.last = l.runs[l.by_ids[rend - 1]].last;
      for (size_t k = ri; k < rend; ++k) run_paired[l.by_ids[k]] = 1;
    } else {
      // Otherwise entries and runs are paired one to one up to the smaller count. With 2 entries
      // and 3 runs, the third run stays unpaired.
      for (size_t k = 0; k < n_entries && k < n_runs; ++k) {
        const VobsRun& run = l.runs[l.by_ids[ri + k]];
        pairs[order[ei + k]] = Pair{true, run.first, run.last};
        run_paired[l.by_ids[ri + k]] = 1;
      }
    }
    ei = eend;
    ri = rend;
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    const VobsAdtEntry& entry = entries[i];
    const Pair& p = pairs[i];
    // An entry with no run of its ids is reported as (b), and its addresses are not compared.
    if (!p.paired) {
      vobs_emit(e, 'b', vobs_at(d.ifo, entry.offset), 0, "%s_C_ADT %zu", d.prefix, i + 1);
      continue;
    }
    if (entry.start != p.first) {
      vobs_emit(e, 'c', vobs_at(d.ifo, entry.offset + 4, p.first),
                static_cast<int64_t>(entry.start) - static_cast<int64_t>(p.first),
                "%s_C_ADT %zu", d.prefix, i + 1);
    }
    if (entry.last != p.last) {
      vobs_emit(e, 'd', vobs_at(d.ifo, entry.offset + 8, p.last),
                static_cast<int64_t>(entry.last) - static_cast<int64_t>(p.last), "%s_C_ADT %zu",
                d.prefix, i + 1);
    }
  }
  // Each run no entry claimed is reported at the sector where the run begins.
  for (size_t r = 0; r < l.runs.size(); ++r) {
    if (run_paired[r] == 0) {
      vobs_emit(e, 'e', vobs_in_sector(d.ifo, l.runs[r].first), 0, "%s_C_ADT", d.prefix);
    }
  }
}
