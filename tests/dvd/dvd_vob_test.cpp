// The DVD layer on a VOB file authored by dvdauthor, walked by psSIFT's own decoders: the
// first 10 VOBUs (959 packs) of its VTS_01_1.VOB. The fields of the first NAV pack are those
// a hex dump shows; the file breaks no rule; a copy with one field one off breaks exactly the
// rule of that field.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "dvd/dvd_decoders.h"
#include "support/temp_files.h"

namespace {

const std::string kVob =
    std::string(PSSIFT_TEST_DATA) + "/../dvd/data/dvdauthor_VTS_01_1_first_10_vobus.VOB";

std::string describe(const std::vector<DvdViolation>& vs) {
  std::string out;
  for (const DvdViolation& v : vs) {
    char text[64];
    dvd_format_seconds(v.amount_num, v.amount_den, text);
    out += std::string(check_rule_name(v.rule)) + "/" + std::to_string(v.sub) + "@" +
           std::to_string(v.offset) + "=" + text + " ";
  }
  return out.empty() ? "none" : out;
}

TEST(DvdVob, FirstNavPackAsTheHexDumpShowsIt) {
  const dvd_test::DecodedRun run = dvd_test::decode_file(kVob);
  ASSERT_EQ(run.rows.size(), 10u);
  const DvdNavRow& r = run.rows[0];
  // xxd: 0x2d PCI lbn 00000000; 0x39 s_ptm 00002eec; 0x3d e_ptm 0000c76b; 0x41 00000000;
  // 0x407 scr 00000000; 0x40b lbn 0; 0x40f vobu_ea 0000003a; 0x413.. refs 7, 9, 0x0c;
  // 0x41f vob_idn 0001; 0x422 c_idn 01; 0x4f1 next_video 8000003b; 0x541 next_vobu
  // 8000003b; 0x545 prev_vobu 3fffffff; 0x595 prev_video bfffffff.
  ASSERT_TRUE(r.decoded);
  EXPECT_EQ(r.pack, 0u);
  EXPECT_EQ(r.lbn, 0u);
  EXPECT_EQ(r.scr, 0u);
  EXPECT_EQ(r.vobu_s_ptm, 12012u);
  EXPECT_EQ(r.vobu_e_ptm, 51051u);
  EXPECT_EQ(r.vobu_se_e_ptm, 0u);
  EXPECT_EQ(r.vobu_ea, 58u);
  EXPECT_EQ(r.ref_ea[0], 7u);
  EXPECT_EQ(r.ref_ea[1], 9u);
  EXPECT_EQ(r.ref_ea[2], 12u);
  EXPECT_EQ(r.vob_idn, 1);
  EXPECT_EQ(r.c_idn, 1);
  EXPECT_EQ(r.next_video, 0x8000003Bu);
  EXPECT_EQ(r.next_vobu, 0x8000003Bu);
  EXPECT_EQ(r.prev_vobu, 0x3FFFFFFFu);
  EXPECT_EQ(r.prev_video, 0xBFFFFFFFu);
  EXPECT_EQ(r.vobu_packs, 59u);
  EXPECT_EQ(r.duration, 39039);
  char line[512];
  dvd_nav_csv(r, line, sizeof line);
  EXPECT_STREQ(line,
               "0,0,0,0,0,12012,51051,0,58,7,9,12,1,1,0x8000003B,0x8000003B,0x3FFFFFFF,"
               "0xBFFFFFFF,59,13,0.133467,0.567233,0.433767");
}

TEST(DvdVob, AuthoredFileBreaksNoRule) {
  const dvd_test::DecodedRun run = dvd_test::decode_file(kVob);
  EXPECT_EQ(describe(run.violations), "none");
  EXPECT_EQ(run.summary.nav_packs, 10u);
  EXPECT_EQ(run.summary.cells, 1u);
}

// A field of the third NAV pack (pack 159), one off.
struct Patch {
  const char* name;
  uint32_t pos;    // in the pack
  int size;        // bytes of the field
  int32_t delta;
  const char* expected;  // rule/sub=amount
  uint32_t reported = 0;  // the position reported when not pos
};

void PrintTo(const Patch& p, std::ostream* os) { *os << p.name; }

class DvdVobPatch : public ::testing::TestWithParam<Patch> {};

TEST_P(DvdVobPatch, OneFieldOneOff) {
  const Patch& p = GetParam();
  std::ifstream in(kVob, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 959u * 2048);
  const size_t at = 159 * 2048 + p.pos;
  uint32_t v = 0;
  for (int i = 0; i < p.size; ++i) v = (v << 8) | bytes[at + static_cast<size_t>(i)];
  v = static_cast<uint32_t>(static_cast<int64_t>(v) + p.delta);
  for (int i = p.size - 1; i >= 0; --i) {
    bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v);
    v >>= 8;
  }
  test_support::TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.file("patched_VTS_01_1.VOB");
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  const dvd_test::DecodedRun run = dvd_test::decode_file(path);
  const size_t reported = 159 * 2048 + (p.reported != 0 ? p.reported : p.pos);
  const std::string expected = std::string(p.expected).insert(
      std::string(p.expected).find('='), "@" + std::to_string(reported));
  EXPECT_EQ(describe(run.violations), expected + " ");
}

INSTANTIATE_TEST_SUITE_P(
    Fields, DvdVobPatch,
    ::testing::Values(Patch{"pci_lbn", 45, 4, 1, "nav-lbn/1=-1.000000", 1035},
                      Patch{"s_ptm", 57, 4, 1, "vobu-ptm/1=0.011111"},
                      Patch{"e_ptm", 61, 4, -1, "vobu-ptm/3=-0.011111"},
                      Patch{"se_e_ptm", 65, 4, 1, "vobu-ptm/4=0.011111"},
                      Patch{"nv_pck_scr", 1031, 4, 1, "nav-scr/0=0.011111"},
                      Patch{"dsi_lbn", 1035, 4, 1, "nav-lbn/1=1.000000"},
                      Patch{"vobu_ea", 1039, 4, 1, "vobu-ea/0=1.000000"},
                      Patch{"ref1_ea", 1043, 4, 1, "vobu-ref-ea/0=1.000000"},
                      Patch{"ref3_ea", 1051, 4, -1, "vobu-ref-ea/0=-1.000000"},
                      Patch{"next_video", 1265, 4, 1, "vobu-sri/0=101.000000"},
                      Patch{"fwda_1", 1341, 4, 1, "vobu-sri/0=1.000000"},
                      Patch{"next_vobu", 1345, 4, 1, "vobu-sri/0=101.000000"},
                      Patch{"prev_vobu", 1349, 4, -1, "vobu-sri/0=99.000000"},
                      Patch{"bwda_1", 1353, 4, 1, "vobu-sri/0=101.000000"},
                      Patch{"prev_video", 1429, 4, 1, "vobu-sri/0=101.000000"},
                      Patch{"a_synca_0", 1433, 2, 1, "vobu-synci/0=14.000000"},
                      Patch{"sp_synca_0", 1449, 4, 1, "vobu-synci/0=1.000000"}),
    [](const ::testing::TestParamInfo<Patch>& i) { return i.param.name; });

}  // namespace

namespace {

// Three cells (chapters at 0, 3 and 6 s of a 9 s NTSC title) authored by dvdauthor 0.7.2 from
// an ffmpeg -target ntsc-dvd stream: 15 VOBUs, 5 in each cell.
const std::string kCells =
    std::string(PSSIFT_TEST_DATA) + "/../dvd/data/dvdauthor_three_cells_VTS_01_1.VOB";

// The file with a 32-bit field of one NAV pack set to value, walked.
dvd_test::DecodedRun decode_with(const std::string& source, uint64_t at, uint32_t value) {
  std::ifstream in(source, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (int i = 3; i >= 0; --i) {
    bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value);
    value >>= 8;
  }
  test_support::TempDir dir;
  const std::string path = dir.file("patched_VTS_01_1.VOB");
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  return dvd_test::decode_file(path);
}

TEST(DvdVobCells, AuthoredCellsBreakNoRule) {
  const dvd_test::DecodedRun run = dvd_test::decode_file(kCells);
  EXPECT_EQ(describe(run.violations), "none");
  EXPECT_EQ(run.summary.nav_packs, 15u);
  EXPECT_EQ(run.summary.cells, 3u);
  ASSERT_EQ(run.rows.size(), 15u);
  // The last VOBU of the first cell points nowhere forward; the first of the second nowhere back.
  EXPECT_EQ(run.rows[4].next_vobu, 0x3FFFFFFFu);
  EXPECT_EQ(run.rows[5].prev_vobu, 0x3FFFFFFFu);
}

TEST(DvdVobCells, PointersAcrossACellBoundary) {
  // NAV 4 (pack 141) is the last of cell 1; NAV 5 (pack 178) the first of cell 2.
  const uint64_t nav4 = 141 * 2048;
  const uint64_t nav5 = 178 * 2048;
  EXPECT_EQ(describe(decode_with(kCells, nav4 + 1345, 0x80000025).violations),
            "vobu-sri/0@" + std::to_string(nav4 + 1345) + "=37.000000 ");
  EXPECT_EQ(describe(decode_with(kCells, nav5 + 1429, 0x80000025).violations),
            "vobu-sri/0@" + std::to_string(nav5 + 1429) + "=37.000000 ");
}

}  // namespace
