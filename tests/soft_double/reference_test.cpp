// The portable binary64 routines (the chip's complete path for every case its assembly hands
// over) against the PC's hardware doubles, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "board/soft_double/soft_double.h"
#include "tests/soft_double/double_cases.h"

namespace {

using double_cases::Op;

// Operands and results stay as raw bit patterns, so the PC's floating point never touches a value
// on its way to or from the routines.
uint64_t Reference(Op op, uint64_t a, uint64_t b) {
  switch (op) {
    case Op::Add:
      return soft_double_add(a, b);
    case Op::Sub:
      // Flipping bit 63 negates b, zeros and infinities included: 0 - 0 becomes 0 + -0, which is
      // +0. A NaN stays a NaN.
      return soft_double_add(a, b ^ (1ull << 63));  // as __aeabi_dsub hands it over
    case Op::Mul:
      return soft_double_mul(a, b);
    case Op::Div:
      return soft_double_div(a, b);
  }
  return 0;
}

class ReferenceRoutine : public ::testing::TestWithParam<Op> {};

TEST_P(ReferenceRoutine, AgreesWithTheHardwareOnEdgesAndRandomOperands) {
  const Op op = GetParam();
  // The fixed seeds give the same pairs on each run, so a reported failure can be reproduced.
  auto pairs = double_cases::All_Edge_Pairs(op, 11);
  const auto random = double_cases::Random_Pairs(12, 2'000'000);
  pairs.insert(pairs.end(), random.begin(), random.end());
  int failures = 0;
  for (const auto& [a, b] : pairs) {
    const uint64_t expected = double_cases::Host_Result(op, a, b);
    const uint64_t actual = Reference(op, a, b);
    // The && counts mismatches alone; each one counts, but only the first ten are printed.
    if (!double_cases::Same(expected, actual) && ++failures <= 10) {
      ADD_FAILURE() << double_cases::Name(op) << "(" << double_cases::Hex(a) << ", "
                    << double_cases::Hex(b) << ") = " << double_cases::Hex(actual)
                    << ", IEEE gives " << double_cases::Hex(expected);
    }
  }
  EXPECT_EQ(failures, 0) << "of " << pairs.size() << " operand pairs";
}

INSTANTIATE_TEST_SUITE_P(Ops, ReferenceRoutine,
                         ::testing::Values(Op::Add, Op::Sub, Op::Mul, Op::Div),
                         [](const auto& info) {
                           // The operation's name ends the test's name, as in /add; gtest needs
                           // these suffixes unique.
                           return std::string(double_cases::Name(info.param));
                         });

// The expected values are written out here, independent of the host's arithmetic. Comparing bits
// tells -0 from +0, which == on doubles would not.
TEST(ReferenceRoutine, SignedZerosAndInvalidOperationsFollowIeee) {
  using double_cases::Bits;
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(soft_double_add(Bits(3.5), Bits(-3.5)), Bits(0.0));    // x - x = +0
  EXPECT_EQ(soft_double_add(Bits(-0.0), Bits(-0.0)), Bits(-0.0));  // -0 + -0 = -0
  EXPECT_EQ(soft_double_mul(Bits(-2.0), Bits(0.0)), Bits(-0.0));
  EXPECT_EQ(soft_double_div(Bits(1.0), Bits(-0.0)), Bits(-inf));
  // A NaN's sign and payload are left open, so only its class is checked.
  EXPECT_TRUE(double_cases::Is_NaN(soft_double_add(Bits(inf), Bits(-inf))));
  EXPECT_TRUE(double_cases::Is_NaN(soft_double_mul(Bits(0.0), Bits(inf))));
  EXPECT_TRUE(double_cases::Is_NaN(soft_double_div(Bits(0.0), Bits(0.0))));
  // The product, 1e600, is beyond the largest double, about 1.8e308.
  EXPECT_EQ(soft_double_mul(Bits(1e300), Bits(1e300)), Bits(inf));
  EXPECT_EQ(soft_double_mul(Bits(5e-324), Bits(0.5)), Bits(0.0));  // a tie to even: zero
}

}  // namespace
