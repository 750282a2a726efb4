// Text: seconds, the navs table and the violations as CSV fields.
#include <cstdio>
#include <cstring>

#include "dvd/dvd_state.h"

namespace {

// A field appended to out: a comma first unless it is the first field.
struct Line {
  // cap counts the terminator. length is the number of characters written and fields the number of
  // fields put.
  char* out;
  size_t cap;
  size_t length = 0;
  int fields = 0;
};

void put(Line& l, const char* text, size_t n) {
  // A comma is written only if it and the terminator fit. The text is then cut to cap-1 or
  // dropped. For example, with cap 8 and length 5, the comma makes 6 and n becomes 1.
  if (l.fields++ > 0 && l.length + 1 < l.cap) l.out[l.length++] = ',';
  if (l.length + n >= l.cap) n = l.length + 1 < l.cap ? l.cap - 1 - l.length : 0;
  std::memcpy(l.out + l.length, text, n);
  l.length += n;
  if (l.cap > 0) l.out[l.length] = '\0';
}

void put_unsigned(Line& l, uint64_t v) {
  char text[24];
  // 24 bytes hold the 20 digits of the largest uint64_t.
  const int n = std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(v));
  put(l, text, n > 0 ? static_cast<size_t>(n) : 0);
}

void put_hex(Line& l, uint32_t v) {
  char text[16];
  const int n = std::snprintf(text, sizeof text, "0x%08X", v);
  put(l, text, n > 0 ? static_cast<size_t>(n) : 0);
}

void put_seconds(Line& l, DvdInt128 num, DvdInt128 den) {
  char text[64];
  const int n = dvd_format_seconds(num, den, text);
  put(l, text, static_cast<size_t>(n));
}

}  // namespace

// Rounds num/den seconds to microseconds and writes the sign, whole digits, '.' and exactly six
// fraction digits, returning the length. A den of 0 counts as 1. For example, 3/2 gives (6000000 +
// 2) / 4 = 1500000, which prints "1.500000". A negative value that rounds to zero gets no '-'.
int dvd_format_seconds(DvdInt128 num, DvdInt128 den, char* out) {
  __extension__ typedef unsigned __int128 U128;
  if (den < 0) {
    num = -num;
    den = -den;
  }
  if (den == 0) den = 1;
  const bool negative = num < 0;
  const auto magnitude = static_cast<U128>(negative ? -num : num);
  const auto d = static_cast<U128>(den);
  const U128 micros = (magnitude * 2000000 + d) / (2 * d);  // half away from zero
  char digits[48];
  int n = 0;
  U128 whole = micros / 1000000;
  do {
    digits[n++] = static_cast<char>('0' + static_cast<int>(whole % 10));
    whole /= 10;
  } while (whole != 0);
  int k = 0;
  if (negative && micros != 0) out[k++] = '-';
  for (int i = n - 1; i >= 0; --i) out[k++] = digits[i];
  out[k++] = '.';
  auto fraction = static_cast<uint32_t>(micros % 1000000);
  // The fraction is filled right to left with leading zeros, so 5000 prints as 005000.
  for (int i = 5; i >= 0; --i) {
    out[k + i] = static_cast<char>('0' + fraction % 10);
    fraction /= 10;
  }
  k += 6;
  out[k] = '\0';
  return k;
}

// Either 11 decimal and 4 hex fields or 15 empty ones keep the columns aligned. The span ends are
// 90 kHz ticks over video_den, and the duration is ticks over 90000.
size_t dvd_nav_csv(const DvdNavRow& row, char* out, size_t cap) {
  Line l{out, cap};
  if (cap > 0) out[0] = '\0';
  put_unsigned(l, row.nav);
  put_unsigned(l, row.pack);
  put_unsigned(l, row.offset);
  if (row.decoded) {
    const uint32_t decimal[] = {row.lbn,       row.scr,       row.vobu_s_ptm, row.vobu_e_ptm,
                                row.vobu_se_e_ptm, row.vobu_ea, row.ref_ea[0], row.ref_ea[1],
                                row.ref_ea[2], row.vob_idn,   row.c_idn};
    for (uint32_t v : decimal) put_unsigned(l, v);
    put_hex(l, row.next_video);
    put_hex(l, row.next_vobu);
    put_hex(l, row.prev_vobu);
    put_hex(l, row.prev_video);
  } else {
    for (int i = 0; i < 15; ++i) put(l, "", 0);
  }
  put_unsigned(l, row.vobu_packs);
  put_unsigned(l, row.pictures);
  if (row.has_span) {
    put_seconds(l, row.video_start_num, DvdInt128{row.video_den} * 90000);
    put_seconds(l, row.video_end_num, DvdInt128{row.video_den} * 90000);
  } else {
    put(l, "", 0);
    put(l, "", 0);
  }
  if (row.decoded) {
    put_seconds(l, row.duration, 90000);
  } else {
    put(l, "", 0);
  }
  return l.length;
}

// Orders by file offset, then by rule order, then by sub.
bool dvd_violation_before(const DvdViolation& a, const DvdViolation& b) {
  if (a.offset != b.offset) return a.offset < b.offset;
  if (a.rule != b.rule) return check_rule_order(a.rule) < check_rule_order(b.rule);
  return a.sub < b.sub;
}

// The second column is always empty. The time is 27 MHz ticks.
size_t dvd_violation_csv(const DvdViolation& v, char* out, size_t cap) {
  Line l{out, cap};
  if (cap > 0) out[0] = '\0';
  const char* name = check_rule_name(v.rule);
  put(l, name, std::strlen(name));
  put(l, "", 0);
  put_unsigned(l, v.pack);
  put_unsigned(l, v.offset);
  put_seconds(l, v.time_num, v.time_den * 27000000);
  if (check_rule_whole(v.rule)) {
    char text[48];
    // Division truncates toward zero, and a zero denominator prints 0.
    const DvdInt128 whole = v.amount_den != 0 ? v.amount_num / v.amount_den : 0;
    const int n = std::snprintf(text, sizeof text, "%lld", static_cast<long long>(whole));
    put(l, text, n > 0 ? static_cast<size_t>(n) : 0);
  } else {
    put_seconds(l, v.amount_num, v.amount_den);
  }
  return l.length;
}
