// The matrix code's element-wise kernels on the chip (matrix/element_wise.h), run in the emulator
// on the probe image, against their host builds (the plain loops), store by store: all 36
// elements of the result store are compared, so that an element written outside the block or
// one of the block left out shows as surely as a wrong value. Every block shape from 0 x 0 to
// 6 x 6 (one run of whole rows, a walk down one column, a run per row), the in-place calls, and
// operands from the edge tables (ties, cancellation, overflow, subnormals, the special values)
// and random bits.
#include "matrix/element_wise.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>

#include "tests/soft_double/double_cases.h"
#include "tests/soft_double/routine_probe.h"

namespace {

using double_cases::Op;

std::string Target_File(const std::string& name) {
  return std::string(MOTORCTL_TARGET_DIR) + "/" + name;
}

enum class Kernel { Add, Subtract, Scale, Transpose };
// Where the result goes: a store of its own, or over x or y (the in-place calls).
enum class Result { Own, OverX, OverY };

struct Case {
  Kernel kernel;
  Result result;
};

const char* Name(Kernel kernel) {
  switch (kernel) {
    case Kernel::Add:
      return "Add_Elements";
    case Kernel::Subtract:
      return "Subtract_Elements";
    case Kernel::Scale:
      return "Scale_Elements";
    case Kernel::Transpose:
      return "Transpose_Elements";
  }
  return "";
}

using Store = uint64_t[6][6];

// The stores of one call: x, y and z (the result, unless it goes over x or y), and the scalar.
struct Block {
  Store x, y, z;
  uint64_t scalar;
};

// Operands that meet the double routines' edges in pairs, x[r][c] with y[r][c] (and with the
// scalar): ties, results at the range's edges, cancellation, special values, random bits.
class Operands {
 public:
  explicit Operands(uint64_t seed) : random_(seed) {
    for (Op op : {Op::Add, Op::Sub, Op::Mul}) {
      for (const auto& part :
           {double_cases::Tie_Pairs(op, seed), double_cases::Range_Edge_Pairs(op, seed + 1),
            double_cases::Alignment_Pairs(seed + 2)})
        pairs_.insert(pairs_.end(), part.begin(), part.end());
    }
    specials_ = double_cases::Special_Values();
  }

  Block Next() {
    Block block;
    const auto [a, b] = pairs_[random_() % pairs_.size()];
    block.scalar = random_() % 4 == 0 ? specials_[random_() % specials_.size()] : b;
    for (int r = 0; r < 6; ++r) {
      for (int c = 0; c < 6; ++c) {
        switch (random_() % 4) {
          case 0:
            block.x[r][c] = specials_[random_() % specials_.size()];
            block.y[r][c] = specials_[random_() % specials_.size()];
            break;
          case 1:
            block.x[r][c] = random_();
            block.y[r][c] = random_();
            break;
          default: {
            const auto [x, y] = pairs_[random_() % pairs_.size()];
            block.x[r][c] = x;
            block.y[r][c] = y;
          }
        }
        block.z[r][c] = random_();  // what the result store held before
      }
    }
    return block;
  }

 private:
  std::mt19937_64 random_;
  std::vector<double_cases::Pair> pairs_;
  std::vector<uint64_t> specials_;
};

// The host build of the kernel on the block; returns the result store.
void Host_Call(Kernel kernel, Result result, uint32_t rows, uint32_t columns, Block& block,
               Store*& out) {
  auto* x = reinterpret_cast<double(*)[6]>(block.x);
  auto* y = reinterpret_cast<double(*)[6]>(block.y);
  auto* z = result == Result::OverX   ? x
            : result == Result::OverY ? y
                                      : reinterpret_cast<double(*)[6]>(block.z);
  double scalar;
  std::memcpy(&scalar, &block.scalar, 8);
  switch (kernel) {
    case Kernel::Add:
      Add_Elements(x, y, rows, columns, z);
      break;
    case Kernel::Subtract:
      Subtract_Elements(x, y, rows, columns, z);
      break;
    case Kernel::Scale:
      Scale_Elements(x, rows, columns, scalar, z);
      break;
    case Kernel::Transpose:
      Transpose_Elements(x, rows, columns, z);
      break;
  }
  out = reinterpret_cast<Store*>(z);
}

// The chip's routine on the same block, x and y in the probe's operand area and z in its
// result area (or over x or y); returns the result store.
void Chip_Call(double_probe::RoutineProbe& probe, Kernel kernel, Result result, uint32_t rows,
               uint32_t columns, const Block& block, Store& out) {
  const uint32_t x = probe.operands(), y = probe.operands() + sizeof(Store);
  const uint32_t z = result == Result::OverX ? x : result == Result::OverY ? y : probe.results();
  probe.write(x, block.x, sizeof(Store));
  probe.write(y, block.y, sizeof(Store));
  if (result == Result::Own) probe.write(z, block.z, sizeof(Store));
  const uint32_t routine = probe.routine(Name(kernel));
  const uint32_t low = static_cast<uint32_t>(block.scalar), high = block.scalar >> 32;
  switch (kernel) {
    case Kernel::Add:
    case Kernel::Subtract:
      probe.call_words(routine, {x, y, rows, columns, z});
      break;
    case Kernel::Scale:  // the double on the stack, 8-byte aligned, then z
      probe.call_words(routine, {x, rows, columns, 0, low, high, z});
      break;
    case Kernel::Transpose:
      probe.call_words(routine, {x, rows, columns, z});
      break;
  }
  probe.read(z, out, sizeof(Store));
}

std::string Case_Name(const ::testing::TestParamInfo<Case>& info) {
  const char* over[] = {"", "InPlaceOverX", "InPlaceOverY"};
  return std::string(Name(info.param.kernel)) + over[static_cast<int>(info.param.result)];
}

class ChipElementWise : public ::testing::TestWithParam<Case> {};

TEST_P(ChipElementWise, AgreesWithTheHostLoopsOnEveryShape) {
  const std::string elf = Target_File("double_probe.elf");
  if (!std::filesystem::exists(elf))
    GTEST_SKIP() << "no " << elf << " (build the target preset first)";
  double_probe::RoutineProbe probe(elf);
  const auto [kernel, result] = GetParam();
  Operands operands(51 + static_cast<uint64_t>(kernel) * 3 + static_cast<uint64_t>(result));
  size_t mismatches = 0, compared = 0;
  for (uint32_t rows = 0; rows <= 6; ++rows) {
    for (uint32_t columns = 0; columns <= 6; ++columns) {
      for (int fill = 0; fill < 40; ++fill) {
        Block host = operands.Next();
        const Block chip = host;
        Store* expected = nullptr;
        Store actual;
        Host_Call(kernel, result, rows, columns, host, expected);
        Chip_Call(probe, kernel, result, rows, columns, chip, actual);
        for (int r = 0; r < 6; ++r) {
          for (int c = 0; c < 6; ++c, ++compared) {
            if (double_cases::Same((*expected)[r][c], actual[r][c])) continue;
            if (++mismatches <= 8)
              ADD_FAILURE() << Name(kernel) << " on " << rows << " x " << columns << ": z[" << r
                            << "][" << c << "] = " << double_cases::Hex(actual[r][c])
                            << ", the host loops give " << double_cases::Hex((*expected)[r][c]);
          }
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0u) << "of " << compared << " elements";
}

INSTANTIATE_TEST_SUITE_P(
    Kernels, ChipElementWise,
    ::testing::Values(Case{Kernel::Add, Result::Own}, Case{Kernel::Add, Result::OverX},
                      Case{Kernel::Add, Result::OverY}, Case{Kernel::Subtract, Result::Own},
                      Case{Kernel::Subtract, Result::OverX}, Case{Kernel::Subtract, Result::OverY},
                      Case{Kernel::Scale, Result::Own}, Case{Kernel::Scale, Result::OverX},
                      Case{Kernel::Transpose, Result::Own}),
    Case_Name);

}  // namespace
