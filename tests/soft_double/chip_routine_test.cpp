// The chip's double routines, run in the emulator on the probe image, against the PC's IEEE
// results bit for bit; the toolchain's routines through the same harness, to show that it
// catches the subtraction they mis-round; and the firmware images' maps, to show that none of
// the toolchain's double routines is linked.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

#include "matrix/matrix_product.h"
#include "tests/soft_double/double_cases.h"
#include "tests/soft_double/routine_probe.h"

namespace {

using double_cases::Op;

std::string Target_File(const std::string& name) {
  return std::string(MOTORCTL_TARGET_DIR) + "/" + name;
}

#define REQUIRE_TARGET_FILE(path)                                            \
  do {                                                                       \
    if (!std::filesystem::exists(path))                                      \
      GTEST_SKIP() << "no " << (path) << " (build the target preset first)"; \
  } while (0)

const char* Routine(Op op) {
  switch (op) {
    case Op::Add:
      return "__aeabi_dadd";
    case Op::Sub:
      return "__aeabi_dsub";
    case Op::Mul:
      return "__aeabi_dmul";
    case Op::Div:
      return "__aeabi_ddiv";
  }
  return "";
}

// Runs every pair through the image's routine; returns how many differ from IEEE and reports
// the first few.
size_t Mismatches(double_probe::RoutineProbe& probe, Op op,
                  const std::vector<double_cases::Pair>& pairs, bool report = true) {
  const auto results = probe.run(probe.routine(Routine(op)), pairs);
  size_t mismatches = 0;
  for (size_t i = 0; i < pairs.size(); ++i) {
    const auto [a, b] = pairs[i];
    const uint64_t expected = double_cases::Host_Result(op, a, b);
    if (double_cases::Same(expected, results[i])) continue;
    if (report && ++mismatches <= 8) {
      ADD_FAILURE() << Routine(op) << "(" << double_cases::Hex(a) << ", " << double_cases::Hex(b)
                    << ") = " << double_cases::Hex(results[i]) << ", IEEE gives "
                    << double_cases::Hex(expected);
    } else if (!report) {
      ++mismatches;
    }
  }
  return mismatches;
}

class ChipDoubleRoutine : public ::testing::TestWithParam<Op> {
 protected:
  void SetUp() override { REQUIRE_TARGET_FILE(Target_File("double_probe.elf")); }
};

TEST_P(ChipDoubleRoutine, AgreesWithIeeeOnEdgesAndRandomOperands) {
  double_probe::RoutineProbe probe(Target_File("double_probe.elf"));
  auto pairs = double_cases::All_Edge_Pairs(GetParam(), 21);
  const auto random = double_cases::Random_Pairs(22, 100'000);
  pairs.insert(pairs.end(), random.begin(), random.end());
  EXPECT_EQ(Mismatches(probe, GetParam(), pairs), 0u) << "of " << pairs.size() << " pairs";
}

INSTANTIATE_TEST_SUITE_P(Ops, ChipDoubleRoutine,
                         ::testing::Values(Op::Add, Op::Sub, Op::Mul, Op::Div),
                         [](const auto& info) {
                           return std::string(double_cases::Name(info.param));
                         });

TEST(ToolchainDoubleRoutine, TheHarnessCatchesItsMisroundedSubtraction) {
  REQUIRE_TARGET_FILE(Target_File("double_probe_libgcc.elf"));
  double_probe::RoutineProbe probe(Target_File("double_probe_libgcc.elf"));
  // 1.0 - 0x3debb0a03a53e6a1: exact difference 0.772 ulp above 0x3fefffffffe44f5f.
  const auto call =
      probe.call(probe.routine("__aeabi_dsub"), 0x3ff0000000000000ull, 0x3debb0a03a53e6a1ull);
  EXPECT_EQ(call.result, 0x3fefffffffe44f5full) << "the toolchain's subtraction was mended?";
  EXPECT_EQ(double_cases::Host_Result(Op::Sub, 0x3ff0000000000000ull, 0x3debb0a03a53e6a1ull),
            0x3fefffffffe44f60ull);
  EXPECT_GT(Mismatches(probe, Op::Add, double_cases::Alignment_Pairs(21), false), 0u);
}

TEST(ChipDoubleHelpers, ComparisonsAndConversionsAgreeWithThePc) {
  REQUIRE_TARGET_FILE(Target_File("double_probe.elf"));
  double_probe::RoutineProbe probe(Target_File("double_probe.elf"));
  using double_cases::Bits;
  using double_cases::Value;
  const auto values = double_cases::Special_Values();
  const struct {
    const char* name;
    bool (*expected)(double, double);
  } compares[] = {
      {"__aeabi_dcmpeq", [](double a, double b) { return a == b; }},
      {"__aeabi_dcmplt", [](double a, double b) { return a < b; }},
      {"__aeabi_dcmple", [](double a, double b) { return a <= b; }},
      {"__aeabi_dcmpge", [](double a, double b) { return a >= b; }},
      {"__aeabi_dcmpgt", [](double a, double b) { return a > b; }},
      {"__aeabi_dcmpun", [](double a, double b) { return a != a || b != b; }},
  };
  for (const auto& compare : compares) {
    const uint32_t routine = probe.routine(compare.name);
    for (uint64_t a : values)
      for (uint64_t b : values)
        EXPECT_EQ(static_cast<uint32_t>(probe.call(routine, a, b).result),
                  compare.expected(Value(a), Value(b)) ? 1u : 0u)
            << compare.name << "(" << double_cases::Hex(a) << ", " << double_cases::Hex(b) << ")";
  }

  for (int32_t i : {0, 1, -1, 7, -999, INT32_MAX, INT32_MIN}) {
    EXPECT_EQ(probe.call(probe.routine("__aeabi_i2d"), static_cast<uint32_t>(i), 0).result,
              Bits(static_cast<double>(i)));
    EXPECT_EQ(probe.call(probe.routine("__aeabi_ui2d"), static_cast<uint32_t>(i), 0).result,
              Bits(static_cast<double>(static_cast<uint32_t>(i))));
  }
  // Truncation toward zero in range; saturation (as the FPU's conversion) and 0 for NaN outside.
  const struct {
    double value;
    int32_t as_int;
    uint32_t as_uint;
  } conversions[] = {{998.99, 998, 998},
                     {-998.99, -998, 0},
                     {0.75, 0, 0},
                     {-0.75, 0, 0},
                     {4294967295.9, INT32_MAX, 0xFFFFFFFFu},
                     {-3e9, INT32_MIN, 0},
                     {1e300, INT32_MAX, 0xFFFFFFFFu},
                     {std::numeric_limits<double>::quiet_NaN(), 0, 0}};
  for (const auto& c : conversions) {
    SCOPED_TRACE(testing::Message() << "value " << c.value);
    EXPECT_EQ(
        static_cast<int32_t>(probe.call(probe.routine("__aeabi_d2iz"), Bits(c.value), 0).result),
        c.as_int);
    EXPECT_EQ(
        static_cast<uint32_t>(probe.call(probe.routine("__aeabi_d2uiz"), Bits(c.value), 0).result),
        c.as_uint);
  }
}

// The matrix code's multiply-add kernel against its host build (the plain loops), entry by
// entry: every product and every sum rounded where the loop rounds them.
void Expect_Kernel_Agrees(const std::vector<dot_cases::Case>& cases) {
  REQUIRE_TARGET_FILE(Target_File("double_probe.elf"));
  double_probe::RoutineProbe probe(Target_File("double_probe.elf"));
  const auto results = probe.run_dot(cases);
  size_t mismatches = 0;
  for (size_t n = 0; n < cases.size(); ++n) {
    const uint64_t expected = dot_cases::Host_Result(cases[n]);
    if (double_cases::Same(expected, results[n])) continue;
    if (++mismatches > 8) continue;
    std::ostringstream terms;
    for (uint32_t s = 0; s < cases[n].count; ++s)
      terms << " + " << double_cases::Hex(cases[n].row[s]) << " * "
            << double_cases::Hex(cases[n].column[s]);
    ADD_FAILURE() << double_cases::Hex(cases[n].sum) << terms.str() << " = "
                  << double_cases::Hex(results[n]) << ", the host loop gives "
                  << double_cases::Hex(expected);
  }
  EXPECT_EQ(mismatches, 0u) << "of " << cases.size() << " cases";
}

TEST(ChipMatrixProduct, AgreesWithTheHostLoopOnEachEntry) {
  Expect_Kernel_Agrees(dot_cases::Random_Cases(31, 70'000));
}

// Products carried into the next binade by rounding, exact cancellations, the top of the range
// zero factors and the ends of the exponent screen: where the kernel's own paths part from the
// routines'.
TEST(ChipMatrixProduct, AgreesWithTheHostLoopAtItsOwnEdges) {
  Expect_Kernel_Agrees(dot_cases::Edge_Cases(43, 50'000));
}

// Whole products of every shape up to 6 x 6 x 6 against the host loops, all 36 entries of the
// result store compared: the outer product's loop (one term from +0.0), whose per-row working
// must survive the entries that go to the routines (zero, subnormal, infinite and NaN elements,
// products out of range) in the middle of a row, and the loops over rows and columns.
TEST(ChipMatrixProduct, AgreesWithTheHostLoopsOnEveryShape) {
  REQUIRE_TARGET_FILE(Target_File("double_probe.elf"));
  double_probe::RoutineProbe probe(Target_File("double_probe.elf"));
  using Store = uint64_t[6][6];
  std::mt19937_64 random(61);
  const auto specials = double_cases::Special_Values();
  auto element = [&]() -> uint64_t {
    const uint64_t sign = random() & 1;
    switch (random() % 10) {
      case 0:
        return sign << 63;
      case 1:
        return specials[random() % specials.size()];
      case 2:  // at the ends of the kernel's exponent screen
        return double_cases::Make(sign, 0x1FF + (random() % 2) * 0x400 + random() % 2, random());
      case 3:  // products that may overflow or underflow
        return double_cases::Make(
            sign, (random() & 1) ? 0x7A0 + random() % 0x5F : 1 + random() % 0x100, random());
      default:
        return double_cases::Make(sign, 1023 - 30 + random() % 61, random());
    }
  };
  size_t mismatches = 0, compared = 0;
  for (uint32_t m = 0; m <= 6; ++m) {
    for (uint32_t p = 0; p <= 6; ++p) {
      for (uint32_t q = 0; q <= 6; ++q) {
        for (int fill = 0; fill < 6; ++fill) {
          Store x, y, z, expected;
          for (int r = 0; r < 6; ++r) {
            for (int c = 0; c < 6; ++c) {
              x[r][c] = element();
              y[r][c] = element();
              z[r][c] = random();
            }
          }
          std::memcpy(expected, z, sizeof(Store));
          const uint64_t sum = fill % 2 ? element() : 0;
          Matrix_Product(double_cases::Value(sum), reinterpret_cast<double(*)[6]>(x),
                         reinterpret_cast<double(*)[6]>(y),
                         reinterpret_cast<double(*)[6]>(expected), m, p, q);
          const uint32_t xs = probe.operands(), ys = xs + sizeof(Store), zs = probe.results();
          probe.write(xs, x, sizeof(Store));
          probe.write(ys, y, sizeof(Store));
          probe.write(zs, z, sizeof(Store));
          probe.call_words(
              probe.routine("Matrix_Product"),
              {static_cast<uint32_t>(sum), static_cast<uint32_t>(sum >> 32), xs, ys, zs, m, p, q});
          probe.read(zs, z, sizeof(Store));
          for (int r = 0; r < 6; ++r) {
            for (int c = 0; c < 6; ++c, ++compared) {
              if (double_cases::Same(expected[r][c], z[r][c])) continue;
              if (++mismatches <= 8)
                ADD_FAILURE() << m << " x " << p << " x " << q << ": z[" << r << "][" << c
                              << "] = " << double_cases::Hex(z[r][c]) << ", the host loop gives "
                              << double_cases::Hex(expected[r][c]);
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0u) << "of " << compared << " entries";
}

// The matrix code's element-wise division against the PC's division, element by element: for
// special, edge and random divisors, blocks of special, edge and random dividends, in rows of
// every width.
TEST(ChipDivideElements, AgreesWithIeeeOnEveryElement) {
  REQUIRE_TARGET_FILE(Target_File("double_probe.elf"));
  double_probe::RoutineProbe probe(Target_File("double_probe.elf"));
  std::mt19937_64 random(41);
  std::vector<uint64_t> divisors = double_cases::Special_Values(), dividends = divisors;
  for (const auto& [a, b] : double_cases::Tie_Pairs(Op::Div, 42)) {
    if (divisors.size() < 400) divisors.push_back(b);
    dividends.push_back(a);
  }
  for (const auto& [a, b] : double_cases::Range_Edge_Pairs(Op::Div, 43)) {
    if (divisors.size() < 800) divisors.push_back(b);
    dividends.push_back(a);
  }
  size_t mismatches = 0, checked = 0;
  for (size_t d = 0; d < divisors.size(); ++d) {
    const uint32_t columns = 1 + static_cast<uint32_t>(d % 6);
    std::vector<uint64_t> xs;
    for (uint32_t n = 0; n < 120 * columns; ++n)
      xs.push_back(n % 3 == 0 ? random() : dividends[random() % dividends.size()]);
    const auto results = probe.run_divide(divisors[d], xs, columns);
    for (size_t n = 0; n < xs.size(); ++n, ++checked) {
      const uint64_t expected = double_cases::Host_Result(Op::Div, xs[n], divisors[d]);
      if (double_cases::Same(expected, results[n])) continue;
      if (++mismatches <= 8)
        ADD_FAILURE() << double_cases::Hex(xs[n]) << " / " << double_cases::Hex(divisors[d])
                      << " = " << double_cases::Hex(results[n]) << ", IEEE gives "
                      << double_cases::Hex(expected);
    }
  }
  // Blocks of dividends next to half way points for the divisors where a reciprocal is least
  // accurate.
  for (int d = 0; d < 300; ++d) {
    const uint64_t divisor = double_cases::Hard_Divisor(random, d);
    const uint32_t columns = 1 + static_cast<uint32_t>(d % 6);
    auto xs = double_cases::Near_Half_Dividends(divisor, random, 60);
    xs.resize(xs.size() / columns * columns);
    const auto results = probe.run_divide(divisor, xs, columns);
    for (size_t n = 0; n < xs.size(); ++n, ++checked) {
      const uint64_t expected = double_cases::Host_Result(Op::Div, xs[n], divisor);
      if (double_cases::Same(expected, results[n])) continue;
      if (++mismatches <= 8)
        ADD_FAILURE() << double_cases::Hex(xs[n]) << " / " << double_cases::Hex(divisor) << " = "
                      << double_cases::Hex(results[n]) << ", IEEE gives "
                      << double_cases::Hex(expected);
    }
  }
  // Division's own edges, each a block of one element.
  const auto edges = double_cases::Division_Pairs(45);
  for (size_t n = 0; n < edges.size(); n += 7, ++checked) {
    const auto [x, divisor] = edges[n];
    const uint64_t result = probe.run_divide(divisor, {x}, 1)[0];
    const uint64_t expected = double_cases::Host_Result(Op::Div, x, divisor);
    if (!double_cases::Same(expected, result) && ++mismatches <= 8)
      ADD_FAILURE() << double_cases::Hex(x) << " / " << double_cases::Hex(divisor) << " = "
                    << double_cases::Hex(result) << ", IEEE gives " << double_cases::Hex(expected);
  }
  EXPECT_EQ(mismatches, 0u) << "of " << checked << " elements";
}

// The linker map lists every archive member it took; a toolchain double routine would show as
// a member of libgcc.a.
std::string Library_Members(const std::string& map_path) {
  std::ifstream map(map_path);
  std::string line, members;
  while (std::getline(map, line))
    if (line.find("libgcc.a(") != std::string::npos) members += line + "\n";
  return members;
}

TEST(FirmwareImages, LinkNoneOfTheToolchainsDoubleRoutines) {
  for (const char* image : {"motorctl", "tickblink"}) {
    const std::string map = Target_File(std::string(image) + ".map");
    REQUIRE_TARGET_FILE(map);
    EXPECT_EQ(Library_Members(map), "") << image;
  }
  // The check can fail: the comparison probe links them.
  const std::string libgcc_map = Target_File("double_probe_libgcc.map");
  REQUIRE_TARGET_FILE(libgcc_map);
  EXPECT_NE(Library_Members(libgcc_map).find("_arm_addsubdf3"), std::string::npos);
}

}  // namespace
