// Figures, not a test: estimated cycles per call of the double routines, ours and the
// toolchain's, on the emulator (the call and the return included), and of the matrix code's
// multiply-add kernel; and, with --check N, a long run of N random operand pairs per routine
// against the PC's IEEE results, N random values through __aeabi_d2uiz against the FPU's
// conversion rule, and N random cases through the kernel against its host loop.
//
//   soft_double_benchmark [--check N] [TARGET_DIR]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "tests/soft_double/double_cases.h"
#include "tests/soft_double/routine_probe.h"

namespace {

using double_cases::Op;
using double_cases::Pair;

// Ties each routine's symbol name in the probe image to the operation that Host_Result computes
// for comparison. Speed_Table, Long_Check and the --only test in main all walk this table, so a
// new row is timed, checked and accepted as a name at once.
const struct {
  Op op;
  const char* routine;
} kRoutines[] = {{Op::Add, "__aeabi_dadd"},
                 {Op::Sub, "__aeabi_dsub"},
                 {Op::Mul, "__aeabi_dmul"},
                 {Op::Div, "__aeabi_ddiv"}};

// Random normal operands whose exponents lie within `spread` of each other (and of 1.0), so that
// products and quotients stay normal.
std::vector<Pair> Normal_Pairs(uint64_t seed, size_t count, int spread) {
  // The caller picks the seed, so one build times the same operands on every run and its figures
  // can be compared.
  std::mt19937_64 random(seed);
  std::vector<Pair> pairs;
  for (size_t i = 0; i < count; ++i) {
    const auto exponent = [&] {
      // 1023 is the exponent bias of a double. With spread 4 the remainder is 0 to 8 and the field
      // 1019 to 1027; with spread 30 it is 993 to 1053, so even a product of two extremes stays
      // far from overflow and from the subnormals.
      return 1023 + static_cast<int>(random() % (2 * spread + 1)) - spread;
    };
    pairs.emplace_back(double_cases::Make(random() & 1, exponent(), random()),
                       double_cases::Make(random() & 1, exponent(), random()));
  }
  return pairs;
}

// The extremes start at the opposite ends of the range, so the first sample replaces both.
struct Figures {
  double mean = 0;
  uint64_t min = UINT64_MAX, max = 0;
};

// Makes a separate probe call for each pair, because min and max need the cycles of single calls
// and a batch run gives none. The list must not be empty: the mean divides by its size.
Figures Time(double_probe::RoutineProbe& probe, const char* routine,
             const std::vector<Pair>& pairs) {
  Figures f;
  uint64_t total = 0;
  const uint32_t address = probe.routine(routine);
  for (const auto& [a, b] : pairs) {
    const uint64_t cycles = probe.call(address, a, b).cycles;
    total += cycles;
    f.min = std::min(f.min, cycles);
    f.max = std::max(f.max, cycles);
  }
  f.mean = static_cast<double>(total) / static_cast<double>(pairs.size());
  return f;
}

// Declared here because Speed_Table calls it ahead of its definition.
void Divide_Figure(double_probe::RoutineProbe& ours);

// Prints one row per routine and operand kind. Both images get the very same pairs, so two figures
// in a row differ only through the routines themselves.
void Speed_Table(const std::string& dir) {
  double_probe::RoutineProbe ours(dir + "/double_probe.elf"),
      theirs(dir + "/double_probe_libgcc.elf");
  std::printf("estimated cycles per call (call and return included), 20000 random pairs each\n");
  std::printf("%-14s %-22s %24s %24s\n", "routine", "operands", "ours mean [min-max]",
              "libgcc mean [min-max]");
  for (const auto& r : kRoutines) {
    // Exponents are at most 8 apart at spread 4 and up to 60 apart at spread 30. The wider set
    // thus includes pairs further apart than the 53 bits of a significand, where an addition has
    // little or nothing to align.
    for (int spread : {4, 30}) {
      // The seed depends on the spread alone, so all four routines are timed on the same operands.
      const auto pairs = Normal_Pairs(7 + spread, 20000, spread);
      const Figures a = Time(ours, r.routine, pairs), b = Time(theirs, r.routine, pairs);
      char label[40];
      std::snprintf(label, sizeof label, "normal, 2^+-%d", spread);
      // uint64_t is not unsigned long long on every platform, hence the casts to match the format.
      std::printf("%-14s %-22s %10.1f [%3llu-%4llu] %10.1f [%3llu-%4llu]\n", r.routine, label,
                  a.mean, static_cast<unsigned long long>(a.min),
                  static_cast<unsigned long long>(a.max), b.mean,
                  static_cast<unsigned long long>(b.min), static_cast<unsigned long long>(b.max));
    }
  }
  const auto pairs = Normal_Pairs(99, 5000, 30);
  // The conversion takes a single double in r1:r0; the second operand still goes into r3:r2, where
  // it has no effect.
  for (const char* routine : {"__aeabi_dcmplt", "__aeabi_dcmpeq", "__aeabi_d2uiz"}) {
    const Figures a = Time(ours, routine, pairs), b = Time(theirs, routine, pairs);
    std::printf("%-14s %-22s %10.1f [%3llu-%4llu] %10.1f [%3llu-%4llu]\n", routine,
                "normal, 2^+-30", a.mean, static_cast<unsigned long long>(a.min),
                static_cast<unsigned long long>(a.max), b.mean,
                static_cast<unsigned long long>(b.min), static_cast<unsigned long long>(b.max));
  }
  std::vector<Pair> ints;
  std::mt19937_64 random(5);
  // __aeabi_i2d takes its integer in r0, which call() loads from the low word of the first
  // operand. The mask leaves the high word, and so r1, at zero.
  for (int i = 0; i < 5000; ++i) ints.emplace_back(random() & 0xFFFFFFFFu, 0);
  const Figures a = Time(ours, "__aeabi_i2d", ints), b = Time(theirs, "__aeabi_i2d", ints);
  std::printf("%-14s %-22s %10.1f [%3llu-%4llu] %10.1f [%3llu-%4llu]\n", "__aeabi_i2d",
              "random int32", a.mean, static_cast<unsigned long long>(a.min),
              static_cast<unsigned long long>(a.max), b.mean,
              static_cast<unsigned long long>(b.min), static_cast<unsigned long long>(b.max));

  // The kernel: from its first instruction to its return, on 1 x 1 products of six terms from
  // +0.0, normal operands near 1 (the kind the estimator's products are).
  auto cases = dot_cases::Random_Cases(17, 7 * 3000);
  uint64_t total = 0, terms = 0, runs = 0;
  // Takes cases 0, 7, 14 and so on, which makes 3000 timed calls out of the 21000 cases drawn.
  for (size_t n = 0; n < cases.size(); n += 7) {  // the kind of normal operands near 1
    dot_cases::Case c = cases[n];
    // Count and starting sum are overwritten so that each timed call does the same work; the bit
    // pattern 0 is +0.0.
    c.count = dot_cases::kTerms;
    c.sum = 0;
    total += ours.call_dot(c).cycles;
    terms += c.count;
    runs++;
  }
  std::printf("%-14s %-22s %10.1f a term (%.1f a call of %u terms, the call not included)\n",
              "Matrix_Product", "normal, 2^+-4",
              static_cast<double>(total) / static_cast<double>(terms),
              static_cast<double>(total) / static_cast<double>(runs), dot_cases::kTerms);
  Divide_Figure(ours);
}

// The element-wise division: per element, 6 x 6 blocks of normal dividends near 1.
void Divide_Figure(double_probe::RoutineProbe& ours) {
  // Draws 7200 pairs, 36 for each of 200 blocks. A block uses the first value of all its pairs as
  // dividends, but only the second value of its first pair, since one call has one divisor.
  const auto pairs = Normal_Pairs(23, 36 * 200, 4);
  uint64_t total = 0;
  for (size_t block = 0; block < 200; ++block) {
    std::vector<uint64_t> xs;
    for (size_t n = 0; n < 36; ++n) xs.push_back(pairs[36 * block + n].first);
    uint64_t cycles = 0;
    // The quotients are dropped here, as only the cycles matter; Long_Check is where they are
    // compared.
    ours.run_divide(pairs[36 * block].second, xs, 6, &cycles);
    total += cycles;
  }
  std::printf("%-14s %-22s %10.1f an element (6 x 6 blocks, the probe's call included)\n",
              "Divide_Elements", "normal, 2^+-4", static_cast<double>(total) / (200.0 * 36.0));
}

// What __aeabi_d2uiz must give: truncation toward zero, 0 for NaN and for every negative value,
// UINT32_MAX from 2^32 up.
uint32_t Expected_D2uiz(uint64_t bits) {
  const double value = double_cases::Value(bits);
  // The negated comparison also takes both zeros and small negatives such as -0.5. These tests
  // must come before the cast, because converting an out-of-range double to uint32_t is undefined
  // in C++.
  if (double_cases::Is_NaN(bits) || !(value > 0)) return 0;
  // Infinity ends here too. A value just below the limit, such as 4294967295.5, goes on to the
  // cast and is truncated to 4294967295.
  if (value >= 4294967296.0) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(value);
}

// Values whose conversion is interesting: any bit pattern, and values from 2^-4 to 2^36.
std::vector<double_cases::Pair> Conversion_Values(uint64_t seed, size_t count) {
  std::mt19937_64 random(seed);
  std::vector<double_cases::Pair> values;
  values.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    // Every fourth value is any bit pattern, so NaNs, infinities and huge or tiny numbers can turn
    // up. The others have an exponent field of 1019 to 1059, which covers both sides of 1 and of
    // 2^32, and about one in eight of them is negative.
    const uint64_t x = (i % 4 == 0)
                           ? random()
                           : double_cases::Make(random() % 8 == 0, 1019 + random() % 41, random());
    // run() takes pairs, so the one-operand conversion gets a zero as filler.
    values.emplace_back(x, 0);
  }
  return values;
}

// One line of the long check's report.
void Report(const char* what, uint64_t done, uint64_t mismatches,
            std::chrono::steady_clock::time_point start) {
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%-16s %llu cases, %llu differ, %.0f s\n", what,
              static_cast<unsigned long long>(done), static_cast<unsigned long long>(mismatches),
              seconds);
  // Flushed so that a finished routine shows at once even when the output goes to a pipe or a
  // file.
  std::fflush(stdout);
}

// The long check of every routine, or of the one named by --only (so that the routines can be
// checked side by side in separate processes).
int Long_Check(const std::string& dir, uint64_t count, const std::string& only) {
  double_probe::RoutineProbe probe(dir + "/double_probe.elf");
  const auto wanted = [&](const char* name) { return only.empty() || only == name; };
  // Becomes the exit status of the process. A mismatch sets it, but the remaining routines are
  // still checked.
  int failed = 0;
  for (const auto& r : kRoutines) {
    if (!wanted(r.routine)) continue;
    const auto start = std::chrono::steady_clock::now();
    uint64_t done = 0, mismatches = 0;
    const uint32_t address = probe.routine(r.routine);
    // Works in chunks so that memory stays bounded however large the count is, each with its own
    // seed for fresh operands. A count of 3000000 asks for 1048576, 1048576 and then 902848 pairs.
    for (uint64_t chunk = 0; done < count; ++chunk) {
      const auto pairs =
          double_cases::Random_Pairs(1000 + chunk, std::min<uint64_t>(1 << 20, count - done));
      const auto results = probe.run(address, pairs);
      for (size_t i = 0; i < pairs.size(); ++i) {
        const uint64_t expected = double_cases::Host_Result(r.op, pairs[i].first, pairs[i].second);
        // The increment sits behind the comparison, so it counts each mismatch while only the
        // first five are printed.
        if (!double_cases::Same(expected, results[i]) && ++mismatches <= 5)
          std::printf("  %s(%s, %s) = %s, IEEE gives %s\n", r.routine,
                      double_cases::Hex(pairs[i].first).c_str(),
                      double_cases::Hex(pairs[i].second).c_str(),
                      double_cases::Hex(results[i]).c_str(), double_cases::Hex(expected).c_str());
      }
      done += pairs.size();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-14s %llu pairs, %llu differ from IEEE, %.0f s\n", r.routine,
                static_cast<unsigned long long>(done), static_cast<unsigned long long>(mismatches),
                seconds);
    std::fflush(stdout);
    if (mismatches) failed = 1;
  }

  if (wanted("__aeabi_d2uiz")) {  // the conversion to unsigned
    const auto start = std::chrono::steady_clock::now();
    uint64_t done = 0, mismatches = 0;
    const uint32_t address = probe.routine("__aeabi_d2uiz");
    for (uint64_t chunk = 0; done < count; ++chunk) {
      const auto values =
          Conversion_Values(5000 + chunk, std::min<uint64_t>(1 << 20, count - done));
      const auto results = probe.run(address, values);
      for (size_t i = 0; i < values.size(); ++i) {
        const uint32_t expected = Expected_D2uiz(values[i].first);
        // The result is 32 bits wide and comes back in r0. The upper half of results[i] is
        // whatever r1 held, so the cast has to drop it before comparing.
        if (static_cast<uint32_t>(results[i]) != expected && ++mismatches <= 5)
          std::printf("  __aeabi_d2uiz(%s) = %u, should be %u\n",
                      double_cases::Hex(values[i].first).c_str(), static_cast<uint32_t>(results[i]),
                      expected);
      }
      done += values.size();
    }
    Report("__aeabi_d2uiz", done, mismatches, start);
    if (mismatches) failed = 1;
  }

  if (wanted("Divide_Elements")) {  // the element-wise division: one divisor a block of 1020
                                    // dividends, against the PC
    const auto start = std::chrono::steady_clock::now();
    uint64_t done = 0, mismatches = 0;
    for (uint64_t chunk = 0; done < count; ++chunk) {
      // The first pair gives the divisor and the other 1020 give dividends, enough for the largest
      // block run_divide accepts, 170 rows of 6.
      const auto pairs = double_cases::Random_Pairs(7000 + chunk, 1021);
      const uint64_t y = pairs[0].second;
      // Successive blocks go through widths 1 to 6, so each row length gets its turn.
      const uint32_t columns = 1 + static_cast<uint32_t>(chunk % 6);
      std::vector<uint64_t> xs;
      // Stops at 170 full rows: 170 dividends for one column, 1020 for six. The total therefore
      // stays a multiple of the width, as run_divide requires.
      for (size_t n = 1; n < pairs.size() && xs.size() < 170u * columns; ++n)
        xs.push_back(pairs[n].first);
      const auto results = probe.run_divide(y, xs, columns);
      for (size_t n = 0; n < xs.size(); ++n) {
        const uint64_t expected = double_cases::Host_Result(Op::Div, xs[n], y);
        if (!double_cases::Same(expected, results[n]) && ++mismatches <= 5)
          std::printf("  Divide_Elements: %s / %s = %s, IEEE gives %s\n",
                      double_cases::Hex(xs[n]).c_str(), double_cases::Hex(y).c_str(),
                      double_cases::Hex(results[n]).c_str(), double_cases::Hex(expected).c_str());
      }
      // Blocks are never cut short, so the reported total can pass the requested one: a count of
      // 100 ends after the first block with 170.
      done += xs.size();
    }
    Report("Divide_Elements", done, mismatches, start);
    if (mismatches) failed = 1;
  }

  if (wanted("Matrix_Product")) {  // the matrix kernel against its host loop
    const auto start = std::chrono::steady_clock::now();
    uint64_t done = 0, mismatches = 0;
    for (uint64_t chunk = 0; done < count; ++chunk) {
      // One chunk in four from the kernel's own edges.
      const auto size = std::min<uint64_t>(1 << 18, count - done);
      // Chunks 3, 7, 11 and so on hold the edge cases. The first of them comes after three chunks
      // of 262144, so a count of 786432 or less runs random cases alone.
      const auto cases = chunk % 4 == 3 ? dot_cases::Edge_Cases(9000 + chunk, size)
                                        : dot_cases::Random_Cases(9000 + chunk, size);
      const auto results = probe.run_dot(cases);
      for (size_t i = 0; i < cases.size(); ++i) {
        const uint64_t expected = dot_cases::Host_Result(cases[i]);
        if (!double_cases::Same(expected, results[i]) && ++mismatches <= 5) {
          std::printf("  Matrix_Product(%s, %u terms) = %s, the host loop gives %s\n",
                      double_cases::Hex(cases[i].sum).c_str(), cases[i].count,
                      double_cases::Hex(results[i]).c_str(), double_cases::Hex(expected).c_str());
        }
      }
      done += cases.size();
    }
    Report("Matrix_Product", done, mismatches, start);
    if (mismatches) failed = 1;
  }
  return failed;
}

}  // namespace

// Exit status 0 means that the figures were printed or that the check found no difference, 1 a
// mismatch or an exception, and 2 a bad command line.
int main(int argc, char** argv) {
  std::string dir = MOTORCTL_TARGET_DIR;
  uint64_t check = 0;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    // As the last argument, --check has no value to take; it then falls through to the dash branch
    // below and gets the usage message.
    if (std::strcmp(argv[i], "--check") == 0 && i + 1 < argc) {
      char* end = nullptr;
      check = std::strtoull(argv[++i], &end, 10);
      // Text after the digits, as in 10x, leaves end short of the terminator. Zero is refused
      // because it stands for no check at all further down.
      if (*end != '\0' || check == 0) {
        std::fprintf(stderr, "soft_double_benchmark: --check wants a positive count, not '%s'\n",
                     argv[i]);
        return 2;
      }
    } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
      only = argv[++i];
      bool known = only == "__aeabi_d2uiz" || only == "Divide_Elements" || only == "Matrix_Product";
      // The names of the table and the three special ones must match the names Long_Check passes
      // to wanted(); a name accepted here but unknown there would check nothing and report
      // success.
      for (const auto& r : kRoutines) known = known || only == r.routine;
      if (!known) {
        std::fprintf(stderr, "soft_double_benchmark: --only names no checked routine: '%s'\n",
                     argv[i]);
        return 2;
      }
    } else if (argv[i][0] == '-') {
      std::fprintf(stderr,
                   "usage: soft_double_benchmark [--check N [--only ROUTINE]] [TARGET_DIR]\n");
      return 2;
    } else {
      // If several directories are given, the last one counts.
      dir = argv[i];
    }
  }
  try {
    // The probe reports its failures by throwing, so a routine that does not return ends the run
    // through the handler below.
    if (check) return Long_Check(dir, check, only);
    Speed_Table(dir);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "soft_double_benchmark: %s\n", error.what());
    return 1;
  }
  return 0;
}
