// The rules on a VOBU's times and contents at their boundaries: its length, its video span
// with fractional picture durations, the sequence end, GOP lengths and the video rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "dvd/dvd_harness.h"

namespace {

using dvd_test::DvdFile;
using dvd_test::DvdRun;
using dvd_test::PictureLayout;
using dvd_test::regular_vobu;
using dvd_test::run_file;
using dvd_test::VobuLayout;

std::string describe(const std::vector<DvdViolation>& vs) {
  std::string out;
  for (const DvdViolation& v : vs) {
    char text[64];
    dvd_format_seconds(v.amount_num, v.amount_den, text);
    out += std::string(check_rule_name(v.rule)) + "/" + std::to_string(v.sub) + "=" + text + " ";
  }
  return out.empty() ? "none" : out;
}

// n pictures in coding and display order from s, each dur_num / dur_den ticks, a GOP header
// every gop pictures (temporal_reference restarting there), the coded PTS on the first only.
VobuLayout linear_vobu(uint32_t s, int n, int64_t dur_num = 3600, int64_t dur_den = 1,
                     uint8_t rate = 3, int gop = 13, bool fields = false) {
  VobuLayout v;
  v.packs = n + 4;
  v.s_ptm = s;
  v.e_ptm = static_cast<uint32_t>(s + (dur_num * n) / dur_den);
  for (int j = 0; j < n; ++j) {
    PictureLayout p;
    p.tref = static_cast<uint16_t>(j % gop);
    p.type = j % gop == 0 ? 1 : 2;
    p.gop = j % gop == 0;
    p.has_pts = j == 0;
    p.pts = s;
    p.pack_index = j + 1;
    p.dur_num = dur_num;
    p.dur_den = dur_den;
    p.rate = rate;
    p.field = fields;
    v.pictures.push_back(p);
  }
  return v;
}

// The VOBU in the middle of three: not the last of its cell.
DvdFile around(const VobuLayout& middle) {
  const uint32_t s = middle.s_ptm;
  VobuLayout first = regular_vobu(s - 54000);
  VobuLayout last = regular_vobu(middle.e_ptm);
  return DvdFile({first, middle, last});
}

struct LengthCase {
  int pictures;
  const char* expected;
};

class DvdLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(DvdLength, VobuOfPictures) {
  const DvdRun run = run_file(around(linear_vobu(180000, GetParam().pictures)));
  EXPECT_EQ(describe(run.violations), GetParam().expected);
}

// 3600 ticks a picture: 36000 (0.4 s) and 90000 (1.0 s) are the bounds.
INSTANTIATE_TEST_SUITE_P(Bounds, DvdLength,
                         ::testing::Values(LengthCase{9, "vobu-length/0=360.000000 "},
                                           LengthCase{10, "none"}, LengthCase{25, "none"},
                                           LengthCase{26, "vobu-length/0=1040.000000 "}));

TEST(DvdTiming, HalfTickEndsAcceptBothNeighbours) {
  // 11 pictures of 4504.5 ticks (3:2 pulldown at 29.97 Hz): the span ends at s + 49549.5.
  const VobuLayout v = linear_vobu(180000, 11, 9009, 2, 4);
  for (uint32_t e : {229549u, 229550u}) {
    DvdFile f = around(v);
    f.fields[1].e_ptm = e;
    EXPECT_EQ(describe(run_file(f).violations), "none") << e;
  }
  DvdFile late = around(v);
  late.fields[1].e_ptm = 229551;
  EXPECT_EQ(describe(run_file(late).violations), "vobu-ptm/3=0.016667 ");
  DvdFile early = around(v);
  early.fields[1].e_ptm = 229548;
  EXPECT_EQ(describe(run_file(early).violations), "vobu-ptm/3=-0.016667 ");
}

TEST(DvdTiming, SequenceEndTime) {
  VobuLayout v = regular_vobu(180000);
  v.seq_end_index = 19;
  DvdFile right = around(v);
  EXPECT_EQ(describe(run_file(right).violations), "none");
  DvdFile off = around(v);
  off.fields[1].se_e_ptm -= 2;
  EXPECT_EQ(describe(run_file(off).violations), "vobu-ptm/4=-0.022222 ");
}

struct GopCase {
  const char* name;
  int pictures;
  int64_t dur_num;
  uint8_t rate;
  bool fields;
  const char* expected;
};

void PrintTo(const GopCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.pictures; }

class DvdGop : public ::testing::TestWithParam<GopCase> {};

TEST_P(DvdGop, OneGopOfPictures) {
  const GopCase& c = GetParam();
  const VobuLayout v = linear_vobu(180000, c.pictures, c.dur_num, 1, c.rate, 1000, c.fields);
  EXPECT_EQ(describe(run_file(around(v)).violations), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, DvdGop,
    ::testing::Values(GopCase{"pal_15", 15, 3600, 3, false, "none"},
                      GopCase{"pal_16", 16, 3600, 3, false, "dvd-gop/0=16.000000 "},
                      GopCase{"ntsc_18", 18, 3003, 4, false, "none"},
                      GopCase{"ntsc_19", 19, 3003, 4, false, "dvd-gop/0=19.000000 "},
                      GopCase{"pal_30_fields", 30, 1800, 3, true, "none"},
                      GopCase{"pal_31_fields", 31, 1800, 3, true, "dvd-gop/0=15.500000 "},
                      GopCase{"film_rate_not_judged", 20, 3754, 1, false, "none"}),
    [](const ::testing::TestParamInfo<GopCase>& i) { return i.param.name; });

TEST(DvdTiming, VideoRateAtTheLimit) {
  // 375 video packs in 0.6 s: 1960 bytes each is 9.8 Mbit/s exactly, 1961 is over.
  VobuLayout at_limit = regular_vobu(180000, 376);
  at_limit.payload = 1960;
  EXPECT_EQ(describe(run_file(around(at_limit)).violations), "none");
  VobuLayout over = at_limit;
  over.payload = 1961;
  EXPECT_EQ(describe(run_file(around(over)).violations), "dvd-video-rate/0=9.805000 ");
}

TEST(DvdTiming, PicturesWithoutPtsTakeTheirGroupsNeighbours) {
  // Two GOPs in one VOBU; only the first picture has a coded PTS; the second group starts at
  // the display end of the first.
  const VobuLayout v = linear_vobu(180000, 20, 3600, 1, 3, 10);
  const DvdRun run = run_file(around(v));
  ASSERT_EQ(run.rows.size(), 3u);
  EXPECT_EQ(run.rows[1].video_end_num, (180000 + 72000) * DvdInt128{run.rows[1].video_den});
  EXPECT_EQ(describe(run.violations), "none");
}

}  // namespace

namespace {

// VOBUs of three packs (NAV, video without pictures, AC3), 0.5 s each, over more than 32767
// packs: judged while the walk goes on, in order, never before the pending offset.
TEST(DvdLongFile, JudgedOnTheWayAndInOrder) {
  std::vector<VobuLayout> v;
  for (uint32_t i = 0; i < 11000; ++i) {
    VobuLayout s;
    s.packs = 3;
    s.audio_index = 2;
    s.s_ptm = 90000 + 45000 * i;
    s.e_ptm = s.s_ptm + 45000;
    v.push_back(s);
  }
  DvdFile f(v);
  f.fields[9000].a_synca[0] = 0x8000 | 3;  // a NAV pack
  f.fields[10000].next_vobu += 1;
  DvdRun run = run_file(f);
  // The caller puts them in file order (none came below the pending offset).
  std::sort(run.violations.begin(), run.violations.end(),
            [](const DvdViolation& a, const DvdViolation& b) { return a.offset < b.offset; });
  EXPECT_EQ(run.rows.size(), 11000u);
  EXPECT_GT(run.rows_before_end, 9000u);
  EXPECT_EQ(run.max_pending_passed, 0u);
  EXPECT_FALSE(run.summary.window_capped);
  EXPECT_EQ(describe(run.violations), "vobu-synci/0=3.000000 vobu-sri/0=4.000000 ");
  for (size_t i = 0; i < run.rows.size(); ++i) ASSERT_EQ(run.rows[i].nav, i);
}

}  // namespace

namespace {

// A cell of one VOBU, then one of seven; the pictures come 60 packs late (three VOBUs), as
// from a framer whose unit stays open: the rows and verdicts do not change (the first VOBU,
// whose next VOBU is of another cell, waits for its pictures), and VOBUs are judged before
// the data end.
TEST(DvdLatePictures, WaitedFor) {
  std::vector<VobuLayout> v;
  for (uint32_t i = 0; i < 8; ++i) {
    VobuLayout s = regular_vobu(90000 + 54000 * i);
    s.cell = i == 0 ? 1 : 2;
    v.push_back(s);
  }
  const DvdFile f(v);
  const DvdRun now = run_file(f);
  const DvdRun late = run_file(f, {}, 0, 60);
  EXPECT_EQ(describe(late.violations), "none");
  EXPECT_EQ(describe(now.violations), "none");
  ASSERT_EQ(late.rows.size(), 8u);
  EXPECT_GT(late.rows_before_end, 0u);
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(late.rows[i].pictures, 15u);
    EXPECT_EQ(late.rows[i].video_end_num, now.rows[i].video_end_num);
  }
  EXPECT_EQ(late.max_pending_passed, 0u);
}

}  // namespace
