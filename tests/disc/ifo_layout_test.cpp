// ifo-layout: one corrupting edit of a good IFO per case and the rows it gives (offset, entry,
// amount), in offset order, at most one per table; a table that breaks it is not read.
#include <gtest/gtest.h>

#include <functional>

#include "disc/ifo_build.h"

namespace {

using namespace ifo_test;

// Chooses the good IFO that a case edits. The Menus kinds are built with a menu language unit.
enum Which { kVmg, kVts, kVtsMenus, kVmgMenus };

struct Expect {
  // An offset of -1 expects a row with no offset, such as the one for the file size.
  int64_t offset;  // -1: none
  // The entry names the table, followed by a 1-based index when the fault is in one of its
  // pointers or entries, for example "VTS_PTT_SRPT 2".
  const char* entry;
  // -1 is compared like any other value; the "size not whole sectors" case expects it on the MAT
  // row.
  int64_t amount;
};

struct Case {
  const char* name;
  Which which;
  // The edit changes a fresh copy of the good bytes in place.
  std::function<void(Bytes&)> edit;
  // These are the expected rows in order. An empty list means that the edit stays within the
  // layout.
  std::vector<Expect> rows;
  // This is an optional check on the decoded IFO, which is run only when set.
  std::function<bool(const Ifo&)> holds = nullptr;  // also true of the decoded IFO
};

// Positions in the example's IFOs (ifo_build.h): VTSI tables in sectors 1-5 (menus: 6-8),
// VMGI's TT_SRPT in sector 1 and VTS_ATRT in sector 2.
constexpr uint32_t kPtt = 2048, kPgcit = 4096, kTmapt = 6144, kCadt = 8192, kAdmap = 10240;
// PGC 1 takes 0xEC + 3 + 3 * 24 + 3 * 4 = 323 bytes, so PGC 2 starts at 24 + 323 = 347.
constexpr uint32_t kPgc1 = kPgcit + 24, kPgc2 = kPgcit + 347;
constexpr uint32_t kTt = 2048, kAtrt = 4096;
// The PGCI_UT's 8-byte header and one 8-byte unit pointer put the unit's PGCIT at 16; that PGCIT's
// own 8-byte header and one 8-byte pointer put its PGC at 16 further on.
constexpr uint32_t kUt = 12288, kUnitPgcit = kUt + 16, kUnitPgc = kUnitPgcit + 16;

// Each case's amount is the value that the edit wrote or what follows from it. Examples: the IFO
// last sector 7 against the right 5 gives 2. The chapter list pointer 26 leaves title 1's list 26
// - 16 = 10 bytes. Map 2's count of 3 pushes it past the TMAPT, and the row lands on its pointer
// at 12, with position 16 + 4 + 6 * 4 = 44.
const Case kCases[] = {
    {"size not whole sectors", kVts, [](Bytes& b) { b.resize(b.size() + 100); },
     {{-1, "", 6 * 2048 + 100}, {0x1C, "VTSI_MAT", -1}}},
    {"IFO last sector", kVts, [](Bytes& b) { put32(b, 0x1C, 7); }, {{0x1C, "VTSI_MAT", 2}}},
    {"title sets 0", kVmg, [](Bytes& b) { put16(b, 0x3E, 0); }, {{0x3E, "VMGI_MAT", 0}}},
    {"title sets 100", kVmg, [](Bytes& b) { put16(b, 0x3E, 100); }, {{0x3E, "VMGI_MAT", 100}}},
    {"menu audio streams 2", kVts, [](Bytes& b) { put16(b, 0x102, 2); }, {{0x102, "VTSI_MAT", 2}}},
    {"menu subpicture streams 2", kVmg, [](Bytes& b) { put16(b, 0x154, 2); },
     {{0x154, "VMGI_MAT", 2}}},
    {"title audio streams 9", kVts, [](Bytes& b) { put16(b, 0x202, 9); }, {{0x202, "VTSI_MAT", 9}}},
    {"title subpicture streams 33", kVts, [](Bytes& b) { put16(b, 0x254, 33); },
     {{0x254, "VTSI_MAT", 33}}},
    {"required pointer 0", kVts, [](Bytes& b) { put32(b, 0xCC, 0); }, {{0xCC, "VTSI_MAT", 0}},
     [](const Ifo& i) { return !i.pgcit.table.read && i.pgcit.pgcs.empty(); }},
    {"TT_SRPT pointer 0", kVmg, [](Bytes& b) { put32(b, 0xC4, 0); }, {{0xC4, "VMGI_MAT", 0}}},
    {"menu tables needed with a menu VOBS", kVts, [](Bytes& b) { put32(b, 0xC0, 9); },
     {{0xD0, "VTSI_MAT", 0}, {0xD8, "VTSI_MAT", 0}, {0xDC, "VTSI_MAT", 0}}},
    {"VMGM_C_ADT needed with a VMGM_VOBS", kVmgMenus, [](Bytes& b) { put32(b, 0xD8, 0); },
     {{0xD8, "VMGI_MAT", 0}}},
    {"optional pointer 0", kVts, [](Bytes& b) { put32(b, 0xD4, 0); }, {},
     [](const Ifo& i) { return !i.tmapt.table.present && !i.tmapt.table.read; }},
    {"pointer over the last sector", kVts, [](Bytes& b) { put32(b, 0xD4, 6); },
     {{0xD4, "VTSI_MAT", 6}}, [](const Ifo& i) { return !i.tmapt.table.read; }},
    {"PTL_MAIT pointer over the last sector", kVmg, [](Bytes& b) { put32(b, 0xCC, 3); },
     {{0xCC, "VMGI_MAT", 3}}},
    {"TXTDT_MG pointer inside", kVmg, [](Bytes& b) { put32(b, 0xD4, 2); }, {}},
    {"header cut by the file's end", kVts, [](Bytes& b) { b.resize(kAdmap + 2); },
     {{-1, "", kAdmap + 2}, {0xE4, "VTSI_MAT", 5}}},
    {"TT_SRPT last byte outside the file", kVmg, [](Bytes& b) { put32(b, kTt + 4, 5000); },
     {{kTt + 4, "TT_SRPT", 5000}}, [](const Ifo& i) { return i.tt_srpt.titles.empty(); }},
    {"TT_SRPT titles 0", kVmg, [](Bytes& b) { put16(b, kTt, 0); }, {{kTt, "TT_SRPT", 0}}},
    {"TT_SRPT titles 100, first fault only", kVmg, [](Bytes& b) { put16(b, kTt, 100); },
     {{kTt, "TT_SRPT", 100}}},
    {"TT_SRPT last byte not exact", kVmg, [](Bytes& b) { put32(b, kTt + 4, 43); },
     {{kTt + 4, "TT_SRPT", 43}}},
    {"VTS_ATRT title sets 0", kVmg, [](Bytes& b) { put16(b, kAtrt, 0); }, {{kAtrt, "VTS_ATRT", 0}}},
    {"VTS_ATRT last byte under its pointers", kVmg, [](Bytes& b) { put32(b, kAtrt + 4, 10); },
     {{kAtrt + 4, "VTS_ATRT", 10}}},
    {"VTS_ATRT last byte past its entries", kVmg, [](Bytes& b) { put32(b, kAtrt + 4, 2047); }, {}},
    {"VTS_ATRT entry in the pointers", kVmg, [](Bytes& b) { put32(b, kAtrt + 8, 8); },
     {{kAtrt + 8, "VTS_ATRT 1", 8}}},
    {"VTS_ATRT entry past the table", kVmg, [](Bytes& b) { put32(b, kAtrt + 8, 300); },
     {{kAtrt + 8, "VTS_ATRT 1", 300}}},
    {"VTS_PTT_SRPT titles 0", kVts, [](Bytes& b) { put16(b, kPtt, 0); },
     {{kPtt, "VTS_PTT_SRPT", 0}}},
    {"chapter list in the pointers", kVts, [](Bytes& b) { put32(b, kPtt + 8, 12); },
     {{kPtt + 8, "VTS_PTT_SRPT 1", 12}}},
    {"chapter lists descending", kVts,
     [](Bytes& b) {
       // Title 1's list moves to 20 and title 2's to 16, below it. Only the second pointer is
       // expected to get a row, because the lists descend there.
       put32(b, kPtt + 8, 20);
       put32(b, kPtt + 12, 16);
     },
     {{kPtt + 12, "VTS_PTT_SRPT 2", 16}}},
    {"chapter list past the last byte", kVts, [](Bytes& b) { put32(b, kPtt + 12, 40); },
     {{kPtt + 12, "VTS_PTT_SRPT 2", 40}}},
    {"chapter list of 10 bytes", kVts, [](Bytes& b) { put32(b, kPtt + 12, 26); },
     {{kPtt + 8, "VTS_PTT_SRPT 1", 10}}},
    {"chapter list empty", kVts, [](Bytes& b) { put32(b, kPtt + 8, 28); },
     {{kPtt + 8, "VTS_PTT_SRPT 1", 0}}},
    {"VTS_PTT_SRPT last byte not exact", kVts, [](Bytes& b) { put32(b, kPtt + 4, 33); },
     {{kPtt + 12, "VTS_PTT_SRPT 2", 6}}},
    {"VTS_PGCIT PGCs 0", kVts, [](Bytes& b) { put16(b, kPgcit, 0); }, {{kPgcit, "VTS_PGCIT", 0}}},
    {"VTS_PGCIT last byte under its pointers", kVts, [](Bytes& b) { put32(b, kPgcit + 4, 20); },
     {{kPgcit + 4, "VTS_PGCIT", 20}}},
    {"VTS_PGCIT last byte outside the file", kVts, [](Bytes& b) { put32(b, kPgcit + 4, 9000); },
     {{kPgcit + 4, "VTS_PGCIT", 9000}}},
    {"VTS_PGCIT last byte past its PGCs", kVts, [](Bytes& b) { put32(b, kPgcit + 4, 2047); }, {}},
    {"PGC in the pointers", kVts, [](Bytes& b) { put32(b, kPgcit + 20, 16); },
     {{kPgcit + 20, "VTS_PGCIT 2", 16}}},
    {"PGC past the table", kVts, [](Bytes& b) { put32(b, kPgcit + 20, 500); },
     {{kPgcit + 20, "VTS_PGCIT 2", 500}}, [](const Ifo& i) { return i.pgcit.pgcs.empty(); }},
    {"programs 100", kVts, [](Bytes& b) { put8(b, kPgc1 + 2, 100); },
     {{kPgc1 + 2, "VTS_PGCIT 1", 100}}},
    {"cell playback table at 0", kVts, [](Bytes& b) { put16(b, kPgc1 + 0xE8, 0); },
     {{kPgc1 + 0xE8, "VTS_PGCIT 1", 0}}},
    {"program map inside the PGC", kVts, [](Bytes& b) { put16(b, kPgc1 + 0xE6, 0x20); },
     {{kPgc1 + 0xE6, "VTS_PGCIT 1", 0x20}}},
    {"cell position table past the table", kVts, [](Bytes& b) { put16(b, kPgc2 + 0xEA, 0x200); },
     {{kPgc2 + 0xEA, "VTS_PGCIT 2", 0x200}}},
    {"PGC without cells: its tables not judged", kVts,
     [](Bytes& b) {
       // A PGC with no cells and a cell playback offset of 0 is expected to give no row, and the
       // PGC is still decoded with an empty cell list.
       put8(b, kPgc2 + 3, 0);
       put16(b, kPgc2 + 0xE8, 0);
     },
     {}, [](const Ifo& i) { return i.pgcit.pgcs.size() == 2 && i.pgcit.pgcs[1].cell.empty(); }},
    {"VTS_TMAPT last byte under its pointers", kVts, [](Bytes& b) { put32(b, kTmapt + 4, 10); },
     {{kTmapt + 4, "VTS_TMAPT", 10}}},
    {"time map in the pointers", kVts, [](Bytes& b) { put32(b, kTmapt + 8, 4); },
     {{kTmapt + 8, "VTS_TMAPT 1", 4}}},
    {"time map of 2049 entries", kVts, [](Bytes& b) { put16(b, kTmapt + 18, 2049); },
     {{kTmapt + 18, "VTS_TMAPT 1", 2049}}},
    {"time map past the table", kVts, [](Bytes& b) { put16(b, kTmapt + 46, 3); },
     {{kTmapt + 12, "VTS_TMAPT 2", 44}}},
    {"VTS_C_ADT last byte not 8 + 12k - 1", kVts, [](Bytes& b) { put32(b, kCadt + 4, 56); },
     {{kCadt + 4, "VTS_C_ADT", 56}}},
    {"VTS_VOBU_ADMAP last byte not 4 + 4k - 1", kVts, [](Bytes& b) { put32(b, kAdmap, 57); },
     {{kAdmap, "VTS_VOBU_ADMAP", 57}}},
    {"VTS_VOBU_ADMAP last byte outside the file", kVts, [](Bytes& b) { put32(b, kAdmap, 4000); },
     {{kAdmap, "VTS_VOBU_ADMAP", 4000}}},
    {"two tables, rows in offset order", kVts,
     [](Bytes& b) {
       // The three faults are written out of offset order, but the rows must come sorted by
       // offset: 0x1C with 6 - 5 = 1, then the PTT titles, then the C_ADT last byte.
       put32(b, kCadt + 4, 56);
       put16(b, kPtt, 0);
       put32(b, 0x1C, 6);
     },
     {{0x1C, "VTSI_MAT", 1}, {kPtt, "VTS_PTT_SRPT", 0}, {kCadt + 4, "VTS_C_ADT", 56}}},
    {"VTSM_PGCI_UT units 0", kVtsMenus, [](Bytes& b) { put16(b, kUt, 0); },
     {{kUt, "VTSM_PGCI_UT", 0}}},
    {"VTSM_PGCI_UT last byte under its pointers", kVtsMenus,
     [](Bytes& b) { put32(b, kUt + 4, 10); }, {{kUt + 4, "VTSM_PGCI_UT", 10}}},
    {"language unit in the pointers", kVtsMenus, [](Bytes& b) { put32(b, kUt + 12, 8); },
     {{kUt + 12, "VTSM_PGCI_UT 1", 8}}},
    {"language unit's PGCIT past the PGCI_UT", kVtsMenus,
     [](Bytes& b) { put32(b, kUnitPgcit + 4, 281); }, {{kUnitPgcit + 4, "VTSM_PGCI_UT 1", 281}},
     [](const Ifo& i) { return !i.menu_pgci_ut.table.read && i.menu_pgci_ut.units.empty(); }},
    {"language unit without PGCs", kVtsMenus, [](Bytes& b) { put16(b, kUnitPgcit, 0); }, {},
     [](const Ifo& i) { return i.menu_pgci_ut.units.size() == 1 &&
                               i.menu_pgci_ut.units[0].pgcit.pgcs.empty(); }},
    {"language unit's PGC past its PGCIT", kVtsMenus,
     [](Bytes& b) { put32(b, kUnitPgcit + 12, 100); }, {{kUnitPgcit + 12, "VTSM_PGCI_UT 1 1", 100}}},
    {"language unit's PGC: cell playback at 0", kVtsMenus,
     [](Bytes& b) { put16(b, kUnitPgc + 0xE8, 0); }, {{kUnitPgc + 0xE8, "VTSM_PGCI_UT 1 1", 0}}},
    {"VMGM_PGCI_UT units 100", kVmgMenus, [](Bytes& b) { put16(b, 3 * 2048, 100); },
     {{3 * 2048, "VMGM_PGCI_UT", 100}}},
};

// Builds the unedited bytes for a case. The VMGI kinds build their own VTSI so that the VTS_ATRT
// copy matches.
Bytes good(Which which) {
  switch (which) {
    case kVmg: return example_vmgi(example_vtsi());
    case kVmgMenus: return example_vmgi(example_vtsi(), true);
    case kVts: return example_vtsi();
    case kVtsMenus: return example_vtsi(true);
  }
  // This is reached only for a value outside the four cases.
  return {};
}

TEST(IfoLayout, EveryCase) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case starts from freshly built bytes, so no edit leaks into the next case.
    Bytes b = good(c.which);
    c.edit(b);
    // The VMGI decodes as set 0 (VIDEO_TS.IFO), and every VTSI decodes as set 1.
    const int vts = c.which == kVmg || c.which == kVmgMenus ? 0 : 1;
    std::vector<Row> rows;
    const Ifo ifo = decode(b, vts, &rows);
    // ASSERT ends the case when the counts differ, before the rows are indexed in pairs.
    ASSERT_EQ(rows.size(), c.rows.size()) << describe(rows);
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].rule, "ifo-layout");
      EXPECT_EQ(rows[i].vts, vts);
      EXPECT_EQ(rows[i].domain, IfoDomain::none);
      // The file name follows the set number that was passed to decode.
      EXPECT_EQ(rows[i].file, vts == 0 ? "VIDEO_TS.IFO" : "VTS_01_0.IFO");
      EXPECT_EQ(rows[i].has_offset, c.rows[i].offset >= 0) << describe(rows);
      if (c.rows[i].offset >= 0) {
        EXPECT_EQ(rows[i].offset, static_cast<uint64_t>(c.rows[i].offset)) << describe(rows);
      }
      EXPECT_EQ(rows[i].entry, c.rows[i].entry) << describe(rows);
      EXPECT_EQ(rows[i].amount, c.rows[i].amount) << describe(rows);
    }
    // Cases without holds only check their rows.
    if (c.holds) {
      EXPECT_TRUE(c.holds(ifo));
    }
  }
}

// A table that breaks the layout is not read; the others still are.
TEST(IfoLayout, OnlyTheBrokenTableIsNotRead) {
  Bytes b = example_vtsi();
  // A C_ADT last byte of 56 is not of the form 8 + 12k - 1, so only that table is not read.
  put32(b, kCadt + 4, 56);
  const Ifo ifo = decode(b, 1);
  EXPECT_FALSE(ifo.title_c_adt.table.read);
  EXPECT_TRUE(ifo.title_c_adt.entries.empty());
  // The pointer is still nonzero, so the table counts as present even though it was not read.
  EXPECT_TRUE(ifo.title_c_adt.table.present);
  EXPECT_TRUE(ifo.pgcit.table.read);
  EXPECT_TRUE(ifo.ptt_srpt.table.read);
  EXPECT_TRUE(ifo.tmapt.table.read);
  EXPECT_TRUE(ifo.title_admap.table.read);
}

// A MAT fault leaves the copy decoded.
TEST(IfoLayout, MatFaultStillDecodes) {
  Bytes b = example_vtsi();
  // A VTSI last sector of 9 gives one MAT row, but the tables that the MAT points to are still
  // decoded.
  put32(b, 0x1C, 9);
  std::vector<Row> rows;
  const Ifo ifo = decode(b, 1, &rows);
  EXPECT_EQ(rows.size(), 1u);
  EXPECT_TRUE(ifo.pgcit.table.read);
  EXPECT_EQ(ifo.pgcit.pgcs.size(), 2u);
}

}  // namespace
