// The disc check's worked example: one PAL title set whose title 1 is a VOB of 6 s in
// three cells and title 2 a second VOB; its runs, cells, durations, time map and one wrong
// time map entry, value by value.
#include <gtest/gtest.h>

#include "disc/vobs_fixture.h"

namespace {

using vobs_test::NavAt;

// Builds one title set by hand and checks the VOBS rules against it value by value. example_navs
// gives the measured NAV packs, which measure_of and vobs_layout turn into runs and cells.
// example_ifo gives the IFO tables for that disc: the PGC cells, time map, cell address table and
// VOBU address map, all agreeing with those packs. run_all sends both through six rules into one
// Rows. The disc as written yields no rows, and one altered time map entry yields exactly one.
constexpr uint64_t kVobsSectors = 666;
constexpr uint64_t kPgcOffset = 0x1010;     // PGC 1 in the IFO
constexpr uint64_t kCellsOffset = 0x10FC;   // its cell playback table
constexpr uint64_t kTmapOffset = 0x2010;    // time map 1

// Ten VOBUs of VOB 1 start at 48600 and are 54000 ticks apart, so VOBU k starts at 48600 + 54000k.
// The last ends at 589560 instead, making it 54960 long. Cells 1, 2 and 3 get 3, 4 and 3 VOBUs,
// which gives durations of 162000, 216000 and 162960 and a title of 540960.
std::vector<NavAt> example_navs() {
  const uint64_t sectors[10] = {0, 34, 81, 128, 178, 226, 275, 324, 373, 424};
  const uint8_t cells[10] = {1, 1, 1, 2, 2, 2, 2, 3, 3, 3};
  std::vector<NavAt> navs;
  for (int k = 0; k < 10; ++k) {
    const auto s = static_cast<uint32_t>(48600 + 54000 * k);
    navs.push_back(NavAt{sectors[k], 1, cells[k], s, k == 9 ? 589560u : s + 54000u});
  }
  // VOB 2, title 2.
  navs.push_back(NavAt{492, 2, 1, 48600, 102600});
  navs.push_back(NavAt{560, 2, 1, 102600, 156600});
  navs.push_back(NavAt{610, 2, 1, 156600, 210600});
  return navs;
}

VobsDomainIfo example_ifo() {
  using vobs_test::bcd_time;
  using vobs_test::pgc_cell;
  VobsDomainIfo d = vobs_test::title_domain();
  d.pgcs_read = true;
  // The PGC time is 150 frames of 3600 ticks, which is 540000; the measured title is 540960.
  VobsPgc pgc = vobs_test::pgc_named("VTS_PGCIT 1", kPgcOffset, bcd_time(0, 0, 0x06, 0x40));
  // Cell entries are 24 bytes apart. The sector triples are the runs vobs_layout finds, and the
  // written times of 45, 60 and 45 frames equal 162000, 216000 and 162000 ticks.
  pgc.cells.push_back(pgc_cell(1, 1, bcd_time(0, 0, 0x01, 0x60), 0, 81, 127, kCellsOffset));
  pgc.cells.push_back(pgc_cell(1, 2, bcd_time(0, 0, 0x02, 0x50), 128, 275, 323, kCellsOffset + 24));
  pgc.cells.push_back(pgc_cell(1, 3, bcd_time(0, 0, 0x01, 0x60), 324, 424, 491, kCellsOffset + 48));
  d.pgcs.push_back(pgc);
  d.tmaps_read = true;
  VobsTmap map;
  map.tmu = 1;
  map.offset = kTmapOffset;
  // There are six entries, which is what vobs_tmap_count gives for 540960 ticks at one second per
  // step.
  map.count = 6;
  // The low bits of these values are the sectors 34, 128, 226, 275, 373 and 424 that
  // TimesAndDurations finds acceptable; some values also carry the top bit.
  const uint32_t written[6] = {0x80000022, 0x80, 0xE2, 0x80000113, 0x175, 0x800001A8};
  for (int j = 0; j < 6; ++j) {
    // Entry j sits 4 + 4j bytes past the map's offset, so entry 1 is at kTmapOffset + 4.
    map.entries.push_back(VobsTmapEntry{written[j], kTmapOffset + 4 + 4 * static_cast<uint64_t>(j)});
  }
  d.tmaps.push_back(map);
  d.cadt.read = true;
  d.cadt.vobs = 2;
  d.cadt.offset = 0x3000;
  // Each row is a VOB, a cell, and its first and last sector. Each last sector is the next row's
  // first sector minus one, and VOB 2 ends at 665, the last of 666 sectors.
  const uint32_t adt[4][4] = {{1, 1, 0, 127}, {1, 2, 128, 323}, {1, 3, 324, 491}, {2, 1, 492, 665}};
  for (int i = 0; i < 4; ++i) {
    d.cadt.entries.push_back(VobsAdtEntry{static_cast<uint16_t>(adt[i][0]),
                                          static_cast<uint8_t>(adt[i][1]), adt[i][2], adt[i][3],
                                          0x3008 + 12 * static_cast<uint64_t>(i)});
  }
  d.admap.read = true;
  uint64_t at = 0x4004;
  // The address map lists all 13 NAV packs of both VOBs, 4 bytes apart from 0x4004.
  for (const NavAt& n : example_navs()) {
    d.admap.entries.push_back(VobsAdmapEntry{static_cast<uint32_t>(n.sector), at});
    at += 4;
  }
  return d;
}

// Every rule writes to the same sink in this order, so the rows come out grouped by rule.
void run_all(const VobsMeasure& m, const VobsLayout& l, const VobsDomainIfo& d,
             vobs_test::Rows& rows) {
  const DiscRowSink sink = rows.sink();
  vobs_rule_admap(m, d, sink);
  vobs_rule_cell_adt(m, l, d, sink);
  vobs_rule_cell_addr(m, l, d, sink);
  vobs_rule_cell_time(m, l, d, sink);
  vobs_rule_pgc_time(m, l, d, sink);
  vobs_rule_tmap(m, l, d, sink);
}

TEST(VobsExample, RunsAndCells) {
  const VobsMeasure m = vobs_test::measure_of(example_navs(), kVobsSectors);
  EXPECT_EQ(m.sectors, 666u);
  ASSERT_EQ(m.navs.size(), 13u);
  VobsLayout l;
  vobs_layout(m, l);
  // There is one run per cell of VOB 1 and one for VOB 2. last_vobu is the run's final NAV pack,
  // and last is the sector before the next run.
  ASSERT_EQ(l.runs.size(), 4u);
  EXPECT_EQ(l.vob_count, 2u);
  const uint64_t expect[4][3] = {{0, 81, 127}, {128, 275, 323}, {324, 424, 491}, {492, 610, 665}};
  for (size_t r = 0; r < 4; ++r) {
    EXPECT_EQ(l.runs[r].first, expect[r][0]) << r;
    EXPECT_EQ(l.runs[r].last_vobu, expect[r][1]) << r;
    EXPECT_EQ(l.runs[r].last, expect[r][2]) << r;
  }
  const VobsCell c1 = vobs_cell(m, l, 1, 1);
  const VobsCell c2 = vobs_cell(m, l, 1, 2);
  const VobsCell c3 = vobs_cell(m, l, 1, 3);
  EXPECT_TRUE(c1.measured && c2.measured && c3.measured);
  EXPECT_EQ(c1.duration, 162000);
  EXPECT_EQ(c2.duration, 216000);
  // 162960 is 589560 - 426600: the start of VOBU 7 to the longer end of VOBU 9.
  EXPECT_EQ(c3.duration, 162960);
  EXPECT_EQ(c1.vobus, 3u);
  EXPECT_EQ(c2.vobus, 4u);
  EXPECT_EQ(c3.first, 324u);
  EXPECT_EQ(c3.last_vobu, 424u);
  EXPECT_EQ(c3.last, 491u);
  EXPECT_FALSE(vobs_cell(m, l, 1, 4).measured);
}

TEST(VobsExample, TimesAndDurations) {
  int64_t frames = 0;
  int64_t frame = 0;
  ASSERT_TRUE(vobs_time_frames(vobs_test::bcd_time(0, 0, 0x01, 0x60), frames, frame));
  EXPECT_EQ(frames, 45);
  EXPECT_EQ(frame, 3600);
  ASSERT_TRUE(vobs_time_frames(vobs_test::bcd_time(0, 0, 0x02, 0x50), frames, frame));
  EXPECT_EQ(frames, 60);
  ASSERT_TRUE(vobs_time_frames(vobs_test::bcd_time(0, 0, 0x06, 0x40), frames, frame));
  EXPECT_EQ(frames, 150);
  // Cell 3: 45 frames written for 162 960 ticks, -960 ticks (-10.666667 ms): within a frame.
  EXPECT_EQ(45 * 3600 - 162960, -960);

  const VobsMeasure m = vobs_test::measure_of(example_navs(), kVobsSectors);
  VobsLayout l;
  vobs_layout(m, l);
  const VobsDomainIfo d = example_ifo();
  VobsTimeline tl;
  // The spans count from 0 at the first VOBU's 48600, so span k starts at 54000k.
  vobs_timeline(m, l, d.pgcs[0], true, tl);
  ASSERT_TRUE(tl.measured);
  EXPECT_EQ(tl.duration, 540960);
  ASSERT_EQ(tl.spans.size(), 10u);
  EXPECT_EQ(tl.spans[1].start, 54000);
  EXPECT_EQ(tl.spans[1].end, 108000);
  EXPECT_EQ(tl.spans[3].start, 162000);
  EXPECT_EQ(tl.spans[9].start, 486000);
  EXPECT_EQ(tl.spans[9].end, 540960);
  EXPECT_EQ(vobs_tmap_count(tl.duration, 1, 90000), 6);

  // The acceptable VOBU of each step: the entries as written.
  const uint64_t right[6] = {34, 128, 226, 275, 373, 424};
  std::vector<size_t> acceptable;
  // Step j falls at j seconds. 90000 lies in span 1 (54000 to 108000, sector 34). 270000 is both
  // the end of span 4 and the start of span 5, and only span 5 is picked. 540000 lies in the last
  // span, which runs to 540960.
  for (int j = 1; j <= 6; ++j) {
    vobs_acceptable(tl, j * 90000, acceptable);
    ASSERT_EQ(acceptable.size(), 1u) << j;
    EXPECT_EQ(tl.spans[acceptable[0]].sector, right[j - 1]) << j;
  }
}

TEST(VobsExample, TheDiscAsWrittenPasses) {
  const VobsMeasure m = vobs_test::measure_of(example_navs(), kVobsSectors);
  VobsLayout l;
  vobs_layout(m, l);
  vobs_test::Rows rows;
  run_all(m, l, example_ifo(), rows);
  // The streamed message is built only when the expectation fails, so rows[0] is read only when a
  // row exists.
  EXPECT_TRUE(rows.rows.empty()) << rows.rows[0].rule << " " << rows.rows[0].entry;
}

TEST(VobsExample, AWrongTimeMapEntry) {
  const VobsMeasure m = vobs_test::measure_of(example_navs(), kVobsSectors);
  VobsLayout l;
  vobs_layout(m, l);
  VobsDomainIfo d = example_ifo();
  // 0x51 is sector 81 where 34 is acceptable, so the single row has amount 81 - 34 = 47 and points
  // at entry 1 and sector 34.
  d.tmaps[0].entries[0].value = 0x51;
  vobs_test::Rows rows;
  run_all(m, l, d, rows);
  ASSERT_EQ(rows.rows.size(), 1u);
  const vobs_test::Row& r = rows.rows[0];
  EXPECT_EQ(r.rule, "ifo-tmap");
  EXPECT_EQ(r.sub, 'd');
  EXPECT_EQ(r.file, "VTS_01_0.IFO");
  EXPECT_TRUE(r.has_offset);
  EXPECT_EQ(r.offset, kTmapOffset + 4);
  EXPECT_TRUE(r.has_sector);
  EXPECT_EQ(r.sector, 34u);
  EXPECT_EQ(r.entry, "VTS_TMAPT 1 entry 1");
  EXPECT_EQ(r.amount, 47);
}

}  // namespace
