// Pointers and times around gaps, audio-only VOBUs and files without NAV packs.
#include <gtest/gtest.h>

#include <string>

#include "dvd/dvd_harness.h"

namespace {

using dvd_test::DvdFile;
using dvd_test::DvdRun;
using dvd_test::kNone;
using dvd_test::kVideo;
using dvd_test::regular_vobu;
using dvd_test::run_file;
using dvd_test::VobuLayout;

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

// Four VOBUs of 0.6 s; the third starts 46000 ticks after the second ends (a gap in time).
DvdFile with_gap() {
  return DvdFile({regular_vobu(90000), regular_vobu(144000), regular_vobu(244000),
                  regular_vobu(298000)});
}

TEST(DvdGap, EitherNeighbourOfTheGapIsAcceptable) {
  // From VOBU 1 (s 144000), one second ahead (h 2) is 234000 to 234090: in the gap between
  // VOBU 1 (ends 198000) and VOBU 2 (starts 244000). fwda[17] is the one-second entry.
  const size_t one_second = 17;
  const uint32_t at = 20 * 2048 + 1269 + 4 * one_second;
  DvdFile none = with_gap();
  EXPECT_EQ(none.fields[1].fwda[one_second], kNone);  // no VOBU takes in the target time
  EXPECT_EQ(describe(run_file(none).violations), "none");
  DvdFile before = with_gap();
  before.fields[1].fwda[one_second] = kVideo | 0;
  EXPECT_EQ(describe(run_file(before).violations), "none");
  DvdFile after = with_gap();
  after.fields[1].fwda[one_second] = kVideo | 20;
  EXPECT_EQ(describe(run_file(after).violations), "none");
  DvdFile beyond = with_gap();
  beyond.fields[1].fwda[one_second] = kVideo | 40;
  EXPECT_EQ(describe(run_file(beyond).violations),
            "vobu-sri/0@" + std::to_string(at) + "=40.000000 ");
}

TEST(DvdCarry, EndCarriedToAnAudioOnlyVobu) {
  // VOBU 1's vobu_e_ptm is the vobu_s_ptm of VOBU 2, which has no video: accepted although
  // VOBU 1's pictures end 5000 ticks earlier.
  VobuLayout carried = regular_vobu(144000);
  carried.e_ptm = 203000;
  VobuLayout audio;
  audio.packs = 3;
  audio.video = false;
  audio.s_ptm = 203000;
  audio.e_ptm = 252000;
  const DvdFile f({regular_vobu(90000), carried, audio, regular_vobu(252000)});
  EXPECT_EQ(describe(run_file(f).violations), "none");
  // The same end without the audio-only VOBU after it is 5000 ticks late.
  VobuLayout late = regular_vobu(144000);
  late.e_ptm = 203000;
  VobuLayout next = regular_vobu(203000);
  const DvdFile g({regular_vobu(90000), late, next});
  EXPECT_EQ(describe(run_file(g).violations),
            "vobu-ptm/3@" + std::to_string(20 * 2048 + 61) + "=55.555556 ");
}

TEST(DvdMissing, FileWithoutNavPacks) {
  DvdFile f({}, 5);
  const DvdRun run = run_file(f);
  EXPECT_EQ(describe(run.violations), "nav-missing/0@0=5.000000 ");
  EXPECT_TRUE(run.rows.empty());
  EXPECT_EQ(run.summary.nav_packs, 0u);
}

TEST(DvdMissing, NothingInAFileThatIsNotADvdFile) {
  DvdCallbacks cb;
  int reported = 0;
  cb.context = &reported;
  cb.violation = [](void* c, const DvdViolation&) { ++*static_cast<int*>(c); };
  DvdState* st = dvd_create(cb, false);
  ASSERT_NE(st, nullptr);
  dvd_pack(*st, DvdPack{0, 0, 1000, 0, 25200, true});
  dvd_end(*st, 2048);
  EXPECT_EQ(reported, 0);
  EXPECT_EQ(dvd_pending_offset(*st), ~uint64_t{0});
  dvd_destroy(st);
}

}  // namespace

namespace {

// The walk stops at the video packet of pack 65 (a fatal condition there) after that packet's
// payload and picture were given: they are taken back, and the last VOBU, which goes on past
// the data, is not measured.
TEST(DvdCut, PacketTheDataEndAtIsTakenBack) {
  std::vector<VobuLayout> v;
  for (uint32_t i = 0; i < 6; ++i) v.push_back(regular_vobu(90000 + 54000 * i));
  const DvdFile f(v);
  const DvdRun run = run_file(f, {}, 65 * 2048 + 14);
  EXPECT_EQ(describe(run.violations), "none");
  ASSERT_EQ(run.rows.size(), 4u);
  EXPECT_EQ(run.rows[3].vobu_packs, 6u);
  EXPECT_EQ(run.rows[3].pictures, 4u);  // those of packs 61 to 64
}

// The data end at a NAV pack's own private stream 2 packet (pack 40): it is no NAV pack, and
// the VOBU before it runs to the end of the data, pack 40 included. So that VOBU's vobu_ea is
// one short, and the pointers to pack 40 lead to a pack that is not a NAV pack: VOBU 0's fwda
// for 1.5 s, VOBU 1's next_video, next_vobu and fwda for 1 s.
TEST(DvdCut, NavPacketTheDataEndAt) {
  std::vector<VobuLayout> v;
  for (uint32_t i = 0; i < 3; ++i) v.push_back(regular_vobu(90000 + 54000 * i));
  const DvdFile f(v);
  const DvdRun run = run_file(f, {}, 40 * 2048 + 38);
  const uint64_t nav1 = 20 * 2048;
  EXPECT_EQ(describe(run.violations),
            "vobu-sri/0@" + std::to_string(1269 + 4 * 16) + "=40.000000 vobu-ea/0@" +
                std::to_string(nav1 + 1039) + "=-1.000000 vobu-sri/0@" +
                std::to_string(nav1 + 1265) + "=20.000000 vobu-sri/0@" +
                std::to_string(nav1 + 1345) + "=20.000000 vobu-sri/0@" +
                std::to_string(nav1 + 1269 + 4 * 17) + "=20.000000 ");
  ASSERT_EQ(run.rows.size(), 2u);
  EXPECT_EQ(run.rows[1].vobu_packs, 21u);
  EXPECT_EQ(run.summary.nav_packs, 2u);
}

}  // namespace
