// Exact times of the DVD layer: 90 kHz ticks as reduced fractions, and the signed 32-bit
// differences the NAV pack's time fields are compared by (they wrap with the 33-bit PTS).
#include "dvd/dvd_state.h"
#include "exact/exact.h"

DvdTime dvd_time(DvdInt128 num, DvdInt128 den) {
  DvdTime t;
  if (!exact_reduce(num, den)) return t;
  t.num = num;
  t.den = static_cast<int64_t>(den);  // denominators of picture durations: small divisors
  return t;
}

DvdTime dvd_time_add(const DvdTime& a, const DvdTime& b) {
  if (a.den == b.den) return dvd_time(a.num + b.num, a.den);
  return dvd_time(a.num * b.den + b.num * a.den, DvdInt128{a.den} * b.den);
}

DvdTime dvd_time_sub(const DvdTime& a, const DvdTime& b) {
  DvdTime n = b;
  n.num = -n.num;
  return dvd_time_add(a, n);
}

int dvd_time_cmp(const DvdTime& a, const DvdTime& b) {
  const DvdInt128 l = a.num * b.den;
  const DvdInt128 r = b.num * a.den;
  return l < r ? -1 : (l > r ? 1 : 0);
}

int32_t dvd_diff32(uint32_t a, uint32_t b) {
  const uint32_t d = a - b;
  return d >= 0x80000000u ? static_cast<int32_t>(static_cast<int64_t>(d) - (int64_t{1} << 32))
                          : static_cast<int32_t>(d);
}

bool dvd_picture_duration(uint8_t frame_rate_code, uint8_t ext_n, uint8_t ext_d,
                          bool field_picture, bool repeat_first_field, bool progressive_sequence,
                          int64_t& num, int64_t& den) {
  // frames per second as rate_num / rate_den by frame_rate_code 1-8
  static constexpr int64_t kNum[9] = {0, 24000, 24, 25, 30000, 30, 50, 60000, 60};
  static constexpr int64_t kDen[9] = {0, 1001, 1, 1, 1001, 1, 1, 1001, 1};
  if (frame_rate_code < 1 || frame_rate_code > 8) return false;
  DvdInt128 n = DvdInt128{90000} * kDen[frame_rate_code] * (ext_d + 1);
  DvdInt128 d = DvdInt128{kNum[frame_rate_code]} * (ext_n + 1);
  if (field_picture) {
    d *= 2;
  } else if (repeat_first_field && !progressive_sequence) {
    n *= 3;
    d *= 2;
  }
  const DvdTime t = dvd_time(n, d);
  num = static_cast<int64_t>(t.num);
  den = t.den;
  return true;
}
