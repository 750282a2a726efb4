// Exact times: arrival times are fractions over the pack's rate, decode times fractions over a
// small denominator; they are compared by cross-multiplying in 128 bits, never rounded.
// Magnitudes: an arrival's numerator stays below 2^70 and its denominator below 2^28, a decode
// time's below 2^63 over 2^20, so products of two stay far inside 127 bits.
#include <cstring>

#include "check/check_state.h"

namespace {

constexpr CheckInt128 kClock = 27000000;

// The smallest integer at or above x / d, d > 0.
CheckInt128 ceil_div(CheckInt128 x, CheckInt128 d) {
  if (x >= 0) return (x + d - 1) / d;
  return -((-x) / d);
}

// The largest integer at or below x / d, d > 0.
CheckInt128 floor_div(CheckInt128 x, CheckInt128 d) {
  if (x >= 0) return x / d;
  return -((-x + d - 1) / d);
}

}  // namespace

// Not reduced: the numerator stays below 2^99 and the denominator below 2^56.
CheckTime check_sub(const CheckTime& a, const CheckTime& b) {
  if (a.den == b.den) return CheckTime{a.num - b.num, a.den};
  return CheckTime{a.num * b.den - b.num * a.den, a.den * b.den};
}

bool check_less_close(const CheckTime& a, const CheckTime& b) {
  // Whole ticks first, then the remainders over their own denominators (below 2^56 each).
  const CheckInt128 wa = a.num >= 0 ? a.num / a.den : -((-a.num + a.den - 1) / a.den);
  const CheckInt128 wb = b.num >= 0 ? b.num / b.den : -((-b.num + b.den - 1) / b.den);
  if (wa != wb) return wa < wb;
  return (a.num - wa * a.den) * b.den < (b.num - wb * b.den) * a.den;
}

// Byte i arrives before r when scr + (i - ref) x 27e6 / rate < r, that is
// i < ref + ceil((r.num x rate - scr x rate x r.den) / (27e6 x r.den)); at or before r when
// i <= ref + floor(...).
int64_t check_count_before(const CheckPkt& p, int64_t n, const CheckTime& r, bool inclusive) {
  const auto rate = static_cast<CheckInt128>(p.rate);
  const CheckInt128 x = r.num * rate - static_cast<CheckInt128>(p.scr) * rate * r.den;
  const CheckInt128 d = kClock * r.den;
  const CheckInt128 limit = static_cast<CheckInt128>(p.ref) +
                            (inclusive ? floor_div(x, d) + 1 : ceil_div(x, d));
  const CheckInt128 count = limit - static_cast<CheckInt128>(p.first_offset);
  if (count <= 0) return 0;
  if (count >= n) return n;
  return static_cast<int64_t>(count);
}

const CheckPackInfo* check_pack_of(const CheckState& st, uint64_t pack, uint64_t offset) {
  const CheckPackInfo& info = st.packs[pack % kCheckPacks];
  if (!info.valid || info.number != pack || offset < info.offset) return nullptr;
  return &info;
}

int check_format_fixed(CheckInt128 num, CheckInt128 den, int decimals, char* out) {
  if (den < 0) {
    num = -num;
    den = -den;
  }
  if (den == 0) den = 1;
  __extension__ typedef unsigned __int128 U128;
  U128 scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  const bool negative = num < 0;
  const auto magnitude = static_cast<U128>(negative ? -num : num);
  const auto d = static_cast<U128>(den);
  const U128 scaled = (magnitude * scale * 2 + d) / (2 * d);  // half away from zero
  char digits[48];
  int n = 0;
  U128 whole = scaled / scale;
  do {
    digits[n++] = static_cast<char>('0' + static_cast<int>(whole % 10));
    whole /= 10;
  } while (whole != 0);
  int k = 0;
  if (negative && scaled != 0) out[k++] = '-';
  for (int i = n - 1; i >= 0; --i) out[k++] = digits[i];
  if (decimals > 0) {
    out[k++] = '.';
    U128 fraction = scaled % scale;
    for (int i = decimals - 1; i >= 0; --i) {
      out[k + i] = static_cast<char>('0' + static_cast<int>(fraction % 10));
      fraction /= 10;
    }
    k += decimals;
  }
  out[k] = '\0';
  return k;
}
