// The rules that hold a domain's IFO tables against its VOBS, case by case: a small VOBS of
// NAV packs, the IFO values each case writes, and the rows that come.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "disc/vobs_fixture.h"

namespace {

using vobs_test::bcd_time;
using vobs_test::NavAt;
using vobs_test::pgc_cell;
using vobs_test::Row;
using vobs_test::Rows;

// Two cells of two VOBUs each, PAL: 1 s a cell.
std::vector<NavAt> two_cells() {
  return {NavAt{0, 1, 1, 0, 45000}, NavAt{10, 1, 1, 45000, 90000},
          NavAt{20, 1, 2, 90000, 135000}, NavAt{30, 1, 2, 135000, 180000}};
}

struct Case {
  VobsMeasure m;
  VobsLayout l;
  VobsDomainIfo d = vobs_test::title_domain();
  explicit Case(const std::vector<NavAt>& navs, uint64_t sectors = 40)
      : m(vobs_test::measure_of(navs, sectors)) {
    vobs_layout(m, l);
  }
};

std::string describe(const std::vector<Row>& rows) {
  std::string out;
  for (const Row& r : rows) {
    out += r.rule + "(" + std::string(1, r.sub != 0 ? r.sub : '-') + ") " + r.file + "@" +
           (r.has_offset ? std::to_string(r.offset) : std::string("")) + " s" +
           (r.has_sector ? std::to_string(r.sector) : std::string("")) + " [" + r.entry + "] " +
           std::to_string(r.amount) + (r.ticks ? "t" : "") + "\n";
  }
  return out;
}

// ---- ifo-admap ----

std::string admap(const std::vector<uint32_t>& sectors) {
  Case c(two_cells());
  c.d.admap.read = true;
  for (size_t i = 0; i < sectors.size(); ++i) {
    c.d.admap.entries.push_back(VobsAdmapEntry{sectors[i], 0x100 + 4 * i});
  }
  Rows rows;
  vobs_rule_admap(c.m, c.d, rows.sink());
  return describe(rows.rows);
}

TEST(VobsRules, Admap) {
  EXPECT_EQ(admap({0, 10, 20, 30}), "");
  EXPECT_EQ(admap({0, 20, 10, 30}),
            "ifo-admap(a) VTS_01_0.IFO@264 s [VTS_VOBU_ADMAP 3] 10\n");
  EXPECT_EQ(admap({0, 10, 15, 30}),
            "ifo-admap(b) VTS_01_0.IFO@264 s [VTS_VOBU_ADMAP 3] 15\n"
            "ifo-admap(c) VTS_01_0.IFO@ s20 [VTS_VOBU_ADMAP] 20\n");
  EXPECT_EQ(admap({0, 10, 10, 20, 30}),
            "ifo-admap(a) VTS_01_0.IFO@264 s [VTS_VOBU_ADMAP 3] 10\n");
  EXPECT_EQ(admap({}),
            "ifo-admap(c) VTS_01_0.IFO@ s0 [VTS_VOBU_ADMAP] 0\n"
            "ifo-admap(c) VTS_01_0.IFO@ s10 [VTS_VOBU_ADMAP] 10\n"
            "ifo-admap(c) VTS_01_0.IFO@ s20 [VTS_VOBU_ADMAP] 20\n"
            "ifo-admap(c) VTS_01_0.IFO@ s30 [VTS_VOBU_ADMAP] 30\n");
}

// ---- ifo-cell-adt ----

struct Adt {
  uint16_t vob;
  uint8_t cell;
  uint32_t start;
  uint32_t last;
};

std::string cell_adt(const std::vector<NavAt>& navs, uint16_t vobs, const std::vector<Adt>& entries) {
  Case c(navs);
  c.d.cadt.read = true;
  c.d.cadt.vobs = vobs;
  c.d.cadt.offset = 0x800;
  for (size_t i = 0; i < entries.size(); ++i) {
    const Adt& a = entries[i];
    c.d.cadt.entries.push_back(VobsAdtEntry{a.vob, a.cell, a.start, a.last, 0x808 + 12 * i});
  }
  Rows rows;
  vobs_rule_cell_adt(c.m, c.l, c.d, rows.sink());
  return describe(rows.rows);
}

TEST(VobsRules, CellAdt) {
  EXPECT_EQ(cell_adt(two_cells(), 1, {{1, 1, 0, 19}, {1, 2, 20, 39}}), "");
  EXPECT_EQ(cell_adt(two_cells(), 2, {{1, 1, 0, 19}, {1, 2, 20, 39}}),
            "ifo-cell-adt(a) VTS_01_0.IFO@2048 s [VTS_C_ADT] 1\n");
  EXPECT_EQ(cell_adt(two_cells(), 1, {{1, 1, 1, 19}, {1, 2, 20, 38}}),
            "ifo-cell-adt(c) VTS_01_0.IFO@2060 s0 [VTS_C_ADT 1] 1\n"
            "ifo-cell-adt(d) VTS_01_0.IFO@2076 s39 [VTS_C_ADT 2] -1\n");
  EXPECT_EQ(cell_adt(two_cells(), 1, {{1, 1, 0, 19}, {1, 3, 20, 39}}),
            "ifo-cell-adt(b) VTS_01_0.IFO@2068 s [VTS_C_ADT 2] 0\n"
            "ifo-cell-adt(e) VTS_01_0.IFO@ s20 [VTS_C_ADT] 0\n");
  // Interleaved: cell 1 in two runs. One entry takes the whole cell; one entry a run pairs
  // with the runs in order.
  const std::vector<NavAt> woven = {NavAt{0, 1, 1, 0, 45000}, NavAt{10, 1, 2, 0, 45000},
                                      NavAt{20, 1, 1, 45000, 90000},
                                      NavAt{30, 1, 2, 45000, 90000}};
  EXPECT_EQ(cell_adt(woven, 1, {{1, 1, 0, 29}, {1, 2, 10, 39}}), "");
  EXPECT_EQ(cell_adt(woven, 1, {{1, 1, 0, 9}, {1, 2, 10, 19}, {1, 1, 20, 29}, {1, 2, 30, 39}}),
            "");
  EXPECT_EQ(cell_adt(woven, 1, {{1, 1, 0, 9}, {1, 2, 10, 39}}),
            "ifo-cell-adt(d) VTS_01_0.IFO@2064 s29 [VTS_C_ADT 1] -20\n");
  EXPECT_EQ(cell_adt(woven, 1, {{1, 1, 0, 9}, {1, 1, 20, 29}, {1, 1, 40, 49}, {1, 2, 10, 39}}),
            "ifo-cell-adt(b) VTS_01_0.IFO@2080 s [VTS_C_ADT 3] 0\n");
}

// ---- ifo-cell-addr, ifo-cell-time, ifo-pgc-time ----

VobsPgc two_cell_pgc(VobsTime time, VobsTime t1, VobsTime t2) {
  VobsPgc pgc = vobs_test::pgc_named("VTS_PGCIT 1", 0x400, time);
  pgc.cells.push_back(pgc_cell(1, 1, t1, 0, 10, 19, 0x500));
  pgc.cells.push_back(pgc_cell(1, 2, t2, 20, 30, 39, 0x518));
  return pgc;
}

std::string pgc_rules(const std::vector<NavAt>& navs, const VobsPgc& pgc) {
  Case c(navs);
  c.d.pgcs_read = true;
  c.d.pgcs.push_back(pgc);
  Rows rows;
  vobs_rule_cell_addr(c.m, c.l, c.d, rows.sink());
  vobs_rule_cell_time(c.m, c.l, c.d, rows.sink());
  vobs_rule_pgc_time(c.m, c.l, c.d, rows.sink());
  return describe(rows.rows);
}

TEST(VobsRules, CellAddresses) {
  const VobsTime second = bcd_time(0, 0, 1, 0x40);
  const VobsTime two = bcd_time(0, 0, 2, 0x40);
  EXPECT_EQ(pgc_rules(two_cells(), two_cell_pgc(two, second, second)), "");
  VobsPgc pgc = two_cell_pgc(two, second, second);
  pgc.cells[0].first_vobu = 1;
  pgc.cells[0].last = 20;
  pgc.cells[1].last_vobu = 20;
  EXPECT_EQ(pgc_rules(two_cells(), pgc),
            "ifo-cell-addr(b) VTS_01_0.IFO@1288 s0 [VTS_PGCIT 1 cell 1] 1\n"
            "ifo-cell-addr(d) VTS_01_0.IFO@1300 s19 [VTS_PGCIT 1 cell 1] 1\n"
            "ifo-cell-addr(c) VTS_01_0.IFO@1320 s30 [VTS_PGCIT 1 cell 2] -10\n");
  pgc = two_cell_pgc(two, second, second);
  pgc.cells[1].cell_id = 3;
  // Not measured: (a), and neither the cell's time nor the PGC's is judged.
  EXPECT_EQ(pgc_rules(two_cells(), pgc),
            "ifo-cell-addr(a) VTS_01_0.IFO@1312 s [VTS_PGCIT 1 cell 2] 0\n");
}

TEST(VobsRules, CellAndPgcTimes) {
  const VobsTime second = bcd_time(0, 0, 1, 0x40);
  // A frame off is a row; less is not.
  EXPECT_EQ(pgc_rules(two_cells(), two_cell_pgc(bcd_time(0, 0, 2, 0x40), bcd_time(0, 0, 1, 0x41),
                                                second)),
            "ifo-cell-time(-) VTS_01_0.IFO@1284 s0 [VTS_PGCIT 1 cell 1] 3600t\n");
  EXPECT_EQ(pgc_rules(two_cells(), two_cell_pgc(bcd_time(0, 0, 2, 0x41), second, second)),
            "ifo-pgc-time(-) VTS_01_0.IFO@1028 s [VTS_PGCIT 1] 3600t\n");
  EXPECT_EQ(pgc_rules(two_cells(), two_cell_pgc(bcd_time(0, 0, 1, 0x64), second, second)),
            "ifo-pgc-time(-) VTS_01_0.IFO@1028 s [VTS_PGCIT 1] -3600t\n");
  // Times that are not valid are not judged here.
  EXPECT_EQ(pgc_rules(two_cells(), two_cell_pgc(bcd_time(0, 0, 0x1A, 0x40),
                                                bcd_time(0, 0, 1, 0x00), bcd_time(0, 0x60, 1, 0x40))),
            "");
  // Cells a little off either way (the last VOBU carried to the audio's end, a rounded time).
  std::vector<NavAt> navs = two_cells();
  navs[3].e_ptm = 180000 + 3599;
  EXPECT_EQ(pgc_rules(navs, two_cell_pgc(bcd_time(0, 0, 2, 0x40), second, second)), "");
  navs[3].e_ptm = 180000 + 3600;
  EXPECT_EQ(pgc_rules(navs, two_cell_pgc(bcd_time(0, 0, 2, 0x40), second, second)),
            "ifo-cell-time(-) VTS_01_0.IFO@1308 s20 [VTS_PGCIT 1 cell 2] -3600t\n"
            "ifo-pgc-time(-) VTS_01_0.IFO@1028 s [VTS_PGCIT 1] -3600t\n");
  // At 29.97 Hz a frame is 3 003 ticks: 30 frames written for 90 090 ticks.
  const std::vector<NavAt> ntsc = {NavAt{0, 1, 1, 0, 45045}, NavAt{10, 1, 1, 45045, 90090},
                                     NavAt{20, 1, 2, 90090, 135135},
                                     NavAt{30, 1, 2, 135135, 180180}};
  const VobsTime ntsc_second = bcd_time(0, 0, 1, 0xC0);
  EXPECT_EQ(pgc_rules(ntsc, two_cell_pgc(bcd_time(0, 0, 2, 0xC0), ntsc_second, ntsc_second)), "");
  EXPECT_EQ(pgc_rules(ntsc, two_cell_pgc(bcd_time(0, 0, 2, 0xC0), bcd_time(0, 0, 1, 0xC1),
                                         ntsc_second)),
            "ifo-cell-time(-) VTS_01_0.IFO@1284 s0 [VTS_PGCIT 1 cell 1] 3003t\n");
}

TEST(VobsRules, AngleBlocksCountTheirFirstCell) {
  // Cells 1 and 2 are the two angles of one block: the PGC lasts one of them.
  VobsPgc pgc = two_cell_pgc(bcd_time(0, 0, 1, 0x40), bcd_time(0, 0, 1, 0x40),
                             bcd_time(0, 0, 1, 0x40));
  pgc.cells[0].category[0] = 0x50;  // block mode 01 (first), type 01 (angle)
  pgc.cells[1].category[0] = 0xD0;  // block mode 11 (last), type 01
  EXPECT_EQ(pgc_rules(two_cells(), pgc), "");
  // The later angle's cell unmeasured: only ifo-cell-addr tells.
  pgc.cells[1].cell_id = 9;
  EXPECT_EQ(pgc_rules(two_cells(), pgc),
            "ifo-cell-addr(a) VTS_01_0.IFO@1312 s [VTS_PGCIT 1 cell 2] 0\n");
  // Without the block, both count.
  pgc.cells[1].cell_id = 2;
  pgc.cells[0].category[0] = 0;
  pgc.cells[1].category[0] = 0;
  EXPECT_EQ(pgc_rules(two_cells(), pgc),
            "ifo-pgc-time(-) VTS_01_0.IFO@1028 s [VTS_PGCIT 1] -90000t\n");
}

// ---- ifo-tmap ----

std::string tmap(const std::vector<NavAt>& navs, VobsTime time, uint8_t tmu, uint16_t count,
                 const std::vector<uint32_t>& entries) {
  Case c(navs, navs.back().sector + 10);
  c.d.pgcs_read = true;
  VobsPgc pgc = vobs_test::pgc_named("VTS_PGCIT 1", 0x400, time);
  for (const NavAt& n : navs) {
    bool known = false;
    for (const VobsPgcCell& pc : pgc.cells) known = known || pc.cell_id == n.cell;
    if (!known) pgc.cells.push_back(pgc_cell(n.vob, n.cell, time, 0, 0, 0, 0x500));
  }
  c.d.pgcs.push_back(pgc);
  c.d.tmaps_read = true;
  VobsTmap map;
  map.tmu = tmu;
  map.offset = 0x900;
  map.count = count;
  for (size_t j = 0; j < entries.size(); ++j) {
    map.entries.push_back(VobsTmapEntry{entries[j], 0x904 + 4 * j});
  }
  c.d.tmaps.push_back(map);
  Rows rows;
  vobs_rule_tmap(c.m, c.l, c.d, rows.sink());
  return describe(rows.rows);
}

std::vector<NavAt> ntsc_navs() {
  // Ten VOBUs of 15 frames at 29.97 Hz, 450 450 ticks: five seconds of 90 090 ticks.
  std::vector<NavAt> navs;
  for (uint32_t k = 0; k < 10; ++k) navs.push_back(NavAt{10 * k, 1, 1, 45045 * k, 45045 * (k + 1)});
  return navs;
}

TEST(VobsRules, TimeMapCountsAtBothSeconds) {
  const VobsTime time = bcd_time(0, 0, 5, 0xC0);
  // Steps at 90 090: sectors 20, 40, 60, 80; at 90 000: 10, 30, 50, 70, 90.
  EXPECT_EQ(tmap(ntsc_navs(), time, 1, 4, {20, 40, 60, 80}), "");
  EXPECT_EQ(tmap(ntsc_navs(), time, 1, 5, {10, 30, 50, 70, 90}), "");
  EXPECT_EQ(tmap(ntsc_navs(), time, 1, 6, {20, 40, 60, 80, 90, 90}),
            "ifo-tmap(c) VTS_01_0.IFO@2306 s [VTS_TMAPT 1] 2\n");
  // Entries 2 and 4 are right at 90 000 ticks; entry 3 at neither second.
  EXPECT_EQ(tmap(ntsc_navs(), time, 1, 4, {20, 30, 0x80000000 | 40, 70}),
            "ifo-tmap(d) VTS_01_0.IFO@2316 s60 [VTS_TMAPT 1 entry 3] -20\n");
  EXPECT_EQ(tmap(ntsc_navs(), time, 2, 2, {40, 80}), "");
  EXPECT_EQ(tmap(ntsc_navs(), time, 0, 2, {40, 80}),
            "ifo-tmap(b) VTS_01_0.IFO@2304 s [VTS_TMAPT 1] 0\n");
  EXPECT_EQ(tmap(ntsc_navs(), time, 0, 0, {}), "");
}

TEST(VobsRules, TimeMapGapsAndTheEnd) {
  // PAL; a gap between 80 000 and 100 000 ticks: t = 90 000 takes the VOBU before it or the one
  // after it.
  const std::vector<NavAt> navs = {NavAt{0, 1, 1, 0, 45000}, NavAt{10, 1, 1, 45000, 80000},
                                     NavAt{20, 1, 1, 100000, 150000},
                                     NavAt{30, 1, 1, 150000, 200000}};
  const VobsTime time = bcd_time(0, 0, 2, 0x40 | 0x05);  // 55 frames: 198 000 ticks
  EXPECT_EQ(tmap(navs, time, 1, 2, {10, 30}), "");
  EXPECT_EQ(tmap(navs, time, 1, 2, {20, 30}), "");
  EXPECT_EQ(tmap(navs, time, 1, 2, {0, 30}),
            "ifo-tmap(d) VTS_01_0.IFO@2308 s10 [VTS_TMAPT 1 entry 1] -10\n");
  // Entries past the end of the last span: the last NAV pack.
  EXPECT_EQ(tmap(navs, time, 1, 3, {10, 30, 30}),
            "ifo-tmap(c) VTS_01_0.IFO@2306 s [VTS_TMAPT 1] 1\n");
  EXPECT_EQ(tmap(navs, time, 1, 3, {10, 30, 20}),
            "ifo-tmap(c) VTS_01_0.IFO@2306 s [VTS_TMAPT 1] 1\n"
            "ifo-tmap(d) VTS_01_0.IFO@2316 s30 [VTS_TMAPT 1 entry 3] -10\n");
  // A time that is not valid: nothing judged.
  EXPECT_EQ(tmap(navs, bcd_time(0, 0, 2, 0x00), 1, 9, {0}), "");
}

TEST(VobsRules, TimeMapTiesTakeEveryVobu) {
  // Two VOBUs end at 80 000 (overlapping spans), two begin at 100 000: all four acceptable,
  // the amount against the first in timeline order.
  VobsTimeline tl;
  tl.measured = true;
  tl.spans = {VobsSpan{0, 80000, 0}, VobsSpan{40000, 80000, 10}, VobsSpan{100000, 150000, 20},
              VobsSpan{100000, 120000, 30}, VobsSpan{150000, 160000, 40}};
  std::vector<size_t> acceptable;
  vobs_acceptable(tl, 90000, acceptable);
  EXPECT_EQ(acceptable, (std::vector<size_t>{0, 1, 2, 3}));
  vobs_acceptable(tl, 110000, acceptable);
  EXPECT_EQ(acceptable, (std::vector<size_t>{2, 3}));
  vobs_acceptable(tl, 160000, acceptable);
  EXPECT_EQ(acceptable, (std::vector<size_t>{4}));
  vobs_acceptable(tl, 150000, acceptable);
  EXPECT_EQ(acceptable, (std::vector<size_t>{4}));
  EXPECT_EQ(vobs_tmap_count(1, 1, 90000), 0);
  EXPECT_EQ(vobs_tmap_count(90000, 1, 90000), 0);
  EXPECT_EQ(vobs_tmap_count(90001, 1, 90000), 1);
  EXPECT_EQ(vobs_tmap_count(-5, 1, 90000), 0);
}

// ---- ifo-attr ----

// A way back to two files, split at VOBS offset 4096.
bool two_files(void*, uint64_t offset, VobsPlace& out) {
  std::snprintf(out.file, sizeof out.file, "%s", offset < 4096 ? "VTS_01_1.VOB" : "VTS_01_2.VOB");
  out.offset = offset < 4096 ? offset : offset - 4096;
  return true;
}

void header(VobsGather& g, uint64_t offset, uint16_t w, uint16_t h, uint8_t aspect, uint8_t rate,
            bool mpeg2) {
  PacketRecord p;
  p.offset = offset - 9;
  p.stream_id = 0xE0;
  p.payload_offset = offset;
  vobs_packet(g, p);
  const uint8_t bytes[] = {0x00, 0x00, 0x01, 0xB3, static_cast<uint8_t>(w >> 4),
                           static_cast<uint8_t>((w & 0x0F) << 4 | h >> 8),
                           static_cast<uint8_t>(h & 0xFF), static_cast<uint8_t>(aspect << 4 | rate),
                           0x00, 0x00, 0x01, static_cast<uint8_t>(mpeg2 ? 0xB5 : 0xB8),
                           0x14, 0x00};
  vobs_payload(g, bytes, sizeof bytes);
}

void stream(VobsGather& g, uint64_t offset, uint8_t id, uint8_t sub) {
  PacketRecord p;
  p.offset = offset;
  p.stream_id = id;
  p.has_substream = id == 0xBD;
  p.substream = sub;
  p.payload_offset = offset + 9;
  vobs_packet(g, p);
}

VobsAttributes attributes(uint8_t video0, uint8_t video1, uint16_t audio, uint16_t sub) {
  VobsAttributes a;
  a.read = true;
  a.video[0] = video0;
  a.video[1] = video1;
  a.video_offset = 0x200;
  a.audio_count = audio;
  a.audio_count_offset = 0x202;
  for (int i = 0; i < 8; ++i) a.audio_offset[i] = 0x204 + 8 * static_cast<uint64_t>(i);
  a.subpicture_count = sub;
  a.subpicture_count_offset = 0x254;
  return a;
}

std::string attr(const VobsMeasure& m, const VobsAttributes& a,
                 const std::vector<VobsPgc>& pgcs = {}) {
  VobsDomainIfo d = vobs_test::title_domain();
  d.attributes = a;
  d.pgcs_read = true;
  d.pgcs = pgcs;
  Rows rows;
  vobs_rule_attr(m, d, VobsLocate{nullptr, two_files}, rows.sink());
  return describe(rows.rows);
}

TEST(VobsRules, AttributesAgainstTheVideo) {
  VobsGather g;
  vobs_gather_start(g);
  header(g, 100, 720, 576, 2, 3, true);
  header(g, 5000, 704, 576, 3, 3, true);
  header(g, 9000, 704, 576, 3, 3, true);
  vobs_end(g, 10000, 10000);
  const VobsMeasure& m = g.measure;
  // MPEG-2, PAL, 4:3, 720 wide: the second header breaks the size and the aspect.
  EXPECT_EQ(attr(m, attributes(0x50, 0x00, 0, 0)),
            "ifo-attr(c) VTS_01_2.VOB@904 s2 [VTSI_MAT] 704\n"
            "ifo-attr(d) VTS_01_2.VOB@904 s2 [VTSI_MAT] 3\n");
  // 704 wide at 16:9: the first header.
  EXPECT_EQ(attr(m, attributes(0x5C, 0x04, 0, 0)),
            "ifo-attr(c) VTS_01_1.VOB@100 s0 [VTSI_MAT] 720\n"
            "ifo-attr(d) VTS_01_1.VOB@100 s0 [VTSI_MAT] 2\n");
  // MPEG-1, NTSC, 720 x 480: the coding, the rate and the lines of the first header.
  EXPECT_EQ(attr(m, attributes(0x00, 0x00, 0, 0)),
            "ifo-attr(a) VTS_01_1.VOB@100 s0 [VTSI_MAT] 2\n"
            "ifo-attr(b) VTS_01_1.VOB@100 s0 [VTSI_MAT] 3\n"
            "ifo-attr(c) VTS_01_1.VOB@100 s0 [VTSI_MAT] 576\n"
            "ifo-attr(d) VTS_01_2.VOB@904 s2 [VTSI_MAT] 3\n");
  // A standard of neither: every rate is wrong, the size is not judged; aspect 1 is wrong
  // with every header.
  EXPECT_EQ(attr(m, attributes(0x64, 0x00, 0, 0)),
            "ifo-attr(b) VTS_01_1.VOB@100 s0 [VTSI_MAT] 3\n"
            "ifo-attr(d) VTS_01_1.VOB@100 s0 [VTSI_MAT] 2\n");
  // An MPEG-1 header has no aspect to judge.
  VobsGather one;
  vobs_gather_start(one);
  header(one, 100, 352, 288, 8, 3, false);
  vobs_end(one, 1000, 1000);
  EXPECT_EQ(attr(one.measure, attributes(0x10, 0x0C, 0, 0)), "");
  EXPECT_EQ(attr(one.measure, attributes(0x50, 0x0C, 0, 0)),
            "ifo-attr(a) VTS_01_1.VOB@100 s0 [VTSI_MAT] 1\n");
}

TEST(VobsRules, AttributesAgainstTheStreams) {
  VobsGather g;
  vobs_gather_start(g);
  stream(g, 100, 0xBD, 0x80);  // AC3 0
  stream(g, 200, 0xC1, 0);     // MPEG audio 1
  stream(g, 300, 0xBD, 0x20);  // subpicture 0
  stream(g, 400, 0xBD, 0x22);  // subpicture 2
  vobs_end(g, 1000, 1000);
  const VobsMeasure& m = g.measure;
  VobsAttributes a = attributes(0x50, 0x00, 3, 2);
  a.audio_coding[0] = 0;  // AC3
  a.audio_coding[1] = 6;  // DTS
  a.audio_coding[2] = 5;  // not compared
  VobsPgc pgc = vobs_test::pgc_named("VTS_PGCIT 1", 0x1000, bcd_time(0, 0, 0, 0x40));
  pgc.audio_control[0] = 0x8000;           // stream 0: AC3, as attribute 0
  pgc.audio_control[1] = 0x8100;           // stream 1: MPEG audio, attribute 1 says DTS
  pgc.audio_control[2] = 0x8500;           // stream 5: absent
  pgc.audio_control[3] = 0x8000;           // over the count: not judged here
  pgc.audio_control[4] = 0x0100;           // not available
  VobsPgc second = vobs_test::pgc_named("VTS_PGCIT 2", 0x1100, bcd_time(0, 0, 0, 0x40));
  second.audio_control[2] = 0x8100;        // stream 1 with attribute 2's code 5: not compared
  second.audio_control[1] = 0x8900;        // stream 9: over 7, not judged here
  EXPECT_EQ(attr(m, a, {pgc, second}),
            "ifo-attr(f) VTS_01_0.IFO@524 s [VTS_PGCIT 1 audio 1] 1\n"
            "ifo-attr(f) VTS_01_0.IFO@4112 s [VTS_PGCIT 1 audio 2] 5\n");
  // Counts under what is present.
  EXPECT_EQ(attr(m, attributes(0x50, 0x00, 1, 1)),
            "ifo-attr(e) VTS_01_0.IFO@514 s [VTSI_MAT] 2\n"
            "ifo-attr(g) VTS_01_0.IFO@596 s [VTSI_MAT] 2\n");
}

// ---- ifo-nav-lbn ----

TEST(VobsRules, NavLbn) {
  std::vector<NavAt> navs = two_cells();
  navs[0].decoded = false;
  VobsMeasure m = vobs_test::measure_of(navs, 40);
  Rows rows;
  const VobsLocate locate{nullptr, two_files};
  vobs_rule_nav_lbn(m, 1, VobsDomain::title, locate, rows.sink());
  EXPECT_EQ(describe(rows.rows), "");
  m.navs[1].lbn = 12;  // the first decoded NAV pack, at sector 10
  vobs_rule_nav_lbn(m, 1, VobsDomain::title, locate, rows.sink());
  EXPECT_EQ(describe(rows.rows), "ifo-nav-lbn(-) VTS_01_2.VOB@17419 s10 [] 2\n");
  m.navs[2].lbn = 0;  // a later one is nav-lbn's
  rows.rows.clear();
  m.navs[1].lbn = 10;
  vobs_rule_nav_lbn(m, 1, VobsDomain::title, locate, rows.sink());
  EXPECT_EQ(describe(rows.rows), "");
}

}  // namespace
