// The DVD layer on a clean file and on the worked example: a PAL VOBU at pack 259 whose next
// NAV pack is pack 359, 15 frame pictures of 3600 ticks, the I picture's coded PTS 144000.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "dvd/dvd_harness.h"

namespace {

using dvd_test::DvdFile;
using dvd_test::DvdRun;
using dvd_test::VobuLayout;
using dvd_test::regular_vobu;
using dvd_test::run_file;

// Both terms are scaled by 1000000, which leaves the ratio and so the printed seconds unchanged.
std::string amount_text(const DvdViolation& v) {
  char text[64];
  dvd_format_seconds(v.amount_num * 1000000, v.amount_den * 1000000, text);
  return text;
}

// Gives an empty string when there are no violations; it serves as the failure message.
std::string describe(const std::vector<DvdViolation>& vs) {
  std::string out;
  for (const DvdViolation& v : vs) {
    out += std::string(check_rule_name(v.rule)) + "/" + std::to_string(v.sub) + "@" +
           std::to_string(v.offset) + "=" + amount_text(v) + " ";
  }
  return out;
}

// VOBUs at packs 0, 259 and 359: 259, 100 and 60 packs, each 0.6 s from 82800.
DvdFile example() {
  // The NAV packs fall at packs 0, 259 and 359, with s_ptm 82800, 136800 and 190800.
  return DvdFile({regular_vobu(82800, 259), regular_vobu(136800, 100), regular_vobu(190800, 60)});
}

TEST(DvdExample, CleanFileBreaksNoRule) {
  const DvdRun run = run_file(example());
  EXPECT_TRUE(run.violations.empty()) << describe(run.violations);
  ASSERT_EQ(run.rows.size(), 3u);
  EXPECT_EQ(run.summary.nav_packs, 3u);
  EXPECT_EQ(run.summary.cells, 1u);
  EXPECT_EQ(run.summary.shortest, 54000);
  EXPECT_FALSE(run.summary.window_capped);
}

TEST(DvdExample, WorkedExampleRightValues) {
  const DvdRun run = run_file(example());
  ASSERT_EQ(run.rows.size(), 3u);
  const DvdNavRow& r = run.rows[1];
  EXPECT_EQ(r.pack, 259u);
  EXPECT_EQ(r.vobu_s_ptm, 136800u);
  EXPECT_EQ(r.vobu_e_ptm, 190800u);
  EXPECT_EQ(r.vobu_ea, 99u);
  // 0x64 is 100, the distance from pack 259 to pack 359, with the top bit set.
  EXPECT_EQ(r.next_vobu, 0x80000064u);
  EXPECT_EQ(r.vobu_packs, 100u);
  EXPECT_EQ(r.pictures, 15u);
  ASSERT_TRUE(r.has_span);
  EXPECT_EQ(r.video_start_num, 136800 * static_cast<DvdInt128>(r.video_den));
  EXPECT_EQ(r.video_end_num, 190800 * static_cast<DvdInt128>(r.video_den));
  EXPECT_EQ(r.duration, 54000);
  char line[512];
  dvd_nav_csv(r, line, sizeof line);
  // 530432 is 259 × 2048; 1.52, 2.12 and 0.6 are 136800, 190800 and 54000 ticks over 90000.
  EXPECT_STREQ(line,
               "1,259,530432,259,38814,136800,190800,0,99,1,4,7,1,1,0x80000064,0x80000064,"
               "0x80000103,0x80000103,100,15,1.520000,2.120000,0.600000");
}

// One tick late gives sub 1 at byte 57 of the NAV pack, the amount printing as 0.011111, and the
// time in 27 MHz units (SCR × 300).
TEST(DvdExample, StartOneTickLateIsOneVobuPtm) {
  DvdFile f = example();
  f.fields[1].s_ptm = 136801;
  const DvdRun run = run_file(f);
  ASSERT_EQ(run.violations.size(), 1u) << describe(run.violations);
  const DvdViolation& v = run.violations[0];
  EXPECT_EQ(v.rule, CheckRule::vobu_ptm);
  EXPECT_EQ(v.sub, 1);
  EXPECT_EQ(v.pack, 259u);
  EXPECT_EQ(v.offset, 259u * 2048 + 57);
  EXPECT_EQ(amount_text(v), "0.011111");
  EXPECT_EQ(v.time_num, static_cast<DvdInt128>(dvd_test::scr_of(259)) * 300);
  char row[256];
  dvd_violation_csv(v, row, sizeof row);
  EXPECT_STREQ(row, "vobu-ptm,,259,530489,0.431267,0.011111");  // SCR 38814 / 90000 s
}

// With s_ptm moved 90 ticks earlier, the amounts print ticks as milliseconds: 90 ticks is
// -1.000000, the e_ptm that is 36001 ticks late is 400.011111, and the 90091-tick length is
// 1001.011111; sorting puts the rows in offset order 530432, 530489, 530493, 531471.
TEST(DvdExample, ViolationRowsInTheOrderOfTheCheck) {
  DvdFile f = example();
  f.fields[1].vobu_ea += 2;
  f.fields[1].s_ptm -= 90;
  f.fields[1].e_ptm = f.fields[1].s_ptm + 90091;  // (c) 36001 ticks late; over 1.0 s
  DvdRun run = run_file(f);
  std::sort(run.violations.begin(), run.violations.end(), dvd_violation_before);
  std::string rows;
  for (const DvdViolation& v : run.violations) {
    char row[256];
    dvd_violation_csv(v, row, sizeof row);
    rows += std::string(row) + "\n";
  }
  EXPECT_EQ(rows,
            "vobu-length,,259,530432,0.431267,1001.011111\n"
            "vobu-ptm,,259,530489,0.431267,-1.000000\n"
            "vobu-ptm,,259,530493,0.431267,400.011111\n"
            "vobu-ea,,259,531471,0.431267,2\n");
}

// A row for a pack whose NAV fields were not decoded: only nav, pack, offset, vobu_packs and a
// zero picture count are printed.
TEST(DvdExample, NavTableOfAPackNotDecodedLeavesItsFieldsEmpty) {
  DvdNavRow r;
  r.nav = 4;
  r.pack = 80;
  r.offset = 163840;
  r.vobu_packs = 1;
  char line[512];
  dvd_nav_csv(r, line, sizeof line);
  EXPECT_STREQ(line, "4,80,163840,,,,,,,,,,,,,,,,1,0,,,");
}

// -1/2000000 is -0.0000005 and rounds away from zero to -0.000001; -1/3000000 rounds to zero and
// prints without a sign; 4504/180000 is 0.0250222.
TEST(DvdExample, SecondsRoundHalfAwayFromZero) {
  char text[64];
  dvd_format_seconds(-1, 2000000, text);  // -0.0000005
  EXPECT_STREQ(text, "-0.000001");
  dvd_format_seconds(-1, 3000000, text);
  EXPECT_STREQ(text, "0.000000");
  dvd_format_seconds(4504, 90000 * 2, text);
  EXPECT_STREQ(text, "0.025022");
}

}  // namespace
