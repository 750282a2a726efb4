// The IFO tables of the worked example decoded value by value, from bytes built with its
// numbers, and the IFOs dvdauthor 0.7.2 wrote for the same disc (tests/disc/data/README).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "disc/ifo_build.h"

namespace {

using namespace ifo_test;

// Every rule that needs only the IFOs, over a VMG and its one title set.
std::vector<Row> all_rules(const Ifo& vmg, const Ifo& vts) {
  // Rows gathers every row the judges send through its sink, so an empty result means that no rule
  // found a fault in either IFO.
  Rows rows;
  const DiscRowSink sink = rows.sink();
  // The disc has one title set, so the VTSI is entry 0 of the set list and the title and VTS_ATRT
  // rules are called with a set count of 1.
  const Ifo* sets[] = {&vts};
  ifo_judge_title(vmg, 1, sets, sink);
  ifo_judge_atrt(vmg, 1, sets, sink);
  ifo_judge_ptt(vts, sink);
  // The program map, BCD time and attribute rules run on both IFOs and, within each, on the menu
  // and title domains, so menu PGCs are judged too whenever an IFO has them.
  for (const Ifo* ifo : {&vmg, &vts}) {
    ifo_judge_program_map(*ifo, sink);
    ifo_judge_time_bcd(*ifo, sink);
    for (IfoDomain d : {IfoDomain::menu, IfoDomain::title}) {
      // Passing nullptr gives no streams measured from the VOBs, so each audio control is judged
      // only against the IFO's own attributes (AudioAgainstTheStreamsPresent shows the other
      // case).
      ifo_judge_attr_audio(*ifo, d, nullptr, sink);
      ifo_judge_attr_subpicture(*ifo, d, sink);
    }
  }
  // Both PGCs count as measured, so every time map entry is judged.
  const bool measured[] = {true, true};
  ifo_judge_tmap(vts, measured, sink);
  return rows.rows;
}

Bytes read_data(const char* name) {
  // The path is built from PSSIFT_TEST_DATA. A file that cannot be opened yields empty Bytes,
  // which the size assertions in DvdauthorDisc turn into a failure.
  std::ifstream in(std::string(PSSIFT_TEST_DATA) + "/../disc/data/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(IfoExample, VmgiDecodedValueByValue) {
  const Bytes vtsi = example_vtsi();
  // The VMGI is built from the VTSI, so its VTS_ATRT copy and the start sector of each title match
  // that set.
  const Bytes vmgi = example_vmgi(vtsi);
  std::vector<Row> layout;
  // Set 0 decodes the bytes as VIDEO_TS.IFO. Every ifo-layout row goes into layout, which has to
  // stay empty for the good example.
  const Ifo vmg = decode(vmgi, 0, &layout);
  EXPECT_TRUE(layout.empty()) << describe(layout);
  EXPECT_EQ(vmg.kind, IfoKind::vmg);
  EXPECT_STREQ(vmg.file, "VIDEO_TS.IFO");
  // Three 2048-byte sectors: the MAT, TT_SRPT in sector 1 and VTS_ATRT in sector 2, so the IFO's
  // own last sector is 2.
  EXPECT_EQ(vmg.size, 3u * 2048);
  EXPECT_EQ(vmg.mat.last_sector, 31u);
  EXPECT_EQ(vmg.mat.ifo_last_sector, 2u);
  EXPECT_EQ(vmg.mat.title_sets, 1u);
  EXPECT_EQ(vmg.mat.menu_vobs, 0u);

  ASSERT_TRUE(vmg.tt_srpt.table.read);
  // The pointer is the sector number 1, read from 0xC4, and at is that sector times 2048.
  EXPECT_EQ(vmg.tt_srpt.table.pointer, 1u);
  EXPECT_EQ(vmg.tt_srpt.table.pointer_at, 0xC4u);
  EXPECT_EQ(vmg.tt_srpt.table.at, 2048u);
  EXPECT_EQ(vmg.tt_srpt.table.count, 2u);
  // An 8-byte header plus two 12-byte title entries ends at byte 8 + 24 - 1 = 31 of the table.
  EXPECT_EQ(vmg.tt_srpt.table.last_byte, 31u);
  ASSERT_EQ(vmg.tt_srpt.titles.size(), 2u);
  const IfoTitle& t1 = vmg.tt_srpt.titles[0];
  // The first title entry follows the 8-byte header; the second is 12 bytes further on, at 2048 +
  // 20.
  EXPECT_EQ(t1.at, 2048u + 8);
  EXPECT_EQ(t1.type, 0x3Cu);
  EXPECT_EQ(t1.angles, 1u);
  EXPECT_EQ(t1.chapters, 3u);
  EXPECT_EQ(t1.vtsn, 1u);
  EXPECT_EQ(t1.vts_ttn, 1u);
  // Start sector 32 is one past the VMG's last sector, 31.
  EXPECT_EQ(t1.start, 32u);
  EXPECT_EQ(vmg.tt_srpt.titles[1].vts_ttn, 2u);
  EXPECT_EQ(vmg.tt_srpt.titles[1].chapters, 1u);

  ASSERT_TRUE(vmg.atrt.table.read);
  ASSERT_EQ(vmg.atrt.entries.size(), 1u);
  // An 8-byte header plus one 4-byte entry pointer puts the entry at position 12, which is 2 *
  // 2048 + 12 in the file.
  EXPECT_EQ(vmg.atrt.entries[0].position, 12u);
  EXPECT_EQ(vmg.atrt.entries[0].at, 2 * 2048u + 12);
  EXPECT_EQ(vmg.atrt.entries[0].last_byte, 0x307u);
  // The entry's copy carries the VTSI's attribute bytes: the same 0x53 is checked in the VTSI's
  // attribute_bytes in VtsiDecodedValueByValue.
  EXPECT_EQ(vmg.atrt.entries[0].copy[0], 0x53);
  EXPECT_EQ(vmg.atrt.entries[0].copy[0x100], 0x53);
  EXPECT_EQ(vmg.atrt.entries[0].copy[0x104], 0x00);

  // With no menus the pointer is zero, so the table is neither present nor read. present and read
  // are checked separately because a present table can still fail to be read.
  EXPECT_FALSE(vmg.menu_pgci_ut.table.present);
  EXPECT_FALSE(vmg.menu_pgci_ut.table.read);
  EXPECT_FALSE(vmg.ptl_mait.present);
}

TEST(IfoExample, VtsiDecodedValueByValue) {
  std::vector<Row> layout;
  const Ifo vts = decode(example_vtsi(), 1, &layout);
  EXPECT_TRUE(layout.empty()) << describe(layout);
  EXPECT_STREQ(vts.file, "VTS_01_0.IFO");
  // The title set runs to sector 677, while the VTSI itself ends at its sector 5.
  EXPECT_EQ(vts.mat.last_sector, 677u);
  EXPECT_EQ(vts.mat.ifo_last_sector, 5u);
  EXPECT_EQ(vts.mat.title_vobs, 6u);
  EXPECT_EQ(vts.mat.menu_vobs, 0u);
  // The title attributes sit at 0x200 (video), 0x202 (audio count) and then 8 bytes per audio
  // stream; the menu attributes use the same layout at 0x100.
  EXPECT_EQ(vts.mat.title.video.at, 0x200u);
  EXPECT_EQ(vts.mat.title.video.coding, 1);
  EXPECT_EQ(vts.mat.title.video.standard, 1);
  EXPECT_EQ(vts.mat.title.video.aspect, 0);
  EXPECT_EQ(vts.mat.title.video.display, 3);
  EXPECT_EQ(vts.mat.title.video.resolution, 0);
  EXPECT_EQ(vts.mat.title.audio_count, 1u);
  EXPECT_EQ(vts.mat.title.audio_count_at, 0x202u);
  EXPECT_EQ(vts.mat.title.audio[0].at, 0x204u);
  EXPECT_EQ(vts.mat.title.audio[0].coding, 0);
  // Stream 1's attributes are decoded at 0x204 + 8 even though the audio count is 1.
  EXPECT_EQ(vts.mat.title.audio[1].at, 0x20Cu);
  EXPECT_EQ(vts.mat.title.subp_count_at, 0x254u);
  EXPECT_EQ(vts.mat.menu.audio_count_at, 0x102u);
  EXPECT_EQ(vts.mat.menu.subp_count_at, 0x154u);
  EXPECT_EQ(vts.mat.attribute_bytes[0x100], 0x53);

  ASSERT_TRUE(vts.ptt_srpt.table.read);
  ASSERT_EQ(vts.ptt_srpt.titles.size(), 2u);
  // A header of 8 bytes plus two 4-byte title pointers puts title 1's chapter list at 16.
  EXPECT_EQ(vts.ptt_srpt.titles[0].position, 16u);
  ASSERT_EQ(vts.ptt_srpt.titles[0].chapters.size(), 3u);
  EXPECT_EQ(vts.ptt_srpt.titles[0].chapters[2].pgc, 1u);
  EXPECT_EQ(vts.ptt_srpt.titles[0].chapters[2].program, 3u);
  // Chapter 3 is the third 4-byte entry of a list that starts at 2048 + 16, so it sits at 2048 +
  // 16 + 8 = 2048 + 24.
  EXPECT_EQ(vts.ptt_srpt.titles[0].chapters[2].at, 2048u + 24);
  ASSERT_EQ(vts.ptt_srpt.titles[1].chapters.size(), 1u);
  EXPECT_EQ(vts.ptt_srpt.titles[1].chapters[0].pgc, 2u);

  ASSERT_TRUE(vts.pgcit.table.read);
  ASSERT_EQ(vts.pgcit.pgcs.size(), 2u);
  const IfoPgc& pgc = vts.pgcit.pgcs[0];
  EXPECT_EQ(pgc.position, 24u);
  // The PGCIT is in sector 2. Its 8-byte header and two 8-byte search pointers put PGC 1 at 24,
  // and the first search pointer at 8.
  EXPECT_EQ(pgc.at, 2 * 2048u + 24);
  EXPECT_EQ(pgc.search_at, 2 * 2048u + 8);
  EXPECT_EQ(pgc.entry_id, 0x81u);
  EXPECT_EQ(pgc.programs, 3u);
  EXPECT_EQ(pgc.cells, 3u);
  // Bytes 00 00 06 40 give 6 s. The frame byte 0x40 carries rate 1 and frame 0, so the time is 6 *
  // 25 = 150 frames of 3600 ticks each.
  EXPECT_EQ(pgc.time.raw, 0x00000640u);
  EXPECT_EQ(pgc.time.at, pgc.at + 4);
  EXPECT_TRUE(pgc.time.valid);
  EXPECT_EQ(pgc.time.frames, 150);
  EXPECT_EQ(pgc.time.frame_ticks, 3600);
  // Audio control 0 is marked available with stream 0; control 1 is not available.
  EXPECT_TRUE(ifo_audio_available(pgc.audio[0]));
  EXPECT_EQ(ifo_audio_stream(pgc.audio[0]), 0u);
  EXPECT_FALSE(ifo_audio_available(pgc.audio[1]));
  EXPECT_EQ(pgc.program_map, (std::vector<uint8_t>{1, 2, 3}));
  ASSERT_EQ(pgc.cell.size(), 3u);
  // The three cells lie back to back in VOB 1: 0-127, 128-323 and 324-491. last_vobu is the start
  // of each cell's last VOBU.
  const uint32_t firsts[] = {0, 128, 324}, vobus[] = {81, 275, 424}, lasts[] = {127, 323, 491};
  // 45 + 60 + 45 = 150 frames, which matches the PGC's playback time.
  const int64_t frames[] = {45, 60, 45};
  for (size_t c = 0; c < 3; ++c) {
    const IfoCell& cell = pgc.cell[c];
    EXPECT_EQ(cell.first, firsts[c]);
    EXPECT_EQ(cell.last_vobu, vobus[c]);
    EXPECT_EQ(cell.last, lasts[c]);
    EXPECT_EQ(cell.vob_id, 1u);
    EXPECT_EQ(cell.cell_id, c + 1);
    EXPECT_TRUE(cell.time.valid);
    EXPECT_EQ(cell.time.rate, 1);
    EXPECT_EQ(cell.time.frames, frames[c]);
    // The cell playback table follows the 0xEC-byte fixed part and the 3-byte program map, at 24
    // bytes per cell.
    EXPECT_EQ(cell.at, pgc.at + 0xEC + 3 + 24 * c);
    // The cell position table follows the 3 * 24 = 72 bytes of playback entries, at 4 bytes per
    // cell.
    EXPECT_EQ(cell.position_at, pgc.at + 0xEC + 3 + 72 + 4 * c);
  }
  EXPECT_EQ(ifo_cell_block_mode(pgc.cell[0]), 0u);
  EXPECT_EQ(pgc.cell[1].category, 0x08000000u);
  // PGC 2's only cell is in VOB 2.
  EXPECT_EQ(vts.pgcit.pgcs[1].cell[0].vob_id, 2u);

  ASSERT_TRUE(vts.tmapt.table.read);
  ASSERT_EQ(vts.tmapt.maps.size(), 2u);
  const IfoTimeMap& map = vts.tmapt.maps[0];
  EXPECT_EQ(map.tmu, 1u);
  // The TMAPT is in sector 3. An 8-byte header and two 4-byte map pointers put map 1 at 16.
  EXPECT_EQ(map.at, 3 * 2048u + 16);
  EXPECT_EQ(map.entry, (std::vector<uint32_t>{0x80000022, 0x80, 0xE2, 0x80000113, 0x175,
                                              0x800001A8}));
  // The sector is the entry without its top bit: 0x22 gives 34 and 0x1A8 gives 424, which is the
  // last VOBU start of cell 3.
  EXPECT_EQ(ifo_map_sector(map.entry[0]), 34u);
  EXPECT_EQ(ifo_map_sector(map.entry[5]), 424u);
  // One second is 25 frames of 3600 ticks, which is 90000.
  EXPECT_EQ(ifo_time_second(pgc.time), 90000);

  ASSERT_TRUE(vts.title_c_adt.table.read);
  // The count is 2, matching the two VOB ids, while four entries are decoded: the three cells of
  // PGC 1 and the one cell of PGC 2.
  EXPECT_EQ(vts.title_c_adt.table.count, 2u);
  ASSERT_EQ(vts.title_c_adt.entries.size(), 4u);
  EXPECT_EQ(vts.title_c_adt.entries[1].vob_id, 1u);
  EXPECT_EQ(vts.title_c_adt.entries[1].cell_id, 2u);
  EXPECT_EQ(vts.title_c_adt.entries[1].first, 128u);
  EXPECT_EQ(vts.title_c_adt.entries[1].last, 323u);
  // The C_ADT is in sector 4. Its 8-byte header plus one 12-byte entry puts entry 1 at 20.
  EXPECT_EQ(vts.title_c_adt.entries[1].at, 4 * 2048u + 20);

  ASSERT_TRUE(vts.title_admap.table.read);
  EXPECT_EQ(vts.title_admap.sector.size(), 13u);
  // sector[1] = 34 is the sector of time map 1's first entry.
  EXPECT_EQ(vts.title_admap.sector[1], 34u);
  EXPECT_FALSE(vts.menu_pgci_ut.table.present);
}

TEST(IfoExample, MenusDecoded) {
  // true builds the VTSI with a menu language unit and its menu C_ADT and VOBU_ADMAP.
  const Bytes vtsi = example_vtsi(true);
  std::vector<Row> layout;
  const Ifo vts = decode(vtsi, 1, &layout);
  EXPECT_TRUE(layout.empty()) << describe(layout);
  ASSERT_TRUE(vts.menu_pgci_ut.table.read);
  ASSERT_EQ(vts.menu_pgci_ut.units.size(), 1u);
  const IfoLanguageUnit& lu = vts.menu_pgci_ut.units[0];
  EXPECT_EQ(lu.language, 0x656Eu);
  EXPECT_EQ(lu.position, 16u);
  EXPECT_TRUE(lu.pgcit.table.read);
  // The unit's PGCIT sits at its position 16 inside the PGCI_UT, which is in sector 6.
  EXPECT_EQ(lu.pgcit.table.at, 6 * 2048u + 16);
  ASSERT_EQ(lu.pgcit.pgcs.size(), 1u);
  EXPECT_EQ(lu.pgcit.pgcs[0].cell[0].last, 177u);
  EXPECT_EQ(vts.menu_c_adt.entries.size(), 1u);
  EXPECT_EQ(vts.menu_admap.sector.size(), 2u);
  const Ifo vmg = decode(example_vmgi(vtsi, true), 0, &layout);
  EXPECT_TRUE(layout.empty()) << describe(layout);
  EXPECT_TRUE(vmg.menu_pgci_ut.table.read);
  // all_rules is called a second time only to print the rows if the count check fails.
  EXPECT_EQ(all_rules(vmg, vts).size(), 0u) << describe(all_rules(vmg, vts));
}

TEST(IfoExample, EveryRuleHolds) {
  const Bytes vtsi = example_vtsi();
  const Ifo vts = decode(vtsi, 1);
  const Ifo vmg = decode(example_vmgi(vtsi), 0);
  const std::vector<Row> rows = all_rules(vmg, vts);
  EXPECT_TRUE(rows.empty()) << describe(rows);
}

// The worked example as dvdauthor 0.7.2 wrote it: VIDEO_TS.IFO of 3 sectors, VMG last sector
// 31, TT_SRPT 3c 01 0003 0000 01 01 00000020; VTS_01_0.IFO of 6 sectors, VTSTT_VOBS at 6, VTS
// last sector = 6 + the title VOB's 672 sectors + 6 - 1; the cells, C_ADT, VOBU_ADMAP and time
// map agree with each other.
TEST(IfoExample, DvdauthorDisc) {
  const Bytes vmgi = read_data("dvdauthor_two_titles_VIDEO_TS.IFO");
  const Bytes vtsi = read_data("dvdauthor_two_titles_VTS_01_0.IFO");
  // These sizes match the data: 3 and 6 sectors, as in the comment above.
  ASSERT_EQ(vmgi.size(), 3u * 2048);
  ASSERT_EQ(vtsi.size(), 6u * 2048);
  EXPECT_TRUE(ifo_id_right(vmgi, IfoKind::vmg));
  EXPECT_TRUE(ifo_id_right(vtsi, IfoKind::vts));
  std::vector<Row> layout;
  const Ifo vmg = decode(vmgi, 0, &layout);
  EXPECT_TRUE(layout.empty()) << describe(layout);
  const Ifo vts = decode(vtsi, 1, &layout);
  EXPECT_TRUE(layout.empty()) << describe(layout);

  EXPECT_EQ(vmg.mat.last_sector, 31u);
  ASSERT_EQ(vmg.tt_srpt.titles.size(), 2u);
  const IfoTitle& t = vmg.tt_srpt.titles[0];
  EXPECT_EQ(t.type, 0x3Cu);
  EXPECT_EQ(t.angles, 1u);
  EXPECT_EQ(t.chapters, 3u);
  EXPECT_EQ(t.vtsn, 1u);
  EXPECT_EQ(t.vts_ttn, 1u);
  EXPECT_EQ(t.start, 32u);
  EXPECT_EQ(vts.mat.title_vobs, 6u);
  // 6 + 672 + 6 - 1 = 683: the VTSI's 6 sectors, the title VOBS, and a 6-sector backup ending one
  // short.
  EXPECT_EQ(vts.mat.last_sector, 6u + 672 + 6 - 1);
  EXPECT_EQ(vts.mat.title.video.standard, 1);

  ASSERT_EQ(vts.pgcit.pgcs.size(), 2u);
  const IfoPgc& pgc = vts.pgcit.pgcs[0];
  EXPECT_EQ(pgc.time.raw, 0x00000640u);
  EXPECT_EQ(pgc.time.frames, 150);
  ASSERT_EQ(pgc.cell.size(), 3u);
  // 0x160 is 1 s plus frame 20 at rate 1, so 25 + 20 = 45 frames; 0x250 is 2 s plus frame 10, so
  // 60 frames.
  EXPECT_EQ(pgc.cell[0].time.raw, 0x00000160u);
  EXPECT_EQ(pgc.cell[1].time.raw, 0x00000250u);
  EXPECT_EQ(pgc.cell[2].time.raw, 0x00000160u);
  EXPECT_EQ(pgc.program_map, (std::vector<uint8_t>{1, 2, 3}));
  // Each cell has the C_ADT entry of its ids, with its first and last sectors.
  size_t i = 0;
  // The C_ADT entries are expected in the same order as the cells, PGC by PGC, so i walks both
  // together.
  for (const IfoPgc& p : vts.pgcit.pgcs) {
    for (const IfoCell& c : p.cell) {
      ASSERT_LT(i, vts.title_c_adt.entries.size());
      const IfoAdtEntry& e = vts.title_c_adt.entries[i++];
      EXPECT_EQ(e.vob_id, c.vob_id);
      EXPECT_EQ(e.cell_id, c.cell_id);
      EXPECT_EQ(e.first, c.first);
      EXPECT_EQ(e.last, c.last);
    }
  }
  // No C_ADT entry is left over once every cell has been matched.
  EXPECT_EQ(i, vts.title_c_adt.entries.size());
  // The time map: 6 entries of tmu 1 for a 6 s PGC, each a VOBU start in the VOBU_ADMAP.
  ASSERT_EQ(vts.tmapt.maps.size(), 2u);
  EXPECT_EQ(vts.tmapt.maps[0].tmu, 1u);
  ASSERT_EQ(vts.tmapt.maps[0].entry.size(), 6u);
  // Every time map entry, with its top bit removed, has to be one of the VOBU starts listed in the
  // VOBU_ADMAP.
  for (uint32_t e : vts.tmapt.maps[0].entry) {
    const std::vector<uint32_t>& s = vts.title_admap.sector;
    EXPECT_NE(std::find(s.begin(), s.end(), ifo_map_sector(e)), s.end()) << e;
  }
  EXPECT_EQ(vts.ptt_srpt.titles[0].chapters.size(), 3u);
  const std::vector<Row> rows = all_rules(vmg, vts);
  EXPECT_TRUE(rows.empty()) << describe(rows);
}

TEST(IfoExample, DvdauthorDiscWithMenus) {
  const Bytes vmgi = read_data("dvdauthor_menus_VIDEO_TS.IFO");
  const Bytes vtsi = read_data("dvdauthor_menus_VTS_01_0.IFO");
  std::vector<Row> layout;
  const Ifo vmg = decode(vmgi, 0, &layout);
  EXPECT_TRUE(layout.empty()) << describe(layout);
  const Ifo vts = decode(vtsi, 1, &layout);
  EXPECT_TRUE(layout.empty()) << describe(layout);
  EXPECT_EQ(vmg.mat.menu_vobs, 6u);
  ASSERT_TRUE(vmg.menu_pgci_ut.table.read);
  EXPECT_EQ(vmg.menu_pgci_ut.units.size(), 1u);
  EXPECT_EQ(vmg.menu_pgci_ut.units[0].language, 0x656Eu);
  EXPECT_TRUE(vmg.menu_c_adt.table.read);
  EXPECT_TRUE(vmg.menu_admap.table.read);
  EXPECT_EQ(vts.mat.menu_vobs, 9u);
  ASSERT_TRUE(vts.menu_pgci_ut.table.read);
  const IfoPgcit& menus = vts.menu_pgci_ut.units[0].pgcit;
  ASSERT_EQ(menus.pgcs.size(), 2u);
  ASSERT_EQ(menus.pgcs[0].cell.size(), 1u);
  // 0x240 is 2 s at rate 1 with frame 0, so 50 frames.
  EXPECT_EQ(menus.pgcs[0].time.raw, 0x00000240u);
  EXPECT_EQ(menus.pgcs[0].cell[0].first, 0u);
  EXPECT_EQ(menus.pgcs[0].cell[0].last_vobu, 129u);
  EXPECT_EQ(menus.pgcs[0].cell[0].last, 177u);
  const std::vector<Row> rows = all_rules(vmg, vts);
  EXPECT_TRUE(rows.empty()) << describe(rows);
}

}  // namespace
