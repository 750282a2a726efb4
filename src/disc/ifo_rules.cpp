// The rules that hold the IFO tables against each other: ifo-title, ifo-ptt, ifo-atrt,
// ifo-program-map, ifo-time-bcd, ifo-tmap (a) and (b), and the checks of ifo-attr (f) and (h)
// that the PGCs' stream controls decide. Each reports its rows in table order.
#include <cstdio>
#include <vector>

#include "disc/ifo_read.h"

namespace {

// The fixed columns shared by all rows of one rule, set and domain. Each judge builds one and
// hands it to emit for every row it reports.
struct Place {
  CheckRule rule;
  int vts;
  IfoDomain domain;
  const char* file;
};

// Fills a DiscRow from the Place plus the per-row fields, and converts the domain with
// ifo_row_domain. It builds nothing when the sink has no callback. The entry pointer is passed as
// is, which fits the sink's rule that a row's texts live for the call only.
void emit(const DiscRowSink& sink, const Place& p, bool has_offset, uint64_t offset,
          const char* entry, int64_t amount) {
  if (sink.row == nullptr) return;
  DiscRow row;
  row.rule = p.rule;
  row.vts = p.vts;
  row.domain = ifo_row_domain(p.domain);
  row.file = p.file;
  row.has_offset = has_offset;
  row.offset = offset;
  row.entry = entry;
  row.amount = amount;
  sink.row(sink.context, row);
}

// Every PGC of a domain that is read, in table order: f(unit, pgc number, pgc). Unit is 0 in
// the title domain.
template <class F>
void each_pgc(const Ifo& ifo, IfoDomain domain, F&& f) {
  // The menu domain walks every language unit in order, and each unit's PGCs in turn. Unit and PGC
  // numbers handed to f are 1-based.
  if (domain == IfoDomain::menu) {
    // An unread PGCI_UT yields no PGCs at all.
    if (!ifo.menu_pgci_ut.table.read) return;
    for (uint32_t u = 0; u < ifo.menu_pgci_ut.units.size(); ++u) {
      const IfoPgcit& pgcit = ifo.menu_pgci_ut.units[u].pgcit;
      for (uint32_t p = 0; p < pgcit.pgcs.size(); ++p) f(u + 1, p + 1, pgcit.pgcs[p]);
    }
  } else if (domain == IfoDomain::title && ifo.kind == IfoKind::vts && ifo.pgcit.table.read) {
    for (uint32_t p = 0; p < ifo.pgcit.pgcs.size(); ++p) f(0u, p + 1, ifo.pgcit.pgcs[p]);
  }
}

// The domains of an IFO in report order.
constexpr IfoDomain kDomains[] = {IfoDomain::menu, IfoDomain::title};

// The chapter list of 1-based title `title` in a set. It is null when the set is absent, its
// PTT_SRPT was not read, or the number is 0 or past the end. With 3 titles, for example, title 4
// gives null.
const IfoChapterList* chapter_list(const Ifo* set, uint32_t title) {
  if (set == nullptr || !set->ptt_srpt.table.read) return nullptr;
  if (title < 1 || title > set->ptt_srpt.titles.size()) return nullptr;
  return &set->ptt_srpt.titles[title - 1];
}

// The rate bits and frames a second of a video standard (0 NTSC, 1 PAL); false for others.
bool standard_rate(uint8_t standard, uint8_t& rate, uint32_t& fps) {
  // The rate bits returned are the ones ifo_time decodes from a time's last byte: 1 for 25 fps and
  // 3 for 30 fps.
  if (standard == 0) {
    rate = 3;
    fps = 30;
    return true;
  }
  if (standard == 1) {
    rate = 1;
    fps = 25;
    return true;
  }
  return false;
}

// A stream's coding and attribute code i agree (codes 1, 5 and 7 are not compared).
bool coding_agrees(uint8_t code, IfoStreamCoding coding) {
  // Codes 2 and 3 both count as MPEG audio. Any code not listed agrees with every coding.
  switch (code) {
    case 0: return coding == IfoStreamCoding::ac3;
    case 6: return coding == IfoStreamCoding::dts;
    case 4: return coding == IfoStreamCoding::lpcm;
    case 2:
    case 3: return coding == IfoStreamCoding::mpeg;
    default: return true;
  }
}

}  // namespace

// Checks each TT_SRPT entry in turn: VTSN within 1..n_sets, angles within 1..9, VTS_TTN naming a
// title in the set's PTT_SRPT with the same chapter count, and no earlier entry naming the same
// set and title. It then reports, against each set's own file and with no offset, every title of
// that set that no entry named. sets is indexed by VTSN - 1, and its pointers may be null.
void ifo_judge_title(const Ifo& vmg, uint32_t n_sets, const Ifo* const* sets, const DiscRowSink& sink) {
  // Without a read TT_SRPT there is nothing to judge.
  if (vmg.kind != IfoKind::vmg || !vmg.tt_srpt.table.read) return;
  const Place place{CheckRule::ifo_title, 0, IfoDomain::none, vmg.file};
  // named[n - 1][t - 1]: title t of set n is named by an entry.
  std::vector<std::vector<bool>> named(n_sets);
  for (uint32_t n = 0; n < n_sets; ++n) {
    const IfoChapterList* first = chapter_list(sets[n], 1);
    if (first != nullptr) named[n].assign(sets[n]->ptt_srpt.titles.size(), false);
  }
  char entry[48];
  const std::vector<IfoTitle>& titles = vmg.tt_srpt.titles;
  for (uint32_t t = 0; t < titles.size(); ++t) {
    const IfoTitle& e = titles[t];
    std::snprintf(entry, sizeof entry, "TT_SRPT %u", t + 1);
    // A VTSN outside the sets is reported at its own field, with the value as the amount.
    const bool set_ok = e.vtsn >= 1 && e.vtsn <= n_sets;
    if (!set_ok) emit(sink, place, true, e.at + kIfoTitleVtsn, entry, e.vtsn);
    // Angles are judged even when the VTSN is bad, so one entry can give two rows.
    if (e.angles < 1 || e.angles > 9) emit(sink, place, true, e.at + kIfoTitleAngles, entry, e.angles);
    // Every later check needs the set that the VTSN points to.
    if (!set_ok) continue;
    const Ifo* set = sets[e.vtsn - 1];
    bool title_ok = true;
    // When the set's PTT_SRPT is unread or the set is missing, VTS_TTN and the chapter count go
    // unchecked and title_ok stays true.
    if (chapter_list(set, 1) != nullptr) {
      const IfoChapterList* list = chapter_list(set, e.vts_ttn);
      if (list == nullptr) {
        title_ok = false;
        emit(sink, place, true, e.at + kIfoTitleVtsTtn, entry, e.vts_ttn);
      } else {
        named[e.vtsn - 1][e.vts_ttn - 1] = true;
        const int64_t count = static_cast<int64_t>(list->chapters.size());
        // The amount is claimed minus found. For example, 5 chapters claimed against 4 listed
        // gives 1.
        if (e.chapters != count) {
          emit(sink, place, true, e.at + kIfoTitleChapters, entry, e.chapters - count);
        }
      }
    }
    // The duplicate search is skipped for a VTS_TTN that is 0 or that named no title.
    if (!title_ok || e.vts_ttn == 0) continue;
    // Only the first earlier entry with the same set and title is reported, and its 1-based number
    // is the amount. For example, if entries 2 and 5 both name set 1 title 1, entry 5 gets a row
    // with amount 2.
    for (uint32_t s = 0; s < t; ++s) {
      if (titles[s].vtsn == e.vtsn && titles[s].vts_ttn == e.vts_ttn) {
        emit(sink, place, true, e.at + kIfoTitleVtsn, entry, s + 1);
        break;
      }
    }
  }
  for (uint32_t n = 0; n < n_sets; ++n) {
    if (named[n].empty()) continue;
    const Place set_place{CheckRule::ifo_title, static_cast<int>(n + 1), IfoDomain::none, sets[n]->file};
    for (uint32_t t = 0; t < named[n].size(); ++t) {
      if (named[n][t]) continue;
      std::snprintf(entry, sizeof entry, "VTS_PTT_SRPT %u", t + 1);
      // Unnamed titles have no field to point at, so the row has no offset; the amount is the
      // title number.
      emit(sink, set_place, false, 0, entry, t + 1);
    }
  }
}

// For each chapter, the PGC number must lie within 1..PGC count. Only when it does is the program
// number checked against 1..that PGC's program count, so each chapter gives at most one row.
void ifo_judge_ptt(const Ifo& vts, const DiscRowSink& sink) {
  if (vts.kind != IfoKind::vts || !vts.ptt_srpt.table.read || !vts.pgcit.table.read) return;
  const Place place{CheckRule::ifo_ptt, vts.vts, IfoDomain::title, vts.file};
  const std::vector<IfoPgc>& pgcs = vts.pgcit.pgcs;
  char entry[48];
  for (uint32_t t = 0; t < vts.ptt_srpt.titles.size(); ++t) {
    const std::vector<IfoChapter>& chapters = vts.ptt_srpt.titles[t].chapters;
    for (uint32_t k = 0; k < chapters.size(); ++k) {
      const IfoChapter& c = chapters[k];
      std::snprintf(entry, sizeof entry, "VTS_PTT_SRPT %u.%u", t + 1, k + 1);
      if (c.pgc == 0 || c.pgc > pgcs.size()) {
        emit(sink, place, true, c.at + kIfoChapterPgc, entry, c.pgc);
      } else if (c.program == 0 || c.program > pgcs[c.pgc - 1].programs) {
        emit(sink, place, true, c.at + kIfoChapterProgram, entry, c.program);
      }
    }
  }
}

// First compares the ATRT count with the number of sets, with the difference as the amount: a
// count of 3 against 2 sets gives 1. Then, for each entry whose set is present, it compares the
// category bytes and then the copied attribute bytes with the set's MAT. Only the first differing
// byte is reported, with the amount being the MAT offset of the byte it should match.
void ifo_judge_atrt(const Ifo& vmg, uint32_t n_sets, const Ifo* const* sets,
                    const DiscRowSink& sink) {
  if (vmg.kind != IfoKind::vmg || !vmg.atrt.table.read) return;
  const Place place{CheckRule::ifo_atrt, 0, IfoDomain::none, vmg.file};
  const IfoTable& t = vmg.atrt.table;
  if (t.count != n_sets) {
    emit(sink, place, true, t.at, "VTS_ATRT",
         static_cast<int64_t>(t.count) - static_cast<int64_t>(n_sets));
  }
  char entry[48];
  for (uint32_t n = 0; n < vmg.atrt.entries.size() && n < n_sets; ++n) {
    const Ifo* set = sets[n];
    if (set == nullptr) continue;
    const IfoAtrtEntry& e = vmg.atrt.entries[n];
    std::snprintf(entry, sizeof entry, "VTS_ATRT %u", n + 1);
    // The category is split back into file byte order so that it lines up byte for byte with the
    // MAT's category bytes.
    const uint8_t category[4] = {
        static_cast<uint8_t>(e.category >> 24), static_cast<uint8_t>(e.category >> 16),
        static_cast<uint8_t>(e.category >> 8), static_cast<uint8_t>(e.category)};
    bool differs = false;
    // differs also stops the attribute loop, so a category mismatch hides any attribute mismatch
    // in the same entry.
    for (uint32_t i = 0; i < 4 && !differs; ++i) {
      if (category[i] != set->mat.category_bytes[i]) {
        differs = true;
        emit(sink, place, true, e.at + kIfoAtrtCategory + i, entry, kIfoMatCategory + i);
      }
    }
    for (uint32_t i = 0; i < kIfoAtrtCopySize && !differs; ++i) {
      if (e.copy[i] != set->mat.attribute_bytes[i]) {
        differs = true;
        emit(sink, place, true, e.at + kIfoAtrtCopy + i, entry, kIfoAtrtCopyFirst + i);
      }
    }
  }
}

// For each PGC with cells, the program count must lie within 1..cells. Otherwise that field is
// reported and the map is skipped. Each map entry must start at 1, rise strictly and not pass the
// cell count. Every wrong entry is reported: with 4 cells and the map {1, 3, 3}, program 3 is
// reported with amount 3.
void ifo_judge_program_map(const Ifo& ifo, const DiscRowSink& sink) {
  char entry[64];
  for (IfoDomain domain : kDomains) {
    const Place place{CheckRule::ifo_program_map, ifo.vts, domain, ifo.file};
    each_pgc(ifo, domain, [&](uint32_t unit, uint32_t number, const IfoPgc& pgc) {
      // PGCs without cells have no program map to judge.
      if (pgc.cells == 0) return;
      if (pgc.programs == 0 || pgc.programs > pgc.cells) {
        ifo_pgc_entry(ifo, domain, unit, number, nullptr, entry, sizeof entry);
        emit(sink, place, true, pgc.at + kIfoPgcPrograms, entry, pgc.programs);
        return;
      }
      for (uint32_t p = 0; p < pgc.program_map.size(); ++p) {
        const uint32_t first = pgc.program_map[p];
        const bool wrong = (p == 0 && first != 1) || (p > 0 && first <= pgc.program_map[p - 1]) ||
                           first > pgc.cells;
        if (!wrong) continue;
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, " program %u", p + 1);
        ifo_pgc_entry(ifo, domain, unit, number, suffix, entry, sizeof entry);
        emit(sink, place, true, pgc.at + pgc.map_position + p, entry, first);
      }
    });
  }
}

// (a) a time that is not valid but for its rate bits (or not valid at all where the domain's
// standard is neither NTSC nor PAL); else (b) rate bits other than the domain's.
void ifo_judge_time_bcd(const Ifo& ifo, const DiscRowSink& sink) {
  char entry[64];
  for (IfoDomain domain : kDomains) {
    const Place place{CheckRule::ifo_time_bcd, ifo.vts, domain, ifo.file};
    // A VMG has no title domain.
    if (domain == IfoDomain::title && ifo.kind != IfoKind::vts) continue;
    uint8_t rate = 0;
    uint32_t fps = 0;
    // known is false when the domain's video standard is neither NTSC nor PAL. In that case rate
    // and fps stay 0.
    const bool known = standard_rate(ifo_domain_attributes(ifo, domain).video.standard, rate, fps);
    auto judge = [&](const IfoTime& time) {
      // The frame limit is the time's own fps when its rate bits give one, else the domain's, else
      // 30. For example, rate bits 0 in a PAL domain give a limit of 25, so ff 0x27 (27) is bad.
      const uint32_t limit = time.fps != 0 ? time.fps : known ? fps : 30;
      // digits is already false for non-BCD nibbles and for minutes or seconds of 60 or more.
      // Under an unknown standard, a time whose rate bits give no fps is also bad.
      const bool bad = !time.digits || ifo_bcd(time.ff) >= limit || (!known && !time.valid);
      if (bad) {
        // entry is captured by reference, so it holds whatever the caller wrote just before
        // calling judge. The amount is the time's raw four bytes.
        emit(sink, place, true, time.at, entry, time.raw);
      } else if (known && time.rate != rate) {
        emit(sink, place, true, time.at, entry, time.raw);
      }
    };
    each_pgc(ifo, domain, [&](uint32_t unit, uint32_t number, const IfoPgc& pgc) {
      if (pgc.cells == 0) return;
      // Cell times are judged before the PGC's own playback time, which fixes the row order within
      // a PGC.
      for (uint32_t c = 0; c < pgc.cell.size(); ++c) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, " cell %u", c + 1);
        ifo_pgc_entry(ifo, domain, unit, number, suffix, entry, sizeof entry);
        judge(pgc.cell[c].time);
      }
      // The entry is rewritten without a suffix before the PGC's own time is judged.
      ifo_pgc_entry(ifo, domain, unit, number, nullptr, entry, sizeof entry);
      judge(pgc.time);
    });
  }
}

// The amount is maps minus PGCs: 3 maps against 4 PGCs gives -1.
void ifo_judge_tmap_count(const Ifo& vts, const DiscRowSink& sink) {
  if (vts.kind != IfoKind::vts || !vts.tmapt.table.read || !vts.pgcit.table.read) return;
  const Place place{CheckRule::ifo_tmap, vts.vts, IfoDomain::title, vts.file};
  const int64_t maps = static_cast<int64_t>(vts.tmapt.maps.size());
  const int64_t pgcs = static_cast<int64_t>(vts.pgcit.pgcs.size());
  if (maps != pgcs) emit(sink, place, true, vts.tmapt.table.at, "VTS_TMAPT", maps - pgcs);
}

// Returns true only when map is a valid number for both tables and its time unit is 0. A row is
// emitted only when that map also has entries, so a zero unit with no entries returns true
// silently.
bool ifo_judge_tmap_zero(const Ifo& vts, uint32_t map, const DiscRowSink& sink) {
  if (vts.kind != IfoKind::vts || !vts.tmapt.table.read || !vts.pgcit.table.read) return false;
  if (map < 1 || map > vts.tmapt.maps.size() || map > vts.pgcit.pgcs.size()) return false;
  const IfoTimeMap& m = vts.tmapt.maps[map - 1];
  if (m.tmu != 0) return false;
  if (!m.entry.empty()) {
    const Place place{CheckRule::ifo_tmap, vts.vts, IfoDomain::title, vts.file};
    char entry[48];
    std::snprintf(entry, sizeof entry, "VTS_TMAPT %u", map);
    emit(sink, place, true, m.at + kIfoMapTmu, entry, 0);
  }
  return true;
}

// The count row comes first. Maps are then paired with PGCs by index, and only those flagged in
// measured whose PGC playback time is valid get the zero-unit check. Indexes past measured's end
// count as unflagged.
void ifo_judge_tmap(const Ifo& vts, std::span<const bool> measured, const DiscRowSink& sink) {
  ifo_judge_tmap_count(vts, sink);
  if (vts.kind != IfoKind::vts || !vts.tmapt.table.read || !vts.pgcit.table.read) return;
  for (uint32_t i = 0; i < vts.tmapt.maps.size() && i < vts.pgcit.pgcs.size(); ++i) {
    if (i < measured.size() && measured[i] && vts.pgcit.pgcs[i].time.valid) {
      ifo_judge_tmap_zero(vts, i + 1, sink);
    }
  }
}

// Judges each PGC's 8 audio stream controls that are marked available. A control beyond the
// domain's audio count is reported with its index. A stream number above 7 is reported with that
// number. With present given, a stream found absent is reported, or one whose coding disagrees
// with attribute i is reported at that attribute's offset. A null present skips the coding checks.
void ifo_judge_attr_audio(const Ifo& ifo, IfoDomain domain, const IfoAudioPresent* present,
                          const DiscRowSink& sink) {
  // The domain none and a VMG's title domain carry no PGC stream controls here.
  if (domain == IfoDomain::none || (domain == IfoDomain::title && ifo.kind != IfoKind::vts)) return;
  const Place place{CheckRule::ifo_attr, ifo.vts, domain, ifo.file};
  const IfoAttributes& attrs = ifo_domain_attributes(ifo, domain);
  char entry[64];
  each_pgc(ifo, domain, [&](uint32_t unit, uint32_t number, const IfoPgc& pgc) {
    for (uint32_t i = 0; i < 8; ++i) {
      const uint16_t control = pgc.audio[i];
      if (!ifo_audio_available(control)) continue;
      const uint32_t stream = ifo_audio_stream(control);
      // Audio controls are 2 bytes each from kIfoPgcAudio, so control 3 lies at +6.
      const uint64_t at = pgc.at + kIfoPgcAudio + 2 * i;
      char suffix[24];
      std::snprintf(suffix, sizeof suffix, " audio %u", i);
      ifo_pgc_entry(ifo, domain, unit, number, suffix, entry, sizeof entry);
      if (i >= attrs.audio_count) {
        emit(sink, place, true, at, entry, i);
      } else if (stream > 7) {
        emit(sink, place, true, at, entry, stream);
      } else if (present != nullptr) {
        const IfoStreamCoding coding = present->coding[stream];
        if (coding == IfoStreamCoding::absent) {
          emit(sink, place, true, at, entry, stream);
        } else if (i < attrs.audio_slots && !coding_agrees(attrs.audio[i].coding, coding)) {
          emit(sink, place, true, attrs.audio[i].at, entry, stream);
        }
      }
    }
  });
}

// Judges the 32 subpicture controls of each PGC (4 bytes each) and reports, with the index as the
// amount, any control marked available whose index is at or beyond the domain's subpicture count.
void ifo_judge_attr_subpicture(const Ifo& ifo, IfoDomain domain, const DiscRowSink& sink) {
  if (domain == IfoDomain::none || (domain == IfoDomain::title && ifo.kind != IfoKind::vts)) return;
  const Place place{CheckRule::ifo_attr, ifo.vts, domain, ifo.file};
  const IfoAttributes& attrs = ifo_domain_attributes(ifo, domain);
  char entry[64];
  each_pgc(ifo, domain, [&](uint32_t unit, uint32_t number, const IfoPgc& pgc) {
    for (uint32_t j = 0; j < 32; ++j) {
      if (!ifo_subpicture_available(pgc.subpicture[j]) || j < attrs.subp_count) continue;
      char suffix[24];
      std::snprintf(suffix, sizeof suffix, " subpicture %u", j);
      ifo_pgc_entry(ifo, domain, unit, number, suffix, entry, sizeof entry);
      emit(sink, place, true, pgc.at + kIfoPgcSubpicture + 4 * j, entry, j);
    }
  });
}
