// Exact fractions for the programs' times: the greatest common divisor of two 128-bit integers
// and a fraction reduced to lowest terms, with 64-bit arithmetic whenever the values fit (the
// usual case: picture and frame durations, decode times over small denominators).
#pragma once

#include <cstdint>

__extension__ typedef __int128 ExactInt128;

inline ExactInt128 exact_gcd(ExactInt128 a, ExactInt128 b) {
  if (a < 0) a = -a;
  if (b < 0) b = -b;
  if (a <= INT64_MAX && b <= INT64_MAX) {
    auto x = static_cast<uint64_t>(a);
    auto y = static_cast<uint64_t>(b);
    while (y != 0) {
      const uint64_t t = x % y;
      x = y;
      y = t;
    }
    return static_cast<ExactInt128>(x);
  }
  while (b != 0) {
    const ExactInt128 t = a % b;
    a = b;
    b = t;
  }
  return a;
}

// num / den in lowest terms with den > 0; false (and nothing changed) when den is 0.
inline bool exact_reduce(ExactInt128& num, ExactInt128& den) {
  if (den == 0) return false;
  if (den < 0) {
    num = -num;
    den = -den;
  }
  if (den == 1) return true;
  const ExactInt128 g = exact_gcd(num, den);
  if (g > 1) {
    num /= g;
    den /= g;
  }
  return true;
}
