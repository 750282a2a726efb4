#include "payload/pattern_scan.h"

#include <bit>
#include <cstring>

#if defined(PSSIFT_SCAN_X86)
#include <immintrin.h>
#elif defined(PSSIFT_SCAN_NEON)
#include <arm_neon.h>
#endif

#if defined(__GNUC__)
#define PSSIFT_ALWAYS_INLINE __attribute__((always_inline)) inline
#else
#define PSSIFT_ALWAYS_INLINE inline
#endif

namespace {

// Each kernel tests a block of kWidth candidate positions at once: mask(p) has bit
// kStride * k set when position k of the block (p + k) holds the pattern, and no other bit;
// match(p) tests one position.
//   StartCode: p[0], p[1], p[2] are 0x00 0x00 0x01: a position needs 2 bytes beyond it.
//   Syncword: p[0] is 0xFF and p[1] at least 0xF0, that is p[0] & (p[1] | 0x0F) is 0xFF: a
//   position needs 1 byte beyond it.

struct StartCodeBytes {
  static bool match(const uint8_t* p) { return p[0] == 0x00 && p[1] == 0x00 && p[2] == 0x01; }
};

struct SyncwordBytes {
  static bool match(const uint8_t* p) { return p[0] == 0xFF && (p[1] & 0xF0) == 0xF0; }
};

// The search over [from, to): whole blocks first, then one last block that ends at to and
// overlaps positions already searched (their bits are dropped), or, when the range is
// shorter than a block, position by position.
template <typename Kernel>
PSSIFT_ALWAYS_INLINE int32_t search(const uint8_t* p, int32_t from, int32_t to, int32_t* hits,
                                    int32_t* resume) {
  constexpr int32_t width = Kernel::kWidth;
  constexpr int stride_shift = std::countr_zero(static_cast<unsigned>(Kernel::kStride));
  int32_t count = 0;
  int32_t i = from;
  for (; i + width <= to; i += width) {
    uint64_t bits = Kernel::mask(p + i);
    if (bits == 0) continue;
    if (count > kScanHits - width) {
      *resume = i;
      return count;
    }
    do {
      hits[count++] = i + (std::countr_zero(bits) >> stride_shift);
      bits &= bits - 1;
    } while (bits != 0);
  }
  if (i < to && to - from >= width) {
    const int32_t base = to - width;
    uint64_t bits = Kernel::mask(p + base) >> ((i - base) * Kernel::kStride);
    if (bits != 0 && count > kScanHits - width) {
      *resume = i;
      return count;
    }
    while (bits != 0) {
      hits[count++] = i + (std::countr_zero(bits) >> stride_shift);
      bits &= bits - 1;
    }
    i = to;
  }
  for (; i < to; ++i) {
    if (!Kernel::match(p + i)) continue;
    if (count == kScanHits) {
      *resume = i;
      return count;
    }
    hits[count++] = i;
  }
  *resume = to;
  return count;
}

// Portable: eight positions per 64-bit word, the bytes taken in file order from its low end.
inline uint64_t load_little_endian64(const uint8_t* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// 0x80 in each byte of word that is zero, 0 in every other byte (exact, no carries between
// bytes).
inline uint64_t zero_bytes(uint64_t word) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  return ~(((word & kLow7) + kLow7) | word | kLow7);
}

constexpr uint64_t kEveryByte = 0x0101010101010101ull;

struct StartCodeWords : StartCodeBytes {
  static constexpr int32_t kWidth = 8;
  static constexpr int kStride = 8;
  static uint64_t mask(const uint8_t* p) {
    const uint64_t any = load_little_endian64(p) | load_little_endian64(p + 1) |
                         (load_little_endian64(p + 2) ^ kEveryByte);
    return zero_bytes(any);
  }
};

struct SyncwordWords : SyncwordBytes {
  static constexpr int32_t kWidth = 8;
  static constexpr int kStride = 8;
  static uint64_t mask(const uint8_t* p) {
    const uint64_t both = load_little_endian64(p) & (load_little_endian64(p + 1) | (kEveryByte * 0x0F));
    return zero_bytes(~both);
  }
};

#if defined(PSSIFT_SCAN_X86)

// SSE2: 64 positions as four 16-byte vectors.
struct StartCodeSse2 : StartCodeBytes {
  static constexpr int32_t kWidth = 64;
  static constexpr int kStride = 1;
  static uint32_t part(const uint8_t* p) {
    const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    const __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2));
    const __m128i any = _mm_or_si128(_mm_or_si128(x0, x1), _mm_xor_si128(x2, _mm_set1_epi8(1)));
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())));
  }
  static uint64_t mask(const uint8_t* p) {
    return part(p) | (uint64_t{part(p + 16)} << 16) | (uint64_t{part(p + 32)} << 32) |
           (uint64_t{part(p + 48)} << 48);
  }
};

struct SyncwordSse2 : SyncwordBytes {
  static constexpr int32_t kWidth = 64;
  static constexpr int kStride = 1;
  static uint32_t part(const uint8_t* p) {
    const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    const __m128i both = _mm_and_si128(x0, _mm_or_si128(x1, _mm_set1_epi8(0x0F)));
    return static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(both, _mm_set1_epi8(static_cast<char>(0xFF)))));
  }
  static uint64_t mask(const uint8_t* p) {
    return part(p) | (uint64_t{part(p + 16)} << 16) | (uint64_t{part(p + 32)} << 32) |
           (uint64_t{part(p + 48)} << 48);
  }
};

// AVX2: 64 positions as two 32-byte vectors. Compiled for AVX2 alone, so that the program
// still runs where only SSE2 is there; it is called only after the processor has been asked.
struct StartCodeAvx2 : StartCodeBytes {
  static constexpr int32_t kWidth = 64;
  static constexpr int kStride = 1;
  __attribute__((target("avx2"))) static uint32_t part(const uint8_t* p) {
    const __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
    const __m256i x2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 2));
    const __m256i any =
        _mm256_or_si256(_mm256_or_si256(x0, x1), _mm256_xor_si256(x2, _mm256_set1_epi8(1)));
    return static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(any, _mm256_setzero_si256())));
  }
  __attribute__((target("avx2"))) static uint64_t mask(const uint8_t* p) {
    return part(p) | (uint64_t{part(p + 32)} << 32);
  }
};

struct SyncwordAvx2 : SyncwordBytes {
  static constexpr int32_t kWidth = 64;
  static constexpr int kStride = 1;
  __attribute__((target("avx2"))) static uint32_t part(const uint8_t* p) {
    const __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
    const __m256i both = _mm256_and_si256(x0, _mm256_or_si256(x1, _mm256_set1_epi8(0x0F)));
    return static_cast<uint32_t>(_mm256_movemask_epi8(
        _mm256_cmpeq_epi8(both, _mm256_set1_epi8(static_cast<char>(0xFF)))));
  }
  __attribute__((target("avx2"))) static uint64_t mask(const uint8_t* p) {
    return part(p) | (uint64_t{part(p + 32)} << 32);
  }
};

__attribute__((target("avx2"))) int32_t start_codes_avx2(const uint8_t* p, int32_t from,
                                                         int32_t to, int32_t* hits,
                                                         int32_t* resume) {
  return search<StartCodeAvx2>(p, from, to, hits, resume);
}

__attribute__((target("avx2"))) int32_t syncwords_avx2(const uint8_t* p, int32_t from,
                                                       int32_t to, int32_t* hits,
                                                       int32_t* resume) {
  return search<SyncwordAvx2>(p, from, to, hits, resume);
}

#endif

#if defined(PSSIFT_SCAN_NEON)

// NEON: 16 positions per vector; narrowing each 16-bit lane of the comparison by 4 bits
// leaves 4 bits per byte in 64, of which the top one is kept.
inline uint64_t neon_bits(uint8x16_t matches) {
  const uint8x8_t narrowed = vshrn_n_u16(vreinterpretq_u16_u8(matches), 4);
  return vget_lane_u64(vreinterpret_u64_u8(narrowed), 0) & 0x8888888888888888ull;
}

struct StartCodeNeon : StartCodeBytes {
  static constexpr int32_t kWidth = 16;
  static constexpr int kStride = 4;
  static uint64_t mask(const uint8_t* p) {
    const uint8x16_t any = vorrq_u8(vorrq_u8(vld1q_u8(p), vld1q_u8(p + 1)),
                                    veorq_u8(vld1q_u8(p + 2), vdupq_n_u8(1)));
    return neon_bits(vceqq_u8(any, vdupq_n_u8(0)));
  }
};

struct SyncwordNeon : SyncwordBytes {
  static constexpr int32_t kWidth = 16;
  static constexpr int kStride = 4;
  static uint64_t mask(const uint8_t* p) {
    const uint8x16_t both = vandq_u8(vld1q_u8(p), vorrq_u8(vld1q_u8(p + 1), vdupq_n_u8(0x0F)));
    return neon_bits(vceqq_u8(both, vdupq_n_u8(0xFF)));
  }
};

#endif

}  // namespace

ScanPath fastest_scan_path() {
#if defined(PSSIFT_SCAN_X86)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return ScanPath::avx2;
#endif
  return kBaselineScanPath;
}

ScanPath choose_scan_path(ScanPath fastest, const char* setting) {
  if (setting == nullptr) return fastest;
  if (std::strcmp(setting, "off") == 0) return ScanPath::portable;
  if (std::strcmp(setting, "sse2") == 0 && fastest == ScanPath::avx2) return ScanPath::sse2;
  return fastest;
}

const char* scan_path_name(ScanPath path) {
  switch (path) {
    case ScanPath::sse2: return "sse2";
    case ScanPath::avx2: return "avx2";
    case ScanPath::neon: return "neon";
    case ScanPath::portable: break;
  }
  return "off";
}

int32_t find_start_code_prefixes(ScanPath path, const uint8_t* p, int32_t from, int32_t to,
                                 int32_t* hits, int32_t* resume) {
  switch (path) {
#if defined(PSSIFT_SCAN_X86)
    case ScanPath::avx2: return start_codes_avx2(p, from, to, hits, resume);
    case ScanPath::sse2: return search<StartCodeSse2>(p, from, to, hits, resume);
#endif
#if defined(PSSIFT_SCAN_NEON)
    case ScanPath::neon: return search<StartCodeNeon>(p, from, to, hits, resume);
#endif
    default: return search<StartCodeWords>(p, from, to, hits, resume);
  }
}

int32_t find_syncword_candidates(ScanPath path, const uint8_t* p, int32_t from, int32_t to,
                                 int32_t* hits, int32_t* resume) {
  switch (path) {
#if defined(PSSIFT_SCAN_X86)
    case ScanPath::avx2: return syncwords_avx2(p, from, to, hits, resume);
    case ScanPath::sse2: return search<SyncwordSse2>(p, from, to, hits, resume);
#endif
#if defined(PSSIFT_SCAN_NEON)
    case ScanPath::neon: return search<SyncwordNeon>(p, from, to, hits, resume);
#endif
    default: return search<SyncwordWords>(p, from, to, hits, resume);
  }
}
