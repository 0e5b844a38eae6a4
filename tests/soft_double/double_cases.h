// Operand pairs that exercise a binary64 routine where it can go wrong, and the PC's own
// hardware result for each: the oracle both the portable routines and the chip's are held to.
#pragma once

#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace double_cases {

enum class Op { Add, Sub, Mul, Div };
inline const char* Name(Op op) {
  switch (op) {
    case Op::Add:
      return "add";
    case Op::Sub:
      return "sub";
    case Op::Mul:
      return "mul";
    case Op::Div:
      return "div";
  }
  return "?";
}

using Pair = std::pair<uint64_t, uint64_t>;

inline uint64_t Bits(double x) {
  return std::bit_cast<uint64_t>(x);
}
inline double Value(uint64_t x) {
  return std::bit_cast<double>(x);
}
inline bool Is_NaN(uint64_t x) {
  return (x & ~(1ull << 63)) > 0x7FF0000000000000ull;
}

// The hardware's IEEE result (SSE2 on the PC: round to nearest even, no flush to zero).
inline uint64_t Host_Result(Op op, uint64_t a, uint64_t b) {
  volatile double x = Value(a), y = Value(b);
  switch (op) {
    case Op::Add:
      return Bits(x + y);
    case Op::Sub:
      return Bits(x - y);
    case Op::Mul:
      return Bits(x * y);
    case Op::Div:
      return Bits(x / y);
  }
  return 0;
}

// Same bits, or both NaN (payloads are free).
inline bool Same(uint64_t expected, uint64_t actual) {
  return expected == actual || (Is_NaN(expected) && Is_NaN(actual));
}

inline std::string Hex(uint64_t x) {
  static const char digits[] = "0123456789abcdef";
  std::string s = "0x";
  for (int shift = 60; shift >= 0; shift -= 4) s += digits[(x >> shift) & 0xF];
  return s;
}

inline uint64_t Make(uint64_t sign, uint64_t exponent, uint64_t fraction) {
  return (sign << 63) | (exponent << 52) | (fraction & ((1ull << 52) - 1));
}

// Zeros, subnormals at both ends, the normal range's ends, one, infinities and NaNs (quiet
// and signalling), both signs.
inline std::vector<uint64_t> Special_Values() {
  const uint64_t magnitudes[] = {0,
                                 1,
                                 2,
                                 3,
                                 0x000FFFFFFFFFFFFFull,
                                 0x0008000000000000ull,
                                 0x0000000100000001ull,
                                 0x0010000000000000ull,
                                 0x0010000000000001ull,
                                 0x001FFFFFFFFFFFFFull,
                                 0x3FF0000000000000ull,
                                 0x3FF0000000000001ull,
                                 0x3FEFFFFFFFFFFFFFull,
                                 0x4000000000000000ull,
                                 0x7FE0000000000000ull,
                                 0x7FEFFFFFFFFFFFFFull,
                                 0x7FF0000000000000ull,
                                 0x7FF8000000000000ull,
                                 0x7FF0000000000001ull,
                                 0x7FFFFFFFFFFFFFFFull,
                                 0x3CA0000000000000ull,
                                 0x4340000000000000ull};
  std::vector<uint64_t> values;
  for (uint64_t m : magnitudes) {
    values.push_back(m);
    values.push_back(m | (1ull << 63));
  }
  return values;
}

// Fractions that sit on the edges of rounding and normalisation.
inline std::vector<uint64_t> Edge_Fractions(std::mt19937_64& random) {
  std::vector<uint64_t> f = {0,
                             1,
                             2,
                             (1ull << 52) - 1,
                             (1ull << 52) - 2,
                             1ull << 51,
                             (1ull << 51) + 1,
                             (1ull << 51) - 1,
                             0x00000000FFFFFull,
                             0xFFFFF00000000ull};
  for (int i = 0; i < 4; ++i) f.push_back(random() & ((1ull << 52) - 1));
  return f;
}

// Every special value against every special value.
inline std::vector<Pair> Special_Pairs() {
  std::vector<Pair> pairs;
  const auto values = Special_Values();
  for (uint64_t a : values)
    for (uint64_t b : values) pairs.emplace_back(a, b);
  return pairs;
}

// Every exponent difference 0..70, operands at, just above and just below powers of two,
// all-ones and random fractions, both signs, both orders: effective additions and subtractions
// of every alignment, including those whose result falls one binade or cancels.
inline std::vector<Pair> Alignment_Pairs(uint64_t seed) {
  std::mt19937_64 random(seed);
  std::vector<Pair> pairs;
  const auto fractions = Edge_Fractions(random);
  for (int d = 0; d <= 70; ++d) {
    for (uint64_t fa : fractions) {
      for (uint64_t fb : fractions) {
        const uint64_t ea = 1023 + (random() % 64) - 32;
        const uint64_t a = Make(0, ea, fa);
        const uint64_t b = Make(random() & 1, ea - d, fb);
        pairs.emplace_back(a, b);
        pairs.emplace_back(b ^ (1ull << 63), a);
        // Just below a power of two on the large side: 2^e - k ulps.
        const uint64_t below = Make(0, ea, 0) - 1 - (random() % 4);
        pairs.emplace_back(below,
                           Make(1, below >> 52 & 0x7FF, 0) - (static_cast<uint64_t>(d) << 52));
      }
    }
  }
  // The toolchain's mis-rounded class: 1 - q with q in [2^-33, 2^-32), and its neighbours.
  for (int i = 0; i < 2000; ++i) {
    const uint64_t q = Make(0, 1023 - 33 - (i % 3 == 0 ? 1 : 0), random());
    const uint64_t one_ish = Make(0, 1023, random() % (1u << 20));
    pairs.emplace_back(one_ish, q | (1ull << 63));
  }
  return pairs;
}

// Results that are exactly halfway between two doubles (or, for division, which cannot meet an
// exact tie at normal precision, closest to it), and subnormal results that are ties.
inline std::vector<Pair> Tie_Pairs(Op op, uint64_t seed) {
  std::mt19937_64 random(seed);
  std::vector<Pair> pairs;
  for (int i = 0; i < 3000; ++i) {
    const uint64_t sign_a = random() & 1, sign_b = random() & 1;
    const uint64_t e = 1023 + (random() % 200) - 100;
    switch (op) {
      case Op::Add:
      case Op::Sub: {
        // 2^e (1 + f) and half an ulp of it, or one and a half.
        const uint64_t a = Make(sign_a, e, random());
        const uint64_t half = Make(sign_b, e - 53, (i & 1) ? 1ull << 51 : 0);
        pairs.emplace_back(a, half);
        break;
      }
      case Op::Mul: {
        // Odd 27-bit and 28-bit integers whose product has exactly 54 significant bits.
        uint64_t m1, m2;
        do {
          m1 = (random() | (1ull << 26) | 1) & ((1ull << 27) - 1);
          m2 = (random() | (1ull << 27) | 1) & ((1ull << 28) - 1);
        } while (64 - std::countl_zero(m1 * m2) != 54);
        const uint64_t a = Make(sign_a, e, (m1 << 26) & ((1ull << 52) - 1));
        const uint64_t b =
            Make(sign_b, 1023 + (random() % 100) - 50, (m2 << 25) & ((1ull << 52) - 1));
        pairs.emplace_back(a, b);
        break;
      }
      case Op::Div: {
        // b * (q + 1/2 ulp) rounded, divided by b: quotients next to a midpoint.
        const double b = Value(Make(0, 1023, random()));
        const double q = Value(Make(0, 1023, random() | 1));
        pairs.emplace_back(Bits(b * q) ^ (sign_a << 63), Bits(b) ^ (sign_b << 63));
        break;
      }
    }
  }
  // Subnormal results: small values scaled by powers of two, where rounding is at the
  // subnormal precision and ties are common.
  for (int i = 0; i < 2000; ++i) {
    const uint64_t small = Make(random() & 1, random() % 3, random());
    const uint64_t k = 1 + random() % 60;
    const uint64_t scale = Make(0, op == Op::Div ? 1023 + k : 1023 - k, (i & 3) ? 0 : random());
    pairs.emplace_back(small, scale);
    pairs.emplace_back(scale ^ (1ull << 63), small);
  }
  return pairs;
}

// Overflow and underflow edges: exponents whose sum or difference is at the ends of the range.
inline std::vector<Pair> Range_Edge_Pairs(Op op, uint64_t seed) {
  std::mt19937_64 random(seed);
  std::vector<Pair> pairs;
  for (int i = 0; i < 4000; ++i) {
    const int64_t target = (i & 1) ? 2046 - (random() % 4) : 1 + (random() % 56) - 54;  // high/low
    const uint64_t ea = 1 + random() % 2046;
    int64_t eb;
    switch (op) {
      case Op::Mul:
        eb = target - static_cast<int64_t>(ea) + 1023;
        break;
      case Op::Div:
        eb = static_cast<int64_t>(ea) - target + 1023;
        break;
      default:
        eb = static_cast<int64_t>(ea) - (random() % 3);
    }
    if (eb < 0 || eb > 2046) continue;
    const uint64_t fa = (i & 2) ? random() : ((1ull << 52) - 1 - (random() % 3));
    pairs.emplace_back(Make(random() & 1, ea, fa), Make(random() & 1, eb, random()));
  }
  if (op == Op::Add || op == Op::Sub) {
    for (int i = 0; i < 1000; ++i) {  // the largest values: sums that overflow
      const uint64_t a = Make(random() & 1, 2046, random());
      pairs.emplace_back(a, Make(a >> 63, 2046 - random() % 60, random()));
    }
  }
  return pairs;
}

// Dividends whose quotient by y (normal) lies a few units of 2^-53 of it (2^-54 when the
// dividend's significand is the smaller) either side of a half way point, from below and from
// above: x = (2k + 1) Y / 2^53 (or 2^54) for a random 53-bit k, which is never an integer, and
// its neighbours. Exponents within 2^+-30 of y's, both signs.
inline std::vector<uint64_t> Near_Half_Dividends(uint64_t y, std::mt19937_64& random, int count) {
  const uint64_t one = 1ull << 52, mask = one - 1;
  const uint64_t significand = one | (y & mask), ey = y >> 52 & 0x7FF;
  std::vector<uint64_t> xs;
  for (int i = 0; i < count; ++i) {
    // Every other pair with k near its top, x near its own: there the first partial quotient
    // is least accurate.
    const uint64_t k = (i & 2) ? 2 * one - 1 - random() % (1u << 24) : one | (random() & mask);
    const unsigned __int128 tie = static_cast<unsigned __int128>(2 * k + 1) * significand;
    const uint64_t x = static_cast<uint64_t>(tie >> ((i & 1) ? 54 : 53)) + random() % 5 - 2;
    const int64_t ex = static_cast<int64_t>(ey) + static_cast<int64_t>(random() % 61) - 30;
    if (x >= one && x < 2 * one && ex >= 1 && ex <= 2046)
      xs.push_back(Make(random() & 1, static_cast<uint64_t>(ex), x));
  }
  return xs;
}

// Divisors where an estimate of the quotient from a reciprocal can go wrong: significands all
// ones or next to it, one or just above it, and those whose top 32 bits give the least accurate
// reciprocal or the least accurate quotient from it; random ones between.
inline uint64_t Hard_Divisor(std::mt19937_64& random, int i) {
  const uint64_t one = 1ull << 52, mask = one - 1;
  const uint64_t fractions[] = {mask,
                                mask - 1,
                                0,
                                1,
                                2,
                                (0x806E0046ull << 21) - one,
                                ((0x806E0046ull << 21) | 0x1FFFFF) - one,
                                ((0xFFFC8936ull << 21) | 0x1FFFFF) - one,
                                ((0x8001FFFFull << 21) | 0x1FFFFF) - one,
                                0xFFFFFFFF00000ull};
  const uint64_t fraction =
      i % 3 == 0 ? random() & mask : fractions[random() % std::size(fractions)];
  return Make(random() & 1, 1023 + (random() % 64) - 32, fraction);
}

// Division's own edges: quotients next to half way points (above), exact quotients (remainder
// zero), x = y and its neighbours and 2y less a unit, against the hard divisors above; and
// exponents at the ends of the normal quotients (the smallest normal ones, the largest that
// stay finite, the first ones past either end).
inline std::vector<Pair> Division_Pairs(uint64_t seed) {
  std::mt19937_64 random(seed);
  // Quotients just above a half way point whose estimate from the reciprocal falls more than 3
  // units of its last bit below them (the first seven with x >= y, the last three with x < y):
  // a band narrower than that rounds them down.
  std::vector<Pair> pairs = {{0x3FFFD3875E57A463ull, 0x3FFFD34138F09FE9ull},
                             {0x3FFF36B98696E876ull, 0x3FFF10F48149B9FFull},
                             {0x3FFF81115E046EF7ull, 0x3FFF810218F26046ull},
                             {0x3FFEC88E39ED5DA0ull, 0x3FEDF6B182C9615Full},
                             {0x3FFF859DFB46E0C3ull, 0x3FFF5150702E512Cull},
                             {0x3FFFEBD08493DE05ull, 0x3FFFEBD08493DE04ull},
                             {0x3FFF8CD9B35AF4EAull, 0x3FFF7B719889A0D0ull},
                             {0x3FFEF2A2C126EAC4ull, 0x3FFF1EE08887A8BCull},
                             {0x3FFF21922FFCEDB6ull, 0x3FEF59F028E2451Full},
                             {0x3FFE1CC403AD1E90ull, 0x3FEE2FE1D8042ABFull}};
  const uint64_t one = 1ull << 52, mask = one - 1;
  for (int i = 0; i < 3000; ++i) {
    const uint64_t y = Hard_Divisor(random, i), sx = random() & 1;
    for (uint64_t x : Near_Half_Dividends(y, random, 2)) pairs.emplace_back(x, y);
    // A quotient of 27 bits by a divisor of 26: the product is exact.
    const uint64_t y26 = y >> 27 << 27;
    const uint64_t q27 = Make(sx, 1023 + random() % 8, random() >> 38 << 26);
    pairs.emplace_back(Bits(Value(q27) * Value(y26)), y26);
    const int64_t near = static_cast<int64_t>(random() % 5) - 2;
    pairs.emplace_back((y + near) ^ (sx << 63), y);
    pairs.emplace_back(((y & ~(1ull << 63)) + one - 1) ^ (sx << 63), y);
    // Exponent fields of x and y whose difference puts the quotient at, inside or past the
    // ends of the normal range.
    const int64_t field = (i & 2) ? 2031 + static_cast<int64_t>(random() % 16)
                                  : static_cast<int64_t>(random() % 5) - 2;
    const int64_t ex = 1 + static_cast<int64_t>(random() % 2046);
    const int64_t ey = ex - field + 1023;
    if (ey >= 1 && ey <= 2046)
      pairs.emplace_back(Make(sx, static_cast<uint64_t>(ex), (i & 4) ? random() : mask),
                         Make(random() & 1, static_cast<uint64_t>(ey), (i & 8) ? random() : y));
  }
  return pairs;
}

// Random bit patterns (any class), and random normal operands within 2^+-40 of each other.
inline std::vector<Pair> Random_Pairs(uint64_t seed, size_t count) {
  std::mt19937_64 random(seed);
  std::vector<Pair> pairs;
  pairs.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    if (i % 4 == 0) {
      pairs.emplace_back(random(), random());
    } else {
      const uint64_t ea = 1 + random() % 2046;
      const int64_t eb = static_cast<int64_t>(ea) + static_cast<int64_t>(random() % 81) - 40;
      pairs.emplace_back(Make(random() & 1, ea, random()), Make(random() & 1,
                                                                eb < 1      ? 1
                                                                : eb > 2046 ? 2046
                                                                            : eb,
                                                                random()));
    }
  }
  return pairs;
}

inline std::vector<Pair> All_Edge_Pairs(Op op, uint64_t seed) {
  std::vector<Pair> all = Special_Pairs();
  for (const auto& part :
       {Alignment_Pairs(seed), Tie_Pairs(op, seed + 1), Range_Edge_Pairs(op, seed + 2)})
    all.insert(all.end(), part.begin(), part.end());
  if (op == Op::Div) {
    const auto division = Division_Pairs(seed + 3);
    all.insert(all.end(), division.begin(), division.end());
  }
  return all;
}

}  // namespace double_cases
