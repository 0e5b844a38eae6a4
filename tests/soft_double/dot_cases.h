// Cases for the matrix code's multiply-add kernel (matrix/matrix_product.h), one entry each (a
// 1 x 1 product): a start sum, a row and a column of up to six terms, chosen where a dot product
// can go wrong, and the PC's result for each, from the kernel's host build (the plain loops).
// The kernel's loops over rows and columns are held to the host build by the replays of the
// firmware.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "matrix/matrix_product.h"
#include "tests/soft_double/double_cases.h"

namespace dot_cases {

inline constexpr uint32_t kTerms = 6;

struct Case {
  uint64_t sum = 0;
  uint32_t count = 0;
  uint64_t row[kTerms] = {};
  uint64_t column[kTerms] = {};  // the column's elements, one per row of the 6-column store
};

// The plain loops on the PC's hardware doubles.
inline uint64_t Host_Result(const Case& c) {
  double row[1][6] = {}, column[kTerms][6] = {}, entry[1][6] = {};
  for (uint32_t s = 0; s < kTerms; ++s) {
    row[0][s] = double_cases::Value(c.row[s]);
    column[s][0] = double_cases::Value(c.column[s]);
  }
  Matrix_Product(double_cases::Value(c.sum), row, column, entry, 1, c.count, 1);
  return double_cases::Bits(entry[0][0]);
}

// Random cases of these kinds, in turn: normal operands near 1 and within 2^+-30; products that
// cancel the sum before them; any bit pattern, special values among them; products and sums
// that overflow; products and sums in the subnormal range; products that are exact ties; start
// sums of +0 (as the matrix code starts), -0 and random values.
inline std::vector<Case> Random_Cases(uint64_t seed, size_t count) {
  using double_cases::Make;
  std::mt19937_64 random(seed);
  const auto specials = double_cases::Special_Values();
  std::vector<Case> cases(count);
  for (size_t n = 0; n < count; ++n) {
    Case& c = cases[n];
    c.count = static_cast<uint32_t>(random() % (kTerms + 1));
    auto normal = [&](int centre, int spread) {
      return Make(
          random() & 1,
          static_cast<uint64_t>(centre + static_cast<int>(random() % (2 * spread + 1)) - spread),
          random());
    };
    const unsigned kind = static_cast<unsigned>(n % 7);
    for (uint32_t s = 0; s < kTerms; ++s) {
      switch (kind) {
        case 0:
          c.row[s] = normal(1023, 4);
          c.column[s] = normal(1023, 4);
          break;
        case 1:
          c.row[s] = normal(1023, 30);
          c.column[s] = normal(1023, 30);
          break;
        case 2:  // the next product nearly the negative of this one: the sum cancels
          if (s % 2 == 0) {
            c.row[s] = normal(1023, 8);
            c.column[s] = normal(1023, 8);
          } else {
            c.row[s] = c.row[s - 1] ^ (random() % 16);
            c.column[s] = (c.column[s - 1] ^ (1ull << 63)) ^ (random() % 4);
          }
          break;
        case 3:
          c.row[s] = (random() % 3 == 0) ? specials[random() % specials.size()] : random();
          c.column[s] = (random() % 3 == 0) ? specials[random() % specials.size()] : random();
          break;
        case 4:
          c.row[s] = normal(2046 - 20, 20);
          c.column[s] = normal(1023 + 20, 20);
          break;
        case 5:
          c.row[s] = normal(1023 - 500, 30);
          c.column[s] = normal(1023 - 530, 30);
          break;
        case 6: {  // odd 27- and 28-bit integers whose product has 54 significant bits
          uint64_t m1, m2;
          do {
            m1 = (random() | (1ull << 26) | 1) & ((1ull << 27) - 1);
            m2 = (random() | (1ull << 27) | 1) & ((1ull << 28) - 1);
          } while (64 - std::countl_zero(m1 * m2) != 54);
          c.row[s] = Make(random() & 1, 1023 + random() % 8, (m1 << 26) & ((1ull << 52) - 1));
          c.column[s] = Make(random() & 1, 1023 - random() % 8, (m2 << 25) & ((1ull << 52) - 1));
          break;
        }
      }
    }
    switch (random() % 4) {
      case 0:
      case 1:
        c.sum = 0;
        break;
      case 2:
        c.sum = 1ull << 63;
        break;
      default:
        c.sum = kind == 3 ? random() : normal(1023, kind == 1 ? 30 : 4);
    }
  }
  return cases;
}

// Cases for the edges of the chip kernel's own paths, in turn: products that rounding carries
// into the next binade (a x b just below a power of two), with sums at, just above and just
// below their exponent; products that cancel the sum before them exactly, zero products of
// either sign among them, from start sums of +0, -0 and the negative of the first product;
// products and sums near the top of the range, where the kernel hands products to the whole
// routines and sums overflow, and infinite sums; zero factors against finite, infinite and NaN
// ones, with zero, normal, subnormal, infinite and NaN sums; factors at the ends of the
// kernel's exponent screen (fields 0x200..0x5FF pass), with products just below and above the
// largest it adds itself (field 0x7C0), up to 2^1024 from two factors at the screen's top.
inline std::vector<Case> Edge_Cases(uint64_t seed, size_t count) {
  using double_cases::Bits;
  using double_cases::Make;
  using double_cases::Value;
  std::mt19937_64 random(seed);
  const auto specials = double_cases::Special_Values();
  std::vector<Case> cases(count);
  auto normal = [&](int centre, int spread) {
    return Make(
        random() & 1,
        static_cast<uint64_t>(centre + static_cast<int>(random() % (2 * spread + 1)) - spread),
        random());
  };
  auto fraction = [&]() -> uint64_t {
    switch (random() % 3) {
      case 0:
        return 0;
      case 1:
        return ~0ull;
      default:
        return random();
    }
  };
  for (size_t n = 0; n < count; ++n) {
    Case& c = cases[n];
    c.count = 1 + static_cast<uint32_t>(random() % kTerms);
    const unsigned kind = static_cast<unsigned>(n % 5);
    const int scale = static_cast<int>(random() % 41) - 20;
    for (uint32_t s = 0; s < kTerms; ++s) {
      switch (kind) {
        case 0: {  // a x b within a few units of 2^(scale + 1)
          c.row[s] = normal(1023, 20);
          const double b = std::ldexp(2.0, scale) / std::fabs(Value(c.row[s]));
          c.column[s] = (Bits(b) + random() % 5 - 2) | ((random() & 1) << 63);
          break;
        }
        case 1:
          if (s % 3 == 2) {  // a zero product of either sign
            c.row[s] = (random() & 1) << 63;
            c.column[s] = normal(1023, 8);
          } else if (s % 3 == 1) {  // the negative of the product before
            c.row[s] = c.row[s - 1];
            c.column[s] = c.column[s - 1] ^ (1ull << 63);
          } else {
            c.row[s] = normal(1023, 8);
            c.column[s] = normal(1023, 8);
          }
          break;
        case 2: {  // products with exponent fields 0x7A0..0x7FE
          const int field = 0x7A0 + static_cast<int>(random() % 0x5F);
          const int ea = 1023 + static_cast<int>(random() % 900);
          c.row[s] = Make(random() & 1, static_cast<uint64_t>(ea), fraction());
          c.column[s] = Make(random() & 1, static_cast<uint64_t>(field - ea + 1023), fraction());
          break;
        }
        case 4: {  // the screen's ends, and products near its top
          static constexpr int kEnds[] = {0x1FF, 0x200, 0x5FF, 0x600};
          const int ea =
              (random() % 2) ? kEnds[random() % 4] : 0x5B0 + static_cast<int>(random() % 0x50);
          int eb = (random() % 2) ? kEnds[random() % 4]
                                  : 0x7C0 + 1022 - ea + static_cast<int>(random() % 5) - 2;
          eb = std::clamp(eb, 1, 0x7FE);
          c.row[s] = Make(random() & 1, static_cast<uint64_t>(ea), fraction());
          c.column[s] = Make(random() & 1, static_cast<uint64_t>(eb), fraction());
          if (random() & 1) std::swap(c.row[s], c.column[s]);
          break;
        }
        default:
          c.row[s] = (random() % 2) ? (random() & 1) << 63 : normal(1023, 4);
          c.column[s] =
              (random() % 3 == 0) ? specials[random() % specials.size()] : normal(1023, 4);
          if (random() & 1) std::swap(c.row[s], c.column[s]);
      }
    }
    switch (kind) {
      case 0:
        c.sum =
            (random() % 3 == 0)
                ? 0
                : Make(random() & 1,
                       static_cast<uint64_t>(1023 + scale + 1 + static_cast<int>(random() % 3) - 1),
                       fraction());
        break;
      case 1:
        switch (random() % 3) {
          case 0:
            c.sum = 0;
            break;
          case 1:
            c.sum = 1ull << 63;
            break;
          default:
            c.sum = Bits(-(Value(c.row[0]) * Value(c.column[0])));
        }
        break;
      case 2:
        switch (random() % 3) {
          case 0:
            c.sum = Make(random() & 1, 0x7A0 + random() % 0x5F, fraction());
            break;
          case 1:
            c.sum = Make(random() & 1, 0x7FE, ~0ull - random() % 4);
            break;
          default:
            c.sum = Make(random() & 1, 0x7FF, 0);
        }
        break;
      case 4:
        c.sum = (random() % 3 == 0) ? 0 : Make(random() & 1, 0x780 + random() % 0x7F, fraction());
        break;
      default:
        c.sum = (random() % 2) ? specials[random() % specials.size()] : normal(1023, 4);
    }
  }
  return cases;
}

}  // namespace dot_cases
