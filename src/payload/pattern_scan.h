// The byte-pattern searches of the level-1 payload scan, on the fastest path the processor
// offers: AVX2 or SSE2 on x86-64, NEON on AArch64, eight bytes at a time in plain C++
// anywhere else (and wherever the build leaves SIMD out).
#pragma once

#include <cstdint>

#if !defined(PSSIFT_NO_SIMD) && defined(__x86_64__) && defined(__SSE2__) && defined(__GNUC__)
#define PSSIFT_SCAN_X86 1
#elif !defined(PSSIFT_NO_SIMD) && defined(__aarch64__) && defined(__ARM_NEON)
#define PSSIFT_SCAN_NEON 1
#endif

enum class ScanPath : uint8_t { portable, sse2, avx2, neon };

// The path a run starts with before start-up has looked at the processor: the one every
// processor of the build's architecture has.
#if defined(PSSIFT_SCAN_X86)
inline constexpr ScanPath kBaselineScanPath = ScanPath::sse2;
#elif defined(PSSIFT_SCAN_NEON)
inline constexpr ScanPath kBaselineScanPath = ScanPath::neon;
#else
inline constexpr ScanPath kBaselineScanPath = ScanPath::portable;
#endif

// The fastest path this processor runs.
ScanPath fastest_scan_path();

// The path to use, from the fastest one the processor runs and the setting of PSSIFT_SIMD
// (null when unset): "off" keeps to the portable path, "sse2" keeps an AVX2 processor to
// SSE2; any other setting leaves the fastest path. A setting only ever takes a slower path.
ScanPath choose_scan_path(ScanPath fastest, const char* setting);

const char* scan_path_name(ScanPath path);

// At most this many positions come back from one search; the caller searches on from the
// position it is given back.
inline constexpr int32_t kScanHits = 128;

// The positions i in [from, to) where p[i], p[i + 1], p[i + 2] are 0x00 0x00 0x01, in
// ascending order. Reads p[from] to p[to + 1] and nothing outside them. Returns how many it
// wrote to hits; *resume is where the search goes on (to when it is complete).
int32_t find_start_code_prefixes(ScanPath path, const uint8_t* p, int32_t from, int32_t to,
                                 int32_t* hits, int32_t* resume);

// The positions i in [from, to) where p[i] is 0xFF and p[i + 1] is 0xF0 or above, in
// ascending order. Reads p[from] to p[to] and nothing outside them. As above otherwise.
int32_t find_syncword_candidates(ScanPath path, const uint8_t* p, int32_t from, int32_t to,
                                 int32_t* hits, int32_t* resume);
