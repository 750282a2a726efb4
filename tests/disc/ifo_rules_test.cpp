// The rules that need only the IFOs, each on a few damaged copies of the worked example, and
// ifo-id with the choice of the copy decoded.
#include <gtest/gtest.h>

#include "disc/ifo_build.h"

namespace {

using namespace ifo_test;

// Positions in the example's IFOs (ifo_build.h).
constexpr uint32_t kTitle1 = 2048 + 8, kTitle2 = 2048 + 20;
// VTS_ATRT sector 2 plus its 8-byte header and one 4-byte pointer.
constexpr uint32_t kAtrtEntry = 4096 + 12;
// PTT sector 1. Title 1's list is at 16 with three 4-byte chapters, so title 2's list is at 28.
constexpr uint32_t kList1 = 2048 + 16, kList2 = 2048 + 28;
constexpr uint32_t kPgc1 = 4096 + 24, kPgc2 = 4096 + 347;
// PGC 1's first cell playback entry comes after the 0xEC fixed part and the 3-byte program map.
constexpr uint32_t kCell1 = kPgc1 + 0xEC + 3;
// TMAPT sector 3 plus its 8-byte header and two 4-byte map pointers.
constexpr uint32_t kMap1 = 6144 + 16;
constexpr uint32_t kUnitPgc = 12288 + 32;  // the VTSM's language unit's PGC
// The VMG's menu PGCI_UT is in sector 3, laid out like the VTS's, so the unit's PGC is at 32.
constexpr uint32_t kVmgUnitPgc = 6144 + 32;

std::string rows_text(const std::vector<Row>& rows) { return describe(rows); }

// An offset of -1 expects a row without an offset; otherwise every field must match.
void expect_row(const Row& r, const char* rule, int vts, IfoDomain domain, const char* file,
                int64_t offset, const char* entry, int64_t amount) {
  EXPECT_EQ(r.rule, rule);
  EXPECT_EQ(r.vts, vts);
  EXPECT_EQ(r.domain, domain);
  EXPECT_EQ(r.file, file);
  EXPECT_EQ(r.has_offset, offset >= 0);
  if (offset >= 0) {
    EXPECT_EQ(r.offset, static_cast<uint64_t>(offset));
  }
  EXPECT_EQ(r.entry, entry);
  EXPECT_EQ(r.amount, amount);
}

struct Disc {
  Bytes vmgi;
  Bytes vtsi;
  // The VMGI is built from one fresh VTSI and vtsi from another; both build the same bytes, so
  // edits to either copy start from a matching pair.
  Disc() : vmgi(example_vmgi(example_vtsi())), vtsi(example_vtsi()) {}
};

std::vector<Row> titles(const Disc& d, bool with_set = true) {
  const Ifo vmg = decode(d.vmgi, 0);
  const Ifo vts = decode(d.vtsi, 1);
  // When with_set is false the set's VTSI is passed as nullptr, which leaves the checks that need
  // the VTS_PTT_SRPT unjudged.
  const Ifo* sets[] = {with_set ? &vts : nullptr};
  Rows rows;
  ifo_judge_title(vmg, 1, sets, rows.sink());
  return rows.rows;
}

TEST(IfoTitle, SetOutOfRange) {
  Disc d;
  // Byte 6 of a title entry is its set number. Here it is set to 2 on a disc with 1 set.
  put8(d.vmgi, kTitle1 + 6, 2);
  const std::vector<Row> rows = titles(d);
  ASSERT_EQ(rows.size(), 2u) << rows_text(rows);
  expect_row(rows[0], "ifo-title", 0, IfoDomain::none, "VIDEO_TS.IFO", kTitle1 + 6, "TT_SRPT 1", 2);
  // (f): title 1 of set 1 is now named by no entry: a row of set 1.
  expect_row(rows[1], "ifo-title", 1, IfoDomain::none, "VTS_01_0.IFO", -1, "VTS_PTT_SRPT 1", 1);
  put8(d.vmgi, kTitle1 + 6, 0);
  // A set number of 0 is reported with amount 0.
  EXPECT_EQ(titles(d)[0].amount, 0);
}

TEST(IfoTitle, Angles) {
  Disc d;
  // Byte 1 of title 2's entry is its angle count, here set to 10.
  put8(d.vmgi, kTitle2 + 1, 10);
  const std::vector<Row> rows = titles(d);
  ASSERT_EQ(rows.size(), 1u) << rows_text(rows);
  expect_row(rows[0], "ifo-title", 0, IfoDomain::none, "VIDEO_TS.IFO", kTitle2 + 1, "TT_SRPT 2", 10);
}

TEST(IfoTitle, TitleNumberAndChapters) {
  Disc d;
  put8(d.vmgi, kTitle2 + 7, 3);   // (c): the set has 2 titles
  // Rows come from VIDEO_TS.IFO in offset order, then from the set's file. Chapters 4 against the
  // 3 in the PTT gives 4 - 3 = 1.
  put16(d.vmgi, kTitle1 + 2, 4);  // (d): title 1 has 3 chapters
  const std::vector<Row> rows = titles(d);
  ASSERT_EQ(rows.size(), 3u) << rows_text(rows);
  expect_row(rows[0], "ifo-title", 0, IfoDomain::none, "VIDEO_TS.IFO", kTitle1 + 2, "TT_SRPT 1", 1);
  expect_row(rows[1], "ifo-title", 0, IfoDomain::none, "VIDEO_TS.IFO", kTitle2 + 7, "TT_SRPT 2", 3);
  expect_row(rows[2], "ifo-title", 1, IfoDomain::none, "VTS_01_0.IFO", -1, "VTS_PTT_SRPT 2", 2);
  // Without the set's VTSI, (c), (d) and (f) are not judged.
  EXPECT_TRUE(titles(d, false).empty());
}

TEST(IfoTitle, NamedTwice) {
  Disc d;
  // Title 2 now also names set title 1. Its chapter count 1 against that title's 3 gives -2, the
  // duplicate set title number gives 1, and set title 2 is left unnamed.
  put8(d.vmgi, kTitle2 + 7, 1);
  const std::vector<Row> rows = titles(d);
  ASSERT_EQ(rows.size(), 3u) << rows_text(rows);
  expect_row(rows[0], "ifo-title", 0, IfoDomain::none, "VIDEO_TS.IFO", kTitle2 + 2, "TT_SRPT 2", -2);
  expect_row(rows[1], "ifo-title", 0, IfoDomain::none, "VIDEO_TS.IFO", kTitle2 + 6, "TT_SRPT 2", 1);
  expect_row(rows[2], "ifo-title", 1, IfoDomain::none, "VTS_01_0.IFO", -1, "VTS_PTT_SRPT 2", 2);
}

std::vector<Row> ptt(const Bytes& vtsi) {
  Rows rows;
  ifo_judge_ptt(decode(vtsi, 1), rows.sink());
  return rows.rows;
}

TEST(IfoPtt, PgcAndProgram) {
  Bytes b = example_vtsi();
  // Each chapter is 4 bytes, a PGC number then a program number, so +4 is chapter 2's PGC and +8
  // is chapter 3's.
  put16(b, kList1 + 4, 0);      // 1.2: PGC 0
  put16(b, kList1 + 8, 3);      // 1.3: PGC 3 of 2
  put16(b, kList2 + 2, 2);      // 2.1: program 2 of PGC 2's 1
  const std::vector<Row> rows = ptt(b);
  ASSERT_EQ(rows.size(), 3u) << rows_text(rows);
  expect_row(rows[0], "ifo-ptt", 1, IfoDomain::title, "VTS_01_0.IFO", kList1 + 4, "VTS_PTT_SRPT 1.2", 0);
  expect_row(rows[1], "ifo-ptt", 1, IfoDomain::title, "VTS_01_0.IFO", kList1 + 8, "VTS_PTT_SRPT 1.3", 3);
  expect_row(rows[2], "ifo-ptt", 1, IfoDomain::title, "VTS_01_0.IFO", kList2 + 2, "VTS_PTT_SRPT 2.1", 2);
  put16(b, kList2 + 2, 0);
  // Program 0 is also out of range and is reported as 0.
  EXPECT_EQ(ptt(b)[2].amount, 0);
  // Without a VTS_PGCIT that is read, nothing is judged.
  put32(b, 0xCC, 0);
  EXPECT_TRUE(ptt(b).empty());
}

TEST(IfoAtrt, CountAndCopies) {
  Bytes vtsi = example_vtsi();
  Bytes vmgi = example_vmgi(vtsi);
  // This changes the VTSI's category after the VMGI has copied it, so the two differ.
  put8(vtsi, 0x25, 1);  // the category
  const Ifo vmg = decode(vmgi, 0);
  Ifo vts = decode(vtsi, 1);
  // Two sets are claimed while the VTS_ATRT has one entry, which gives amount 1 - 2 = -1 on the
  // table's header; the missing second VTSI is passed as nullptr.
  const Ifo* sets[] = {&vts, nullptr};
  Rows rows;
  ifo_judge_atrt(vmg, 2, sets, rows.sink());
  ASSERT_EQ(rows.rows.size(), 2u) << rows_text(rows.rows);
  expect_row(rows.rows[0], "ifo-atrt", 0, IfoDomain::none, "VIDEO_TS.IFO", 4096, "VTS_ATRT", -1);
  // The row sits on the low byte of the entry's 4-byte category, and its amount is the VTSI offset
  // 0x25.
  expect_row(rows.rows[1], "ifo-atrt", 0, IfoDomain::none, "VIDEO_TS.IFO", kAtrtEntry + 4 + 3,
             "VTS_ATRT 1", 0x25);

  put8(vtsi, 0x25, 0);
  put8(vtsi, 0x204, 0xC0);  // the title audio's coding: DTS
  // 0x204 and 0x300 are both changed, and only the row for 0x204 is expected.
  put8(vtsi, 0x300, 7);
  vts = decode(vtsi, 1);
  Rows copy;
  ifo_judge_atrt(vmg, 1, sets, copy.sink());
  ASSERT_EQ(copy.rows.size(), 1u) << rows_text(copy.rows);
  // The copy starts 8 bytes into the entry and mirrors the VTSI from 0x100 onward, so copy byte
  // 0x104 is VTSI 0x204.
  expect_row(copy.rows[0], "ifo-atrt", 0, IfoDomain::none, "VIDEO_TS.IFO", kAtrtEntry + 8 + 0x104,
             "VTS_ATRT 1", 0x204);
}

std::vector<Row> program_map(const Bytes& b, int vts) {
  Rows rows;
  ifo_judge_program_map(decode(b, vts), rows.sink());
  return rows.rows;
}

TEST(IfoProgramMap, Counts) {
  Bytes b = example_vtsi();
  // Byte 2 of a PGC is its program count. Both 0 and 4 (with a 3-byte map) give a row with that
  // count.
  put8(b, kPgc1 + 2, 0);
  std::vector<Row> rows = program_map(b, 1);
  ASSERT_EQ(rows.size(), 1u) << rows_text(rows);
  expect_row(rows[0], "ifo-program-map", 1, IfoDomain::title, "VTS_01_0.IFO", kPgc1 + 2, "VTS_PGCIT 1", 0);
  put8(b, kPgc1 + 2, 4);
  rows = program_map(b, 1);
  ASSERT_EQ(rows.size(), 1u) << rows_text(rows);
  EXPECT_EQ(rows[0].amount, 4);
}

TEST(IfoProgramMap, FirstCells) {
  Bytes b = example_vtsi();
  // A map of [2, 2, 3] breaks two things: program 1 does not start at cell 1, and program 2 does
  // not rise above program 1.
  put8(b, kPgc1 + 0xEC, 2);  // [2, 2, 3]
  std::vector<Row> rows = program_map(b, 1);
  ASSERT_EQ(rows.size(), 2u) << rows_text(rows);
  expect_row(rows[0], "ifo-program-map", 1, IfoDomain::title, "VTS_01_0.IFO", kPgc1 + 0xEC,
             "VTS_PGCIT 1 program 1", 2);
  expect_row(rows[1], "ifo-program-map", 1, IfoDomain::title, "VTS_01_0.IFO", kPgc1 + 0xED,
             "VTS_PGCIT 1 program 2", 2);
  b = example_vtsi();
  // A first cell of 4 lies beyond the 3 cells.
  put8(b, kPgc1 + 0xEE, 4);  // [1, 2, 4] with 3 cells
  rows = program_map(b, 1);
  ASSERT_EQ(rows.size(), 1u) << rows_text(rows);
  EXPECT_EQ(rows[0].entry, "VTS_PGCIT 1 program 3");
  EXPECT_EQ(rows[0].amount, 4);
}

TEST(IfoProgramMap, Menus) {
  Bytes b = example_vtsi(true);
  // The VTSM unit's PGC is entered under domain menu with the name "VTSM_PGCI_UT 1 1".
  put8(b, kUnitPgc + 0xEC, 2);
  std::vector<Row> rows = program_map(b, 1);
  ASSERT_EQ(rows.size(), 1u) << rows_text(rows);
  expect_row(rows[0], "ifo-program-map", 1, IfoDomain::menu, "VTS_01_0.IFO", kUnitPgc + 0xEC,
             "VTSM_PGCI_UT 1 1 program 1", 2);
  Bytes v = example_vmgi(example_vtsi(), true);
  // A first cell of 0 in the VMG's menu PGC is reported under set 0.
  put8(v, kVmgUnitPgc + 0xEC, 0);
  rows = program_map(v, 0);
  ASSERT_EQ(rows.size(), 1u) << rows_text(rows);
  expect_row(rows[0], "ifo-program-map", 0, IfoDomain::menu, "VIDEO_TS.IFO", kVmgUnitPgc + 0xEC,
             "VMGM_PGCI_UT 1 1 program 1", 0);
}

std::vector<Row> time_bcd(const Bytes& b, int vts) {
  Rows rows;
  ifo_judge_time_bcd(decode(b, vts), rows.sink());
  return rows.rows;
}

TEST(IfoTimeBcd, ValidAndRate) {
  Bytes b = example_vtsi();
  // 0x1A0 has frame byte 0xA0, whose top two bits give rate 2.
  put32(b, kCell1 + 4, 0x000001A0);       // cell 1: rate bits 2 (b)
  put32(b, kCell1 + 24 + 4, 0x00000265);  // cell 2: ff 25 at 25 (a)
  put32(b, kCell1 + 48 + 4, 0x00006000);  // cell 3: mm 60 (a)
  // Frame byte 0xC0 carries rate 3, which the comment names NTSC, on the example's standard.
  put32(b, kPgc1 + 4, 0x000006C0);        // the PGC: NTSC's rate (b)
  put32(b, kPgc2 + 4, 0x0A000640);        // PGC 2: a digit A (a)
  std::vector<Row> rows = time_bcd(b, 1);
  ASSERT_EQ(rows.size(), 5u) << rows_text(rows);
  // The rows come PGC by PGC, with the cells before the PGC's own time, so cell 1 of PGC 1 comes
  // before PGC 1.
  expect_row(rows[0], "ifo-time-bcd", 1, IfoDomain::title, "VTS_01_0.IFO", kCell1 + 4,
             "VTS_PGCIT 1 cell 1", 0x1A0);
  expect_row(rows[1], "ifo-time-bcd", 1, IfoDomain::title, "VTS_01_0.IFO", kCell1 + 28,
             "VTS_PGCIT 1 cell 2", 0x265);
  expect_row(rows[2], "ifo-time-bcd", 1, IfoDomain::title, "VTS_01_0.IFO", kCell1 + 52,
             "VTS_PGCIT 1 cell 3", 0x6000);
  expect_row(rows[3], "ifo-time-bcd", 1, IfoDomain::title, "VTS_01_0.IFO", kPgc1 + 4, "VTS_PGCIT 1",
             0x6C0);
  expect_row(rows[4], "ifo-time-bcd", 1, IfoDomain::title, "VTS_01_0.IFO", kPgc2 + 4, "VTS_PGCIT 2",
             0x0A000640);
}

TEST(IfoTimeBcd, PgcWithoutCellsAndOtherStandards) {
  Bytes b = example_vtsi();
  // With no cells in PGC 2, even its all-ones time gives no row.
  put8(b, kPgc2 + 3, 0);
  put32(b, kPgc2 + 4, 0xFFFFFFFF);
  EXPECT_TRUE(time_bcd(b, 1).empty()) << rows_text(time_bcd(b, 1));
  // A standard that is neither: a valid time passes whatever its rate, an invalid one does not.
  b = example_vtsi();
  put8(b, 0x200, 0x63);
  // Under the standard set by 0x63, cell 1's 0x1E0 (rate 3, frame 20) passes, while cell 2's 0x120
  // (rate bits 0) is invalid.
  put32(b, kCell1 + 4, 0x000001E0);
  put32(b, kCell1 + 28, 0x00000120);
  const std::vector<Row> rows = time_bcd(b, 1);
  ASSERT_EQ(rows.size(), 1u) << rows_text(rows);
  EXPECT_EQ(rows[0].entry, "VTS_PGCIT 1 cell 2");
  // NTSC: 29 frames at rate 3 is right; the PAL times are not.
  b = example_vtsi();
  put8(b, 0x200, 0x43);
  // 0x1E9 is rate 3 with frame 29. The other four times, PGC 1's two remaining cells, PGC 1 itself
  // and PGC 2 with its cell, keep the PAL rate and are reported.
  put32(b, kCell1 + 4, 0x000001E9);
  EXPECT_EQ(time_bcd(b, 1).size(), 5u) << rows_text(time_bcd(b, 1));
}

TEST(IfoTimeBcd, Menus) {
  Bytes v = example_vmgi(example_vtsi(), true);
  // The offset skips the 1-byte program map and the cell's first 4 bytes. 0x2C0 is frame byte
  // 0xC0, rate 3, in the menu's cell 1.
  put32(v, kVmgUnitPgc + 0xEC + 1 + 4, 0x000002C0);
  const std::vector<Row> rows = time_bcd(v, 0);
  ASSERT_EQ(rows.size(), 1u) << rows_text(rows);
  expect_row(rows[0], "ifo-time-bcd", 0, IfoDomain::menu, "VIDEO_TS.IFO", kVmgUnitPgc + 0xED + 4,
             "VMGM_PGCI_UT 1 1 cell 1", 0x2C0);
}

TEST(IfoTmap, CountAndZeroUnit) {
  Bytes b = example_vtsi();
  // A map count of 1 against two PGCs gives amount 1 - 2 = -1 on the table.
  put16(b, 6144, 1);
  Rows rows;
  const bool measured[] = {true, true};
  ifo_judge_tmap(decode(b, 1), measured, rows.sink());
  ASSERT_EQ(rows.rows.size(), 1u) << rows_text(rows.rows);
  expect_row(rows.rows[0], "ifo-tmap", 1, IfoDomain::title, "VTS_01_0.IFO", 6144, "VTS_TMAPT", -1);

  b = example_vtsi();
  // The map's first byte is its time unit, set here to 0.
  put8(b, kMap1, 0);
  Ifo vts = decode(b, 1);
  Rows zero;
  ifo_judge_tmap(vts, measured, zero.sink());
  ASSERT_EQ(zero.rows.size(), 1u) << rows_text(zero.rows);
  expect_row(zero.rows[0], "ifo-tmap", 1, IfoDomain::title, "VTS_01_0.IFO", kMap1, "VTS_TMAPT 1", 0);
  Rows none;
  // tmap_zero reports map 1 (whose unit is now 0) into none, and returns false for map 2.
  EXPECT_TRUE(ifo_judge_tmap_zero(vts, 1, none.sink()));
  EXPECT_FALSE(ifo_judge_tmap_zero(vts, 2, none.sink()));
  const bool unmeasured[] = {false, true};
  Rows quiet;
  // PGC 1 is not measured, so its map is not judged and there is no row.
  ifo_judge_tmap(vts, unmeasured, quiet.sink());
  EXPECT_TRUE(quiet.rows.empty());
  // Without entries tmu 0 gives no row, but (c) and (d) are still not to be judged.
  put16(b, kMap1 + 2, 0);
  vts = decode(b, 1);
  EXPECT_TRUE(ifo_judge_tmap_zero(vts, 1, none.sink()));
  // none holds only the row from the first tmap_zero call above; the call with no entries adds
  // none.
  EXPECT_EQ(none.rows.size(), 1u);
}

std::vector<Row> audio(const Bytes& b, IfoDomain domain, const IfoAudioPresent* present) {
  Rows rows;
  ifo_judge_attr_audio(decode(b, 1), domain, present, rows.sink());
  return rows.rows;
}

TEST(IfoAttr, AudioControls) {
  Bytes b = example_vtsi();
  // Controls are 2 bytes each from 0x0C. Control 1 is enabled while the audio count is 1.
  put16(b, kPgc1 + 0x0E, 0x8100);  // control 1 of a count of 1
  // 0x8800 enables stream 8, which is reported as the amount on control 0.
  put16(b, kPgc2 + 0x0C, 0x8800);  // stream 8
  std::vector<Row> rows = audio(b, IfoDomain::title, nullptr);
  ASSERT_EQ(rows.size(), 2u) << rows_text(rows);
  expect_row(rows[0], "ifo-attr", 1, IfoDomain::title, "VTS_01_0.IFO", kPgc1 + 0x0E,
             "VTS_PGCIT 1 audio 1", 1);
  expect_row(rows[1], "ifo-attr", 1, IfoDomain::title, "VTS_01_0.IFO", kPgc2 + 0x0C,
             "VTS_PGCIT 2 audio 0", 8);
}

TEST(IfoAttr, AudioAgainstTheStreamsPresent) {
  const Bytes b = example_vtsi();
  IfoAudioPresent present;
  // A default IfoAudioPresent finds stream 0 in neither PGC, so there are two rows.
  EXPECT_EQ(audio(b, IfoDomain::title, &present).size(), 2u);  // stream 0 absent, in both PGCs
  present.coding[0] = IfoStreamCoding::ac3;
  EXPECT_TRUE(audio(b, IfoDomain::title, &present).empty());
  present.coding[0] = IfoStreamCoding::dts;
  const std::vector<Row> rows = audio(b, IfoDomain::title, &present);
  ASSERT_EQ(rows.size(), 2u) << rows_text(rows);
  // A measured DTS stream against the IFO's coded attribute gives a row at the attribute, 0x204.
  expect_row(rows[0], "ifo-attr", 1, IfoDomain::title, "VTS_01_0.IFO", 0x204, "VTS_PGCIT 1 audio 0", 0);
}

TEST(IfoAttr, MenuAudioAndSubpictures) {
  Bytes b = example_vtsi(true);
  // With the menu audio count 0, the menu PGC's control 0 is reported.
  put16(b, 0x102, 0);
  std::vector<Row> rows = audio(b, IfoDomain::menu, nullptr);
  ASSERT_EQ(rows.size(), 1u) << rows_text(rows);
  expect_row(rows[0], "ifo-attr", 1, IfoDomain::menu, "VTS_01_0.IFO", kUnitPgc + 0x0C,
             "VTSM_PGCI_UT 1 1 audio 0", 0);
  b = example_vtsi();
  // Subpicture control 0 is enabled and control 1 is cleared. This is reported only while the
  // subpicture count at 0x254 is 0.
  put32(b, kPgc2 + 0x1C, 0x80000000);
  put32(b, kPgc2 + 0x20, 0x00000000);
  put16(b, 0x254, 0);
  Rows sp;
  ifo_judge_attr_subpicture(decode(b, 1), IfoDomain::title, sp.sink());
  ASSERT_EQ(sp.rows.size(), 1u) << rows_text(sp.rows);
  expect_row(sp.rows[0], "ifo-attr", 1, IfoDomain::title, "VTS_01_0.IFO", kPgc2 + 0x1C,
             "VTS_PGCIT 2 subpicture 0", 0);
  put16(b, 0x254, 1);
  Rows none;
  ifo_judge_attr_subpicture(decode(b, 1), IfoDomain::title, none.sink());
  EXPECT_TRUE(none.rows.empty());
}

TEST(IfoId, TheCopyDecoded) {
  const Bytes good = example_vtsi();
  Bytes bad = good;
  // One byte of the identifier is changed, so that copy fails ifo-id.
  bad[11] = 'G';
  const Bytes small(100, 0);
  const std::span<const uint8_t> g(good), w(bad), s(small);
  Rows rows;
  // When both copies are right the IFO is decoded, and there is no row.
  EXPECT_EQ(ifo_judge_id(1, &g, &g, rows.sink()), IfoCopy::ifo);
  EXPECT_TRUE(rows.rows.empty());
  EXPECT_EQ(ifo_judge_id(1, &w, &g, rows.sink()), IfoCopy::bup);
  ASSERT_EQ(rows.rows.size(), 1u);
  // The row carries offset 0 and, as its amount, the size of the copy that failed (6 sectors,
  // 12288).
  expect_row(rows.rows[0], "ifo-id", 1, IfoDomain::none, "VTS_01_0.IFO", 0, "", 12288);
  rows.rows.clear();
  EXPECT_EQ(ifo_judge_id(1, nullptr, &w, rows.sink()), IfoCopy::none);
  ASSERT_EQ(rows.rows.size(), 1u);
  expect_row(rows.rows[0], "ifo-id", 1, IfoDomain::none, "VTS_01_0.BUP", 0, "", 12288);
  rows.rows.clear();
  // A 100-byte IFO with a bad BUP decodes nothing, and only the IFO's row is expected, with its
  // size as the amount.
  EXPECT_EQ(ifo_judge_id(1, &s, &w, rows.sink()), IfoCopy::none);
  ASSERT_EQ(rows.rows.size(), 1u);  // the IFO only
  EXPECT_EQ(rows.rows[0].file, "VTS_01_0.IFO");
  EXPECT_EQ(rows.rows[0].amount, 100);
  rows.rows.clear();
  // When neither copy is given there is no copy and no row; when only a good BUP is given the BUP
  // is used silently.
  EXPECT_EQ(ifo_judge_id(1, nullptr, nullptr, rows.sink()), IfoCopy::none);
  EXPECT_EQ(ifo_judge_id(1, nullptr, &g, rows.sink()), IfoCopy::bup);
  EXPECT_TRUE(rows.rows.empty());
  // A VTS's identifier in VIDEO_TS.IFO is wrong.
  EXPECT_EQ(ifo_judge_id(0, &g, nullptr, rows.sink()), IfoCopy::none);
  ASSERT_EQ(rows.rows.size(), 1u);
  EXPECT_EQ(rows.rows[0].file, "VIDEO_TS.IFO");
  EXPECT_EQ(rows.rows[0].vts, 0);
}

TEST(IfoTime, Values) {
  const uint8_t ntsc[4] = {0x01, 0x02, 0x03, 0xE9};
  const IfoTime t = ifo_time(ntsc, 40);
  EXPECT_TRUE(t.valid);
  EXPECT_EQ(t.at, 40u);
  EXPECT_EQ(t.rate, 3);
  EXPECT_EQ(t.fps, 30u);
  // 01 h 02 m 03 s is 3723 s at 30 frames a second, plus frame 29 from 0xE9's low six bits. The
  // top two bits of 0xE9 give rate 3.
  EXPECT_EQ(t.frames, (3600 + 120 + 3) * 30 + 29);
  EXPECT_EQ(t.frame_ticks, 3003);
  // 30 frames of 3003 ticks gives 90090.
  EXPECT_EQ(ifo_time_second(t), 90090);
  const uint8_t over[4] = {0x00, 0x00, 0x00, 0x65};  // ff 25 at 25
  // Frame 25 at rate 1 is out of range, so the time is not valid even though its digits are.
  EXPECT_FALSE(ifo_time(over, 0).valid);
  EXPECT_TRUE(ifo_time(over, 0).digits);
  const uint8_t rate0[4] = {0x00, 0x00, 0x01, 0x00};
  EXPECT_FALSE(ifo_time(rate0, 0).valid);
  // Rate bits 0 make the time invalid, and its second comes out as 0.
  EXPECT_EQ(ifo_time_second(ifo_time(rate0, 0)), 0);
}

}  // namespace
