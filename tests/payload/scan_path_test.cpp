// How a run's scan path follows the processor and PSSIFT_SIMD: the setting can only take a
// slower path, never one the processor lacks.
#include <gtest/gtest.h>

#include "payload/pattern_scan.h"

namespace {

// With a null setting, each of the four paths the processor reports comes back unchanged.
TEST(ScanPathTest, UnsetTakesTheFastestPath) {
  EXPECT_EQ(choose_scan_path(ScanPath::avx2, nullptr), ScanPath::avx2);
  EXPECT_EQ(choose_scan_path(ScanPath::sse2, nullptr), ScanPath::sse2);
  EXPECT_EQ(choose_scan_path(ScanPath::neon, nullptr), ScanPath::neon);
  EXPECT_EQ(choose_scan_path(ScanPath::portable, nullptr), ScanPath::portable);
}

// "off" gives the portable path whatever the processor offers.
TEST(ScanPathTest, OffTakesThePortablePathEverywhere) {
  EXPECT_EQ(choose_scan_path(ScanPath::avx2, "off"), ScanPath::portable);
  EXPECT_EQ(choose_scan_path(ScanPath::sse2, "off"), ScanPath::portable);
  EXPECT_EQ(choose_scan_path(ScanPath::neon, "off"), ScanPath::portable);
}

// "sse2" lowers an AVX2 processor to SSE2 but leaves a NEON or portable processor on its own path,
// so the setting only steps down within what the processor has.
TEST(ScanPathTest, Sse2KeepsAnAvx2ProcessorToSse2) {
  EXPECT_EQ(choose_scan_path(ScanPath::avx2, "sse2"), ScanPath::sse2);
  EXPECT_EQ(choose_scan_path(ScanPath::sse2, "sse2"), ScanPath::sse2);
  EXPECT_EQ(choose_scan_path(ScanPath::neon, "sse2"), ScanPath::neon);
  EXPECT_EQ(choose_scan_path(ScanPath::portable, "sse2"), ScanPath::portable);
}

// Naming a faster path, "auto", an empty string, an upper-case name or "on" never lifts an SSE2 or
// portable processor above its own path.
TEST(ScanPathTest, NoSettingSelectsAPathTheProcessorLacks) {
  for (const char* setting : {"avx2", "neon", "auto", "", "AVX2", "on"}) {
    EXPECT_EQ(choose_scan_path(ScanPath::sse2, setting), ScanPath::sse2) << setting;
    EXPECT_EQ(choose_scan_path(ScanPath::portable, setting), ScanPath::portable) << setting;
  }
}

// Where the build's baseline is SSE2, the processor may add AVX2 on top of it; on any other
// baseline the fastest path is exactly the baseline.
TEST(ScanPathTest, TheFastestPathOfThisProcessorIsOneTheBuildHas) {
  const ScanPath fastest = fastest_scan_path();
  if (kBaselineScanPath == ScanPath::sse2) {
    EXPECT_TRUE(fastest == ScanPath::sse2 || fastest == ScanPath::avx2);
  } else {
    EXPECT_EQ(fastest, kBaselineScanPath);
  }
}

}  // namespace
