// Binary64 arithmetic on bit patterns; see soft_double.h.
//
// Inside, a finite value is a significand `sig` and a biased exponent `exp` with
//   value = sig * 2^(exp - 1023 - 62),
// the leading one at bit 62 when normal. Bits 9..0 are round bits below the 53 that are kept;
// bit 63 takes an addition's carry. Every shift to the right that drops bits ORs a one into
// bit 0 (a "sticky" bit), so that rounding sees whether anything non-zero was dropped.
#include "board/soft_double/soft_double.h"

namespace {

constexpr uint64_t kSign = 1ull << 63;
constexpr uint64_t kFraction = (1ull << 52) - 1;
constexpr unsigned kMaxExponent = 0x7FF;
constexpr uint64_t kQuiet = 1ull << 51;
constexpr uint64_t kDefaultNaN = 0x7FF8000000000000ull;
constexpr uint64_t kInfinity = 0x7FF0000000000000ull;
constexpr unsigned kRoundBits = 10;  // between the kept 53 bits and bit 0

unsigned exponent_of(uint64_t x) {
  return static_cast<unsigned>(x >> 52) & kMaxExponent;
}
bool is_nan(uint64_t x) {
  return (x & ~kSign) > kInfinity;
}
bool is_infinite(uint64_t x) {
  return (x & ~kSign) == kInfinity;
}

// Leading zeros of a non-zero 64-bit value, without a library call.
// x is never 0. The core's CLZ on each half.
int leading_zeros(uint64_t x) {
  const uint32_t high = static_cast<uint32_t>(x >> 32);
  if (high != 0) return __builtin_clz(high);
  return 32 + __builtin_clz(static_cast<uint32_t>(x));
}

uint64_t shift_right_sticky(uint64_t x, int count) {
  if (count <= 0) return x;
  if (count >= 64) return x != 0 ? 1 : 0;
  return (x >> count) | ((x << (64 - count)) != 0 ? 1 : 0);
}

// The NaN that an operation with a NaN operand returns: the first NaN operand, quietened.
uint64_t propagate_nan(uint64_t a, uint64_t b) {
  return (is_nan(a) ? a : b) | kQuiet;
}

// A finite non-zero operand as significand (leading one at bit 62) and exponent; subnormals are
// normalised, so their exponent may go below 1.
struct Unpacked {
  uint64_t sig;
  int exp;
};

Unpacked unpack_normalised(uint64_t x) {
  const unsigned exponent = exponent_of(x);
  const uint64_t fraction = x & kFraction;
  if (exponent != 0) return {(fraction | (1ull << 52)) << kRoundBits, static_cast<int>(exponent)};
  const int shift = leading_zeros(fraction) - 1;  // brings the leading one to bit 62
  // fraction * 2^-1074 == (fraction << shift) * 2^(exp - 1085)
  return {fraction << shift, 11 - shift};
}

// Rounds `sig` (leading one at bit 62 or 63 for a normal result, or any value for a result that
// may be subnormal) at exponent `exp` to nearest even and packs it with `sign`. `sig` may be 0.
uint64_t round_and_pack(uint64_t sign, int exp, uint64_t sig) {
  if (sig == 0) return sign;
  // Bring the leading one to bit 62 (a carry at bit 63 moves down, keeping the dropped bit).
  if (sig >> 63) {
    sig = shift_right_sticky(sig, 1);
    ++exp;
  } else {
    const int shift = leading_zeros(sig) - 1;
    sig <<= shift;
    exp -= shift;
  }
  if (exp >= static_cast<int>(kMaxExponent)) return sign | kInfinity;
  if (exp < 1) {
    // Gradual underflow: the significand moves right to the smallest exponent, and rounds once
    // there, at the subnormal precision.
    sig = shift_right_sticky(sig, 1 - exp);
    exp = 1;
  }
  const uint64_t round = sig & ((1ull << kRoundBits) - 1);
  uint64_t kept = sig >> kRoundBits;  // leading one at bit 52 when normal
  const uint64_t half = 1ull << (kRoundBits - 1);
  if (round > half || (round == half && (kept & 1))) ++kept;
  // The leading one (if any) adds one to the exponent field: exp - 1 plus the carry from bit 52.
  // A subnormal that rounds up to 2^52 becomes the smallest normal, a significand that rounds
  // up to 2^53 the next binade, and the largest exponent's carry gives exactly infinity.
  return sign | ((static_cast<uint64_t>(exp - 1) << 52) + kept);
}

}  // namespace

extern "C" {

uint64_t soft_double_add(uint64_t a, uint64_t b) {
  if (exponent_of(a) == kMaxExponent || exponent_of(b) == kMaxExponent) {
    if (is_nan(a) || is_nan(b)) return propagate_nan(a, b);
    if (is_infinite(a) && is_infinite(b) && ((a ^ b) & kSign)) return kDefaultNaN;
    return is_infinite(a) ? a : b;
  }
  if ((a & ~kSign) == 0) {
    // 0 + b is b, but -0 + +0 is +0 (round to nearest) and -0 + -0 is -0.
    if ((b & ~kSign) == 0) return a & b;
    return b;
  }
  if ((b & ~kSign) == 0) return a;

  // |a| >= |b| from here on: for finite values the bit patterns order like the magnitudes.
  if ((a & ~kSign) < (b & ~kSign)) {
    const uint64_t t = a;
    a = b;
    b = t;
  }
  const uint64_t sign = a & kSign;
  // Unnormalised significands, subnormals at exponent 1, so that the alignment shift is exact.
  const auto significand = [](uint64_t x) {
    const uint64_t fraction = x & kFraction;
    return (exponent_of(x) != 0 ? fraction | (1ull << 52) : fraction) << kRoundBits;
  };
  const int exp_a = exponent_of(a) != 0 ? static_cast<int>(exponent_of(a)) : 1;
  const int exp_b = exponent_of(b) != 0 ? static_cast<int>(exponent_of(b)) : 1;
  const uint64_t sig_a = significand(a);
  const uint64_t sig_b = shift_right_sticky(significand(b), exp_a - exp_b);
  if ((a ^ b) & kSign) {
    const uint64_t difference = sig_a - sig_b;
    if (difference == 0) return 0;  // x - x is +0 when rounding to nearest
    return round_and_pack(sign, exp_a, difference);
  }
  return round_and_pack(sign, exp_a, sig_a + sig_b);
}

uint64_t soft_double_mul(uint64_t a, uint64_t b) {
  const uint64_t sign = (a ^ b) & kSign;
  if (is_nan(a) || is_nan(b)) return propagate_nan(a, b);
  const bool zero_a = (a & ~kSign) == 0, zero_b = (b & ~kSign) == 0;
  if (is_infinite(a) || is_infinite(b)) {
    if (zero_a || zero_b) return kDefaultNaN;  // 0 x inf
    return sign | kInfinity;
  }
  if (zero_a || zero_b) return sign;

  const Unpacked x = unpack_normalised(a), y = unpack_normalised(b);
  // 62-bit times 63-bit significands (the second one moved up by one): the high 64 bits of the
  // 126-bit product hold the leading one at bit 61 or 62; the low 64 bits only matter as sticky.
  const uint64_t p = x.sig, q = y.sig << 1;
  const uint64_t p_lo = p & 0xFFFFFFFFu, p_hi = p >> 32;
  const uint64_t q_lo = q & 0xFFFFFFFFu, q_hi = q >> 32;
  const uint64_t ll = p_lo * q_lo, lh = p_lo * q_hi, hl = p_hi * q_lo, hh = p_hi * q_hi;
  const uint64_t middle = (ll >> 32) + (lh & 0xFFFFFFFFu) + (hl & 0xFFFFFFFFu);
  const uint64_t high = hh + (lh >> 32) + (hl >> 32) + (middle >> 32);
  const uint64_t low = (middle << 32) | (ll & 0xFFFFFFFFu);
  // x.sig * y.sig * 2^(x.exp + y.exp - 2170) == high * 2^63 * 2^(x.exp + y.exp - 2170).
  return round_and_pack(sign, x.exp + y.exp - 1022, high | (low != 0 ? 1 : 0));
}

uint64_t soft_double_div(uint64_t a, uint64_t b) {
  const uint64_t sign = (a ^ b) & kSign;
  if (is_nan(a) || is_nan(b)) return propagate_nan(a, b);
  const bool zero_a = (a & ~kSign) == 0, zero_b = (b & ~kSign) == 0;
  if (is_infinite(a)) return is_infinite(b) ? kDefaultNaN : sign | kInfinity;
  if (is_infinite(b)) return sign;
  if (zero_b) return zero_a ? kDefaultNaN : sign | kInfinity;
  if (zero_a) return sign;

  const Unpacked x = unpack_normalised(a), y = unpack_normalised(b);
  // Long division, one quotient bit a step: 63 bits of x.sig / y.sig (in [0.5, 2)) and the
  // remainder as sticky.
  uint64_t remainder = x.sig, quotient = 0;
  for (int bit = 62; bit >= 0; --bit) {
    if (remainder >= y.sig) {
      remainder -= y.sig;
      quotient |= 1ull << bit;
    }
    remainder <<= 1;
  }
  return round_and_pack(sign, x.exp - y.exp + 1023, quotient | (remainder != 0 ? 1 : 0));
}
}
