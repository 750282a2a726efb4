// Each rule of the DVD layer at its boundary: a clean file, one field or byte changed, and
// exactly the violation that change calls for (or none, on the accepted side).
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "dvd/dvd_harness.h"

namespace {

using dvd_test::DvdFile;
using dvd_test::DvdRun;
using dvd_test::kNone;
using dvd_test::kVideo;
using dvd_test::PictureLayout;
using dvd_test::regular_vobu;
using dvd_test::run_file;
using dvd_test::VobuLayout;

// Bytes in one pack.
constexpr uint64_t kPack = 2048;

std::string amount_text(const DvdViolation& v) {
  char text[64];
  dvd_format_seconds(v.amount_num, v.amount_den, text);
  return text;
}

std::string describe(const std::vector<DvdViolation>& vs) {
  std::string out;
  for (const DvdViolation& v : vs) {
    out += std::string(check_rule_name(v.rule)) + "/" + std::to_string(v.sub) + "@" +
           std::to_string(v.offset) + "=" + amount_text(v) + " ";
  }
  // "none" for no violations, so an expected string can say so.
  return out.empty() ? "none" : out;
}

// Six VOBUs of 20 packs, 0.6 s each from 90000; an AC3 pack at index 16 of each.
DvdFile six() {
  std::vector<VobuLayout> v;
  for (uint32_t i = 0; i < 6; ++i) {
    VobuLayout s = regular_vobu(90000 + 54000 * i);
    s.audio_index = 16;
    v.push_back(s);
  }
  return DvdFile(v);
}

// change edits the NAV fields before the bytes are laid out; patch edits the laid-out bytes;
// expected may write the offset as "@N:P".
struct Case {
  const char* name;
  std::function<void(DvdFile&)> change;
  std::function<void(std::vector<uint8_t>&)> patch;
  const char* expected;  // rule/sub@offset=amount, or "none"
};

// gtest prints only the case name for a parameter.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Absolute offset of position pos in NAV pack nav: at(1, 1039) is 40960 + 1039 = 41999.
std::string at(uint64_t nav, uint64_t pos) { return std::to_string(nav * 20 * kPack + pos); }

class DvdRuleCase : public ::testing::TestWithParam<Case> {};

// Each case must give exactly its expected string, keep all six NAV rows, and report nothing below
// the pending offset in force when the pack began.
TEST_P(DvdRuleCase, GivesExactlyTheExpectedViolation) {
  const Case& c = GetParam();
  DvdFile f = six();
  if (c.change) c.change(f);
  const DvdRun run = run_file(f, c.patch);
  std::string expected = c.expected;
  // "@N:P": NAV N, position P in its pack
  const size_t a = expected.find('@');
  const size_t colon = expected.find(':');
  if (a != std::string::npos && colon != std::string::npos) {
    const size_t eq = expected.find('=');
    const uint64_t nav = std::stoull(expected.substr(a + 1, colon - a - 1));
    const uint64_t pos = std::stoull(expected.substr(colon + 1, eq - colon - 1));
    expected = expected.substr(0, a + 1) + at(nav, pos) + expected.substr(eq) + " ";
  } else if (expected != "none") {
    expected += " ";
  }
  EXPECT_EQ(describe(run.violations), expected);
  EXPECT_EQ(run.rows.size(), 6u);
  EXPECT_EQ(run.max_pending_passed, 0u);
}

const Case kCases[] = {
    {"clean", nullptr, nullptr, "none"},
    {"lbn_dsi_differs", [](DvdFile& f) { f.fields[2].lbn += 1; }, nullptr,
     "nav-lbn/1@2:1035=1.000000"},
    {"lbn_off_the_numbering",
     [](DvdFile& f) {
       // Moving both lbn and pci_lbn keeps them equal but off the pack numbering, which is sub 2;
       // moving lbn alone is sub 1.
       f.fields[2].lbn += 1;
       f.fields[2].pci_lbn += 1;
     },
     nullptr, "nav-lbn/2@2:1035=1.000000"},
    {"scr_one_tick", [](DvdFile& f) { f.fields[3].scr += 1; }, nullptr,
     "nav-scr/0@3:1031=0.011111"},
    {"vobu_ea_one_over", [](DvdFile& f) { f.fields[1].vobu_ea += 1; }, nullptr,
     "vobu-ea/0@1:1039=1.000000"},
    {"ref1_one_under", [](DvdFile& f) { f.fields[1].ref_ea[0] -= 1; }, nullptr,
     "vobu-ref-ea/0@1:1043=-1.000000"},
    {"ref3_one_over", [](DvdFile& f) { f.fields[4].ref_ea[2] += 1; }, nullptr,
     "vobu-ref-ea/0@4:1051=1.000000"},
    {"next_vobu_one_over", [](DvdFile& f) { f.fields[1].next_vobu += 1; }, nullptr,
     "vobu-sri/0@1:1345=21.000000"},
    {"next_video_without_video_bit", [](DvdFile& f) { f.fields[1].next_video &= ~kVideo; },
     nullptr, "vobu-sri/0@1:1265=20.000000"},
    {"prev_vobu_none", [](DvdFile& f) { f.fields[2].prev_vobu = kNone; }, nullptr,
     "vobu-sri/0@2:1349=1073741823.000000"},
    {"prev_video_to_the_first_vobu", [](DvdFile& f) { f.fields[2].prev_video = kVideo | 40; },
     nullptr, "vobu-sri/0@2:1429=40.000000"},
    {"last_next_vobu_none_is_right", [](DvdFile& f) { f.fields[5].next_vobu = kNone; }, nullptr,
     "none"},
    {"fwda_half_second_to_the_next_vobu", [](DvdFile& f) { f.fields[1].fwda[18] = kVideo | 20; },
     nullptr, "vobu-sri/0@1:1341=20.000000"},
    {"fwda_half_second_none", [](DvdFile& f) { f.fields[1].fwda[18] = kNone; }, nullptr,
     "vobu-sri/0@1:1341=1073741823.000000"},
    {"fwda_past_the_cell_none_is_right", [](DvdFile& f) { f.fields[1].fwda[0] = kNone; },
     nullptr, "none"},
    {"bwda_half_second_one_over", [](DvdFile& f) { f.fields[2].bwda[0] += 1; }, nullptr,
     "vobu-sri/0@2:1353=21.000000"},
    {"fwda_outside_the_file_not_judged", [](DvdFile& f) { f.fields[5].fwda[0] = kVideo | 500; },
     nullptr, "none"},
    {"a_synca_one_over", [](DvdFile& f) { f.fields[1].a_synca[0] += 1; }, nullptr,
     "vobu-synci/0@1:1433=17.000000"},
    {"a_synca_backward_to_audio", [](DvdFile& f) { f.fields[1].a_synca[0] = 0x8000 | 4; },
     nullptr, "none"},
    {"sp_synca_to_a_video_pack", [](DvdFile& f) { f.fields[1].sp_synca[3] = 2; }, nullptr,
     "vobu-synci/0@1:1461=2.000000"},
    {"sp_synca_to_a_nav_pack", [](DvdFile& f) { f.fields[1].sp_synca[3] = 0x80000014; },
     nullptr, "none"},
    {"e_ptm_one_early", [](DvdFile& f) { f.fields[2].e_ptm -= 1; }, nullptr,
     "vobu-ptm/3@2:61=-0.011111"},
    {"e_ptm_later_in_the_last_vobu", [](DvdFile& f) { f.fields[5].e_ptm += 200; }, nullptr,
     "none"},
    {"se_e_ptm_without_sequence_end", [](DvdFile& f) { f.fields[2].se_e_ptm = 90; }, nullptr,
     "vobu-ptm/4@2:65=1.000000"},
    {"empty_nav_pack", nullptr,
     [](std::vector<uint8_t>& b) {
       // Clears NAV 2's PCI bytes from 45 to 1024 and its DSI bytes from 1031 to the pack's end,
       // keeping the pack and packet headers.
       std::fill(b.begin() + 2 * 20 * kPack + 45, b.begin() + 2 * 20 * kPack + 1024, 0);
       // 3 × 20 × kPack - 19 × kPack is 41 × kPack, the end of pack 40, which is NAV 2.
       std::fill(b.begin() + 2 * 20 * kPack + 1031, b.begin() + 3 * 20 * kPack - 19 * kPack, 0);
     },
     "nav-empty/0@2:45=0.000000"},
    {"dsi_packet_length", nullptr, [](std::vector<uint8_t>& b) { b[3 * 20 * kPack + 1029] = 0xFB; },
     "nav-layout/0@3:1029=1029.000000"},
    {"pack_stuffing", nullptr, [](std::vector<uint8_t>& b) { b[3 * 20 * kPack + 13] |= 1; },
     "nav-layout/0@3:13=13.000000"},
};

// Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(Rules, DvdRuleCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return i.param.name; });

// Moving VOBU 0's lbn and pci_lbn up by 5 sets the numbering, so each of the other five NAV packs
// is reported as 5 behind, and the first NAV pack itself is not reported.
TEST(DvdRules, LbnNumberingIsAnchoredAtTheFirstNavPack) {
  DvdFile f = six();
  f.fields[0].lbn += 5;
  f.fields[0].pci_lbn += 5;
  const DvdRun run = run_file(f);
  ASSERT_EQ(run.violations.size(), 5u) << describe(run.violations);
  for (const DvdViolation& v : run.violations) {
    EXPECT_EQ(v.rule, CheckRule::nav_lbn);
    EXPECT_EQ(v.sub, 2);
    EXPECT_EQ(amount_text(v), "-5.000000");
  }
}

TEST(DvdRules, VideoBeforeTheFirstNavPack) {
  // The two lead video packs before the first NAV pack give a count of 2 at offset 0.
  DvdFile f(six().vobus, 2);
  const DvdRun run = run_file(f);
  EXPECT_EQ(describe(run.violations), "nav-missing/0@0=2.000000 ");
}

// Zero bytes before the sequence header code are accepted, while other bytes are reported at the
// payload start with the count of bytes before the code; the file is rebuilt so nav_pack and
// fields are computed again from the changed layouts.
TEST(DvdRules, StartOfVideoDataAfterZeroBytesOrOtherBytes) {
  DvdFile zeros = six();
  zeros.vobus[2].lead = {0, 0, 0};
  zeros = DvdFile(zeros.vobus);
  EXPECT_EQ(describe(run_file(zeros).violations), "none");
  DvdFile other = six();
  other.vobus[2].lead = {0, 0xAA};
  other = DvdFile(other.vobus);
  const DvdRun run = run_file(other);
  // The first video pack of VOBU 2: pack 41, its payload after 14 + 9 header bytes.
  EXPECT_EQ(describe(run.violations), "vobu-start/0@" + std::to_string(41 * kPack + 23) +
                                          "=2.000000 ");
}

// Each AC3 pack also carries an MPEG audio packet at byte 1600, and the first of them is in pack
// 16.
TEST(DvdRules, TwoAudioStreamsNumberedZero) {
  DvdFile f = six();
  f.extra_audio_id = 0xC0;
  const DvdRun run = run_file(f);
  // The first MPEG audio packet: in pack 16, after the AC3 packet.
  EXPECT_EQ(describe(run.violations), "dvd-audio-number/0@" + std::to_string(16 * kPack + 1600) +
                                          "=0.000000 ");
}

// While two audio streams share a number, the wrong a_synca in NAV 3 is not reported.
TEST(DvdRules, AudioAddressesNotJudgedWhenStreamsShareANumber) {
  DvdFile f = six();
  f.extra_audio_id = 0xC0;
  f.fields[3].a_synca[0] += 1;
  EXPECT_EQ(describe(run_file(f).violations), "dvd-audio-number/0@" +
                                                  std::to_string(16 * kPack + 1600) + "=0.000000 ");
}

// Cut inside the last NAV pack, the layout violation is placed at the last byte present: before
// the DSI packet at byte 1000, and inside it at byte 2000.
TEST(DvdRules, FileCutInsideTheLastNavPack) {
  const DvdFile f = six();
  const uint64_t nav = 5 * 20 * kPack;
  const DvdRun before_dsi = run_file(f, {}, nav + 1000);
  EXPECT_EQ(describe(before_dsi.violations),
            "nav-layout/0@" + std::to_string(nav + 999) + "=1024.000000 ");
  const DvdRun before_end = run_file(f, {}, nav + 2000);
  EXPECT_EQ(describe(before_end.violations),
            "nav-layout/0@" + std::to_string(nav + 1999) + "=2000.000000 ");
}

// Pointers and times past the data in the last VOBU (vobu_ea, se_e_ptm, ref_ea[2]) are not judged,
// since that VOBU can go on in the next file.
TEST(DvdRules, LastVobuGoingOnInTheNextFileIsNotMeasured) {
  DvdFile f = six();
  f.fields[5].vobu_ea += 50;
  f.fields[5].se_e_ptm = 7;
  f.fields[5].ref_ea[2] += 30;
  EXPECT_EQ(describe(run_file(f).violations), "none");
}

}  // namespace
