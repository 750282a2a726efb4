// Fractions reduced to lowest terms on both paths (64-bit and 128-bit), signs moved to the
// numerator, and a zero denominator refused.
#include <gtest/gtest.h>

#include "exact/exact.h"

namespace {

struct Case {
  ExactInt128 num, den;  // given
  ExactInt128 want_num, want_den;
};

ExactInt128 big(int64_t high, uint64_t low) {
  return static_cast<ExactInt128>(high) * (static_cast<ExactInt128>(1) << 64) +
         static_cast<ExactInt128>(low);
}

TEST(Exact, ReducesOnBothPaths) {
  const ExactInt128 p61 = (static_cast<ExactInt128>(1) << 61) - 1;  // a Mersenne prime
  const Case cases[] = {
      {3600, 1, 3600, 1},
      {27000000, 25, 1080000, 1},
      {27000000 * 1001LL, 30000, 900900, 1},
      {-6, 4, -3, 2},
      {6, -4, -3, 2},
      {-6, -4, 3, 2},
      {0, 7, 0, 1},
      {INT64_MAX, INT64_MAX, 1, 1},
      {big(5, 0), big(3, 0), 5, 3},                  // both beyond 64 bits
      {p61 * p61 * 6, p61 * 4, p61 * 3, 2},          // one beyond 64 bits
      {-(p61 * p61), p61 * p61 * 2, -1, 2},
  };
  for (const Case& c : cases) {
    ExactInt128 num = c.num;
    ExactInt128 den = c.den;
    ASSERT_TRUE(exact_reduce(num, den));
    EXPECT_TRUE(num == c.want_num && den == c.want_den)
        << static_cast<long long>(c.num) << "/" << static_cast<long long>(c.den);
  }
}

TEST(Exact, ZeroDenominatorLeavesTheValues) {
  ExactInt128 num = 5;
  ExactInt128 den = 0;
  EXPECT_FALSE(exact_reduce(num, den));
  EXPECT_TRUE(num == 5 && den == 0);
}

TEST(Exact, GcdOfNegativesAndZero) {
  EXPECT_TRUE(exact_gcd(-12, 18) == 6);
  EXPECT_TRUE(exact_gcd(0, -9) == 9);
  EXPECT_TRUE(exact_gcd(big(0, 1) << 70, big(0, 1) << 66) == (big(0, 1) << 66));
}

}  // namespace
