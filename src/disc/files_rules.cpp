// The disc check's rules on files, sizes and image places: ifo-files, ifo-bup, ifo-vob-size,
// ifo-set-size and ifo-image. Each emits the rows of one vts in its own order: the files in the
// order of the disc's list (VTS_nn files of unused sets by name), sub-cases by letter.
#include <cstdio>
#include <cstring>

#include "disc/files_private.h"

namespace {

// The slots of a set in the order of their names: VTS_nn_0.BUP, .IFO, .VOB, VTS_nn_1.VOB ...
constexpr int kByName[kDiscSlots] = {kDiscSlotBup, kDiscSlotIfo, kDiscSlotMenuVob, 3, 4, 5, 6, 7, 8, 9, 10, 11};

void emit(DiscRowSink sink, CheckRule rule, int vts, const char* file, bool has_offset,
          uint64_t offset, const char* entry, int64_t amount) {
  if (sink.row == nullptr) return;
  DiscRow row{};
  row.rule = rule;
  row.vts = vts;
  row.domain = DiscDomain::kNone;
  row.file = file;
  row.has_offset = has_offset;
  row.offset = offset;
  row.has_sector = false;
  row.sector = 0;
  row.entry = entry != nullptr ? entry : "";
  row.amount = amount;
  sink.row(sink.context, row);
}

int64_t diff(uint64_t a, uint64_t b) { return static_cast<int64_t>(a) - static_cast<int64_t>(b); }

// Sectors of the set's IFO (the BUP's when there is no IFO) and of its BUP (the IFO's when
// there is no BUP).
uint64_t ifo_sectors(const DiscSet& set) {
  const DiscFile& ifo = set.file[kDiscSlotIfo];
  return disc_sectors(ifo.present ? ifo.size : set.file[kDiscSlotBup].size);
}

uint64_t bup_sectors(const DiscSet& set) {
  const DiscFile& bup = set.file[kDiscSlotBup];
  return bup.present ? disc_sectors(bup.size) : ifo_sectors(set);
}

// The highest title VOB present (1-9), 0 when none.
int highest_title_vob(const DiscSet& set) {
  int highest = 0;
  for (int k = 1; k <= kDiscTitleVobs; ++k) {
    if (set.file[kDiscSlotTitleVob + k - 1].present) highest = k;
  }
  return highest;
}

// The title VOBS's bytes when it is read (files present, no gap).
bool title_vobs_bytes(const DiscSet& set, uint64_t* bytes) {
  const int highest = highest_title_vob(set);
  if (highest == 0) return false;
  *bytes = 0;
  for (int k = 1; k <= highest; ++k) {
    const DiscFile& f = set.file[kDiscSlotTitleVob + k - 1];
    if (!f.present) return false;
    *bytes += f.size;
  }
  return true;
}

// The name of the IFO copy decoded, for rows on MAT fields.
const char* decoded_name(const DiscSet& set, const DiscSetMat& m) {
  return set.file[m.from_bup ? kDiscSlotBup : kDiscSlotIfo].name;
}

// The menu VOBS's sectors as the set's layout counts them: none when the MAT gives no start.
uint64_t menu_sectors(const DiscSet& set, const DiscSetMat& m) {
  const DiscFile& vob = set.file[kDiscSlotMenuVob];
  return vob.present && m.menu_start != 0 ? disc_sectors(vob.size) : 0;
}

// Every present file of a set that no table uses, by name.
void unused_files(const DiscSet& set, int vts, DiscRowSink sink) {
  for (const int slot : kByName) {
    const DiscFile& f = set.file[slot];
    if (f.present) emit(sink, CheckRule::ifo_files, vts, f.name, false, 0, nullptr, 0);
  }
}

void vob_size(const DiscSet& set, int vts, DiscRowSink sink) {
  const int highest = highest_title_vob(set);
  for (int slot = kDiscSlotMenuVob; slot < kDiscSlots; ++slot) {
    const DiscFile& f = set.file[slot];
    if (!f.present) continue;
    const int k = slot - kDiscSlotTitleVob + 1;  // the title VOB's number, <= 0 for the menu's
    if (k >= 1 && k < highest && f.size % kDiscSector != 0) {
      emit(sink, CheckRule::ifo_vob_size, vts, f.name, false, 0, nullptr, static_cast<int64_t>(f.size));
    }
    if (f.size > kDiscVobMaxBytes) {
      emit(sink, CheckRule::ifo_vob_size, vts, f.name, false, 0, nullptr, static_cast<int64_t>(f.size));
    }
  }
}

// ifo-image on one file: its first sector against the expected one.
void place(const DiscFile& f, int vts, uint64_t expected, DiscRowSink sink) {
  if (!f.present || f.extents == 0) return;
  const uint64_t actual = disc_first_sector(f);
  if (actual != expected) emit(sink, CheckRule::ifo_image, vts, f.name, false, 0, nullptr, diff(actual, expected));
}

}  // namespace

int32_t disc_title_sets(const DiscFiles& files, bool vmg_read, uint32_t mat_title_sets) {
  if (vmg_read && mat_title_sets >= 1 && mat_title_sets <= 99) return static_cast<int32_t>(mat_title_sets);
  return files.highest_vts;
}

bool disc_set_start(const DiscMat& mat, int n, uint64_t* start) {
  if (!mat.vmg.read || n < 1 || n > mat.title_sets || n > 99) return false;
  uint64_t s = static_cast<uint64_t>(mat.vmg.last_sector) + 1;
  for (int m = 1; m < n; ++m) {
    if (!mat.vts[m].read) return false;
    s += static_cast<uint64_t>(mat.vts[m].last_sector) + 1;
  }
  *start = s;
  return true;
}

void disc_rule_files(const DiscFiles& files, const DiscMat& mat, int vts, DiscRowSink sink) {
  if (vts < 0 || vts > 99) return;
  const int n = mat.title_sets;
  if (vts == 0) {
    const DiscSet& set = files.vmg;
    const DiscFile& ifo = set.file[kDiscSlotIfo];
    if (!ifo.present) emit(sink, CheckRule::ifo_files, 0, ifo.name, false, 0, nullptr, 0);
    const DiscFile& vob = set.file[kDiscSlotMenuVob];
    if (mat.vmg.read && mat.vmg.menu_start != 0 && !vob.present) {
      emit(sink, CheckRule::ifo_files, 0, vob.name, false, 0, nullptr, 0);
    }
    if (mat.vmg.read && mat.vmg.menu_start == 0 && vob.present) {
      emit(sink, CheckRule::ifo_files, 0, vob.name, false, 0, nullptr, 0);
    }
    unused_files(files.vts[0], 0, sink);
    return;
  }
  const DiscSet& set = files.vts[vts];
  if (vts > n) {
    unused_files(set, vts, sink);
    return;
  }
  const DiscSetMat& m = mat.vts[vts];
  const DiscFile& ifo = set.file[kDiscSlotIfo];
  if (!ifo.present) emit(sink, CheckRule::ifo_files, vts, ifo.name, false, 0, nullptr, 0);
  const DiscFile& vob = set.file[kDiscSlotMenuVob];
  if (m.read && m.menu_start != 0 && !vob.present) emit(sink, CheckRule::ifo_files, vts, vob.name, false, 0, nullptr, 0);
  if (m.read && m.menu_start == 0 && vob.present) emit(sink, CheckRule::ifo_files, vts, vob.name, false, 0, nullptr, 0);
  const int highest = highest_title_vob(set);
  for (int k = 1; k <= kDiscTitleVobs; ++k) {
    const DiscFile& f = set.file[kDiscSlotTitleVob + k - 1];
    if (!f.present && (k == 1 || k < highest)) emit(sink, CheckRule::ifo_files, vts, f.name, false, 0, nullptr, 0);
  }
}

bool disc_rule_bup(const DiscFiles& files, const DiscMat& mat, int vts, DiscRowSink sink,
                   const DiscFile** failed) {
  *failed = nullptr;
  if (vts < 0 || vts > 99 || (vts > 0 && vts > mat.title_sets)) return true;
  const DiscSet& set = disc_set(files, vts);
  const DiscFile& ifo = set.file[kDiscSlotIfo];
  const DiscFile& bup = set.file[kDiscSlotBup];
  if (!bup.present) {
    emit(sink, CheckRule::ifo_bup, vts, bup.name, false, 0, nullptr, 0);
    return true;
  }
  if (!ifo.present) return true;
  // Byte for byte, a piece at a time.
  constexpr size_t kPiece = 32768;
  uint8_t a[kPiece];
  uint8_t b[kPiece];
  const uint64_t shorter = ifo.size < bup.size ? ifo.size : bup.size;
  for (uint64_t at = 0; at < shorter; at += kPiece) {
    const size_t n = static_cast<size_t>(shorter - at < kPiece ? shorter - at : kPiece);
    const int64_t got_a = disc_read_at(files, ifo, at, a, n);
    if (got_a != static_cast<int64_t>(n)) {
      *failed = &ifo;
      return false;
    }
    const int64_t got_b = disc_read_at(files, bup, at, b, n);
    if (got_b != static_cast<int64_t>(n)) {
      *failed = &bup;
      return false;
    }
    if (std::memcmp(a, b, n) != 0) {
      size_t i = 0;
      while (a[i] == b[i]) ++i;
      emit(sink, CheckRule::ifo_bup, vts, bup.name, true, at + i, nullptr, static_cast<int64_t>(at + i));
      return true;
    }
  }
  if (ifo.size != bup.size) emit(sink, CheckRule::ifo_bup, vts, bup.name, true, shorter, nullptr, static_cast<int64_t>(shorter));
  return true;
}

void disc_rule_vob_size(const DiscFiles& files, int vts, DiscRowSink sink) {
  if (vts < 0 || vts > 99) return;
  vob_size(disc_set(files, vts), vts, sink);
  if (vts == 0) vob_size(files.vts[0], 0, sink);
}

void disc_rule_set_size(const DiscFiles& files, const DiscMat& mat, int vts, DiscRowSink sink) {
  if (vts < 0 || vts > 99) return;
  if (vts == 0) {
    const DiscSetMat& m = mat.vmg;
    if (!m.read) return;
    const DiscSet& set = files.vmg;
    const char* name = decoded_name(set, m);
    const uint64_t ifo_s = ifo_sectors(set);
    // (a) the VMGM_VOBS right behind the VMGI.
    if (set.file[kDiscSlotMenuVob].present && m.menu_start != 0 && m.menu_start != ifo_s) {
      emit(sink, CheckRule::ifo_set_size, 0, name, true, 0x0C0, "VMGI_MAT", diff(m.menu_start, ifo_s));
    }
    // (b) the BUP not inside the VMGM_VOBS (the VMG may be larger than its files).
    const uint64_t end = ifo_s + menu_sectors(set, m);
    const int64_t bup_start = static_cast<int64_t>(m.last_sector) + 1 - static_cast<int64_t>(bup_sectors(set));
    if (bup_start < static_cast<int64_t>(end)) {
      emit(sink, CheckRule::ifo_set_size, 0, name, true, 0x00C, "VMGI_MAT", bup_start - static_cast<int64_t>(end));
    }
    // (f) every title's start sector against the sets before it.
    if (!mat.tt_srpt_read) return;
    for (int t = 0; t < mat.titles && t < 99; ++t) {
      const DiscTitleStart& title = mat.title[t];
      uint64_t s = 0;
      if (title.vtsn < 1 || title.vtsn > 99 || !disc_set_start(mat, static_cast<int>(title.vtsn), &s)) continue;
      if (title.start_sector == s) continue;
      char entry[16];
      std::snprintf(entry, sizeof entry, "TT_SRPT %d", t + 1);
      emit(sink, CheckRule::ifo_set_size, 0, name, true, title.offset, entry, diff(title.start_sector, s));
    }
    return;
  }
  if (vts > mat.title_sets) return;
  const DiscSetMat& m = mat.vts[vts];
  if (!m.read) return;
  const DiscSet& set = files.vts[vts];
  const char* name = decoded_name(set, m);
  const uint64_t ifo_s = ifo_sectors(set);
  // (c) the VTSM_VOBS right behind the VTSI.
  if (set.file[kDiscSlotMenuVob].present && m.menu_start != 0 && m.menu_start != ifo_s) {
    emit(sink, CheckRule::ifo_set_size, vts, name, true, 0x0C0, "VTSI_MAT", diff(m.menu_start, ifo_s));
  }
  uint64_t title_bytes = 0;
  if (!title_vobs_bytes(set, &title_bytes)) return;  // the title VOBS is not read
  // (d) the VTSTT_VOBS behind the menu's; (e) the BUP right behind the VTSTT_VOBS.
  const uint64_t menu_end = ifo_s + menu_sectors(set, m);
  if (m.title_start != menu_end) {
    emit(sink, CheckRule::ifo_set_size, vts, name, true, 0x0C4, "VTSI_MAT", diff(m.title_start, menu_end));
  }
  const uint64_t end = menu_end + disc_sectors(title_bytes);
  const int64_t bup_start = static_cast<int64_t>(m.last_sector) + 1 - static_cast<int64_t>(bup_sectors(set));
  if (bup_start != static_cast<int64_t>(end)) {
    emit(sink, CheckRule::ifo_set_size, vts, name, true, 0x00C, "VTSI_MAT", bup_start - static_cast<int64_t>(end));
  }
}

void disc_rule_image(const DiscFiles& files, const DiscMat& mat, int vts, DiscRowSink sink) {
  if (files.kind == DiscKind::kFolder || vts < 0 || vts > 99) return;
  const DiscFile& vmg_ifo = files.vmg.file[kDiscSlotIfo];
  if (!vmg_ifo.present || vmg_ifo.extents == 0) return;
  const uint64_t l = disc_first_sector(vmg_ifo);
  if (vts == 0) {
    const DiscSetMat& m = mat.vmg;
    if (!m.read) return;
    place(files.vmg.file[kDiscSlotBup], 0, l + m.last_sector + 1 - bup_sectors(files.vmg), sink);
    if (m.menu_start != 0) place(files.vmg.file[kDiscSlotMenuVob], 0, l + m.menu_start, sink);
    return;
  }
  if (vts > mat.title_sets) return;
  const DiscSet& set = files.vts[vts];
  const DiscFile& ifo = set.file[kDiscSlotIfo];
  uint64_t s = 0;
  if (disc_set_start(mat, vts, &s)) place(ifo, vts, l + s, sink);
  const DiscSetMat& m = mat.vts[vts];
  if (!m.read || !ifo.present || ifo.extents == 0) return;
  const uint64_t ln = disc_first_sector(ifo);
  place(set.file[kDiscSlotBup], vts, ln + m.last_sector + 1 - bup_sectors(set), sink);
  if (m.menu_start != 0) place(set.file[kDiscSlotMenuVob], vts, ln + m.menu_start, sink);
  uint64_t at = ln + m.title_start;
  for (int k = 1; k <= kDiscTitleVobs; ++k) {
    const DiscFile& f = set.file[kDiscSlotTitleVob + k - 1];
    if (!f.present) break;
    place(f, vts, at, sink);
    at += disc_sectors(f.size);
  }
}
