// PGCITs and their PGCs, and the PGCI_UT whose language units each hold a PGCIT. Positions are
// checked depth first: a PGC with its sub-tables before the next PGC, a language unit with its
// PGCs before the next unit.
#include "disc/ifo_read.h"

namespace {

// Decodes program chain tables. A PGCIT's search pointers lead to PGCs, and each PGC's header
// gives the positions of its program map, cell playback and cell position sub-tables. Each of a
// PGCI_UT's language units points to a PGCIT that is read the same way. Every position is checked
// against the enclosing table's last byte before anything at it is read. The first bad value
// records one fault and stops the whole table, and read_table then clears what was read. A unit's
// PGCIT carries its parent's table id and is named after its unit in faults.
constexpr IfoField<IfoPgc> kPgcHeader[] = {
    {kIfoPgcPrograms, 1, "number of programs", &IfoPgc::programs},
    {kIfoPgcCells, 1, "number of cells", &IfoPgc::cells},
    {kIfoPgcMapPosition, 2, "program map position", &IfoPgc::map_position},
    {kIfoPgcPlaybackPosition, 2, "cell playback position", &IfoPgc::playback_position},
    {kIfoPgcCellPosition, 2, "cell position position", &IfoPgc::cell_position},
};

// One 24-byte cell playback entry; a PGC's cells sit back to back from playback_position.
constexpr IfoField<IfoCell> kCellPlayback[] = {
    {kIfoCellCategory, 4, "category", &IfoCell::category},
    {kIfoCellFirst, 4, "first VOBU start sector", &IfoCell::first},
    {kIfoCellIlvuEnd, 4, "first ILVU end sector", &IfoCell::ilvu_end},
    {kIfoCellLastVobu, 4, "last VOBU start sector", &IfoCell::last_vobu},
    {kIfoCellLast, 4, "last sector", &IfoCell::last},
};

// Upper bounds on a PGC's program count and on a PGCIT's PGC count. The PGC bound keeps 8 + 8 *
// count well within 32 bits.
constexpr uint32_t kMaxPrograms = 99;
constexpr uint32_t kMaxPgcs = 32767;

// Gathers the four time bytes one at a time so ifo_time gets a plain array together with the
// offset the bytes came from.
IfoTime time_at(IfoBytes b, uint32_t at) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(ifo_be(b, at, 1)),
                            static_cast<uint8_t>(ifo_be(b, at + 1, 1)),
                            static_cast<uint8_t>(ifo_be(b, at + 2, 1)),
                            static_cast<uint8_t>(ifo_be(b, at + 3, 1))};
  return ifo_time(bytes, at);
}

// A sub-table of `size` bytes at `position` from the PGC's first byte: not 0, after the PGC's
// own 236 bytes, inside the PGCIT.
bool sub_table_inside(const IfoTable& t, const IfoPgc& pgc, uint32_t position, uint64_t size) {
  // Sub-table positions are relative to the PGC, and pgc.position is relative to the PGCIT, so the
  // sum is an offset into the PGCIT. For example, a PGC at 16 with 3 cells at 236 needs 16 + 236 +
  // 72 = 324 <= last_byte + 1. The 64-bit sums keep large values from wrapping.
  return position >= kIfoPgcSize &&
         static_cast<uint64_t>(pgc.position) + position + size <=
             static_cast<uint64_t>(t.last_byte) + 1;
}

bool read_pgc(IfoLayout& run, const IfoTable& t, IfoPgc& pgc, const char* entry) {
  ifo_read_fields(run.bytes, pgc.at, kPgcHeader, pgc);
  // The program count is judged before the time and stream words are read, so a fault here leaves
  // those fields unset.
  if (pgc.programs > kMaxPrograms) return ifo_fault(run, pgc.at + kIfoPgcPrograms, entry, pgc.programs);
  pgc.time = time_at(run.bytes, pgc.at + kIfoPgcTime);
  // Eight 2-byte audio control words and 32 4-byte subpicture control words, kept raw.
  for (uint32_t i = 0; i < 8; ++i) {
    pgc.audio[i] = static_cast<uint16_t>(ifo_be(run.bytes, pgc.at + kIfoPgcAudio + 2 * i, 2));
  }
  for (uint32_t j = 0; j < 32; ++j) {
    pgc.subpicture[j] = ifo_be(run.bytes, pgc.at + kIfoPgcSubpicture + 4 * j, 4);
  }
  // A PGC with no cells has no sub-tables to check. Its positions are not judged, and neither the
  // program map nor the cells are read, even when programs is nonzero.
  if (pgc.cells == 0) return true;
  const struct {
    uint32_t field;
    uint32_t position;
    uint64_t size;
  } subs[] = {
      {kIfoPgcMapPosition, pgc.map_position, pgc.programs},
      {kIfoPgcPlaybackPosition, pgc.playback_position, 24 * static_cast<uint64_t>(pgc.cells)},
      {kIfoPgcCellPosition, pgc.cell_position, 4 * static_cast<uint64_t>(pgc.cells)},
  };
  // Checked in the order map, playback, cell position. The first position out of range faults at
  // its header field with the position as the amount.
  for (const auto& s : subs) {
    if (!sub_table_inside(t, pgc, s.position, s.size)) {
      return ifo_fault(run, pgc.at + s.field, entry, s.position);
    }
  }
  pgc.program_map.resize(pgc.programs);
  for (uint32_t p = 0; p < pgc.programs; ++p) {
    pgc.program_map[p] = static_cast<uint8_t>(ifo_be(run.bytes, pgc.at + pgc.map_position + p, 1));
  }
  pgc.cell.resize(pgc.cells);
  for (uint32_t c = 0; c < pgc.cells; ++c) {
    IfoCell& cell = pgc.cell[c];
    // Cell c's playback entry is 24 * c bytes in, and its position entry is 4 * c bytes in. The
    // position entry keeps the VOB id at +0 and the cell id at +3; byte +2 is not read.
    cell.at = pgc.at + pgc.playback_position + 24 * c;
    ifo_read_fields(run.bytes, cell.at, kCellPlayback, cell);
    cell.time = time_at(run.bytes, cell.at + kIfoCellTime);
    cell.position_at = pgc.at + pgc.cell_position + 4 * c;
    cell.vob_id = ifo_be(run.bytes, cell.position_at, 2);
    cell.cell_id = ifo_be(run.bytes, cell.position_at + 3, 1);
  }
  return true;
}

}  // namespace

bool ifo_read_pgcit(IfoLayout& run, IfoPgcit& pgcit, const char* name, bool unit) {
  IfoTable& t = pgcit.table;
  // A language unit's PGCIT may be empty, but the standalone VTS_PGCIT needs at least one PGC.
  if (t.count < (unit ? 0u : 1u) || t.count > kMaxPgcs) return ifo_fault(run, t.at, name, t.count);
  // The header is 8 bytes plus one 8-byte search pointer per PGC. With 3 PGCs it is 32 bytes, so
  // last_byte must be at least 31.
  const uint32_t header = 8 + 8 * t.count;
  if (t.last_byte < header - 1) return ifo_fault(run, t.at + 4, name, t.last_byte);
  pgcit.pgcs.resize(t.count);
  char entry[48];
  for (uint32_t i = 0; i < t.count; ++i) {
    IfoPgc& pgc = pgcit.pgcs[i];
    pgc.search_at = t.at + 8 + 8 * i;
    pgc.entry_id = ifo_be(run.bytes, pgc.search_at, 1);
    pgc.position = ifo_be(run.bytes, pgc.search_at + 4, 4);
    ifo_entry(entry, "%s %u", name, i + 1);
    // A PGC must start after the search pointers and fit its whole fixed-size header before the
    // PGCIT's end. Fault entries use a 1-based index.
    if (pgc.position < header ||
        static_cast<uint64_t>(pgc.position) + kIfoPgcSize > static_cast<uint64_t>(t.last_byte) + 1) {
      return ifo_fault(run, pgc.search_at + 4, entry, pgc.position);
    }
    pgc.at = t.at + pgc.position;
    // Stops at the first bad PGC; the PGCs before it stay filled until the caller discards them.
    if (!read_pgc(run, t, pgc, entry)) return false;
  }
  return true;
}

bool ifo_read_pgci_ut(IfoLayout& run, IfoPgciUt& ut) {
  IfoTable& t = ut.table;
  const char* name = ifo_table_name(t.id);
  // Unlike a VTS_PGCIT, the PGCI_UT checks its own last byte against the file here.
  if (!ifo_last_byte_in_file(run, t)) return false;
  // From 1 to 99 language units. Each has an 8-byte search entry holding a 2-byte language at +0,
  // a menu byte at +3 and the position at +4.
  if (t.count < 1 || t.count > 99) return ifo_fault(run, t.at, name, t.count);
  const uint32_t header = 8 + 8 * t.count;
  if (t.last_byte < header - 1) return ifo_fault(run, t.at + 4, name, t.last_byte);
  ut.units.resize(t.count);
  char entry[48];
  for (uint32_t u = 0; u < t.count; ++u) {
    IfoLanguageUnit& lu = ut.units[u];
    lu.at = t.at + 8 + 8 * u;
    lu.language = ifo_be(run.bytes, lu.at, 2);
    lu.menus = ifo_be(run.bytes, lu.at + 3, 1);
    lu.position = ifo_be(run.bytes, lu.at + 4, 4);
    ifo_entry(entry, "%s %u", name, u + 1);
    // The unit's PGCIT header (8 bytes), then its last byte, inside the PGCI_UT.
    if (lu.position < header ||
        static_cast<uint64_t>(lu.position) + 8 > static_cast<uint64_t>(t.last_byte) + 1) {
      return ifo_fault(run, lu.at + 4, entry, lu.position);
    }
    IfoTable& lt = lu.pgcit.table;
    // No MAT pointer leads to the unit's PGCIT, so its pointer is 0, its pointer_at is the unit's
    // position field, and it takes the parent's id.
    lt.id = t.id;
    lt.pointer = 0;
    lt.pointer_at = lu.at + 4;
    lt.present = true;
    lt.at = t.at + lu.position;
    lt.count = ifo_be(run.bytes, lt.at, 2);
    lt.last_byte = ifo_be(run.bytes, lt.at + 4, 4);
    // The unit's last byte must not pass the PGCI_UT's. With a last_byte of 0x7FF and position
    // 0x400, a unit last byte of 0x3FF fits and 0x400 faults.
    if (static_cast<uint64_t>(lu.position) + lt.last_byte > t.last_byte) {
      return ifo_fault(run, lt.at + 4, entry, lt.last_byte);
    }
    if (!ifo_read_pgcit(run, lu.pgcit, entry, true)) return false;
    // Marked read only after its PGCIT decodes, so a unit whose PGCIT faults stays unread.
    lt.read = true;
  }
  return true;
}
