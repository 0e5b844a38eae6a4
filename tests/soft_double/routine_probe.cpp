/*
 * Runs routines of an ELF image on an emulated core and hands back their results, with cycle
 * counts where asked. A method places the arguments, points the program counter at an entry stub
 * of the image and runs to the matching end symbol; failing to get there within a clock limit
 * throws. Single calls pass operands in registers, while batches go through the image's operand
 * and result buffers, which the next batch overwrites. Registers, memory, clock and counters carry
 * over between calls, so limits and timings are taken relative to their current values.
 */
#include "tests/soft_double/routine_probe.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace double_probe {
namespace {

// At 16 bytes a pair and 8 bytes a result, a full batch takes 16 KiB of operands and 8 KiB of
// results.
constexpr size_t kBatch = 1024;               // pairs the image's buffers hold
// 48 cases of 320 bytes take 15360 bytes, which fits the same 16 KiB operand buffer.
constexpr size_t kDotBatch = 48;              // cases of Matrix_Product they hold
constexpr size_t kDotCaseBytes = 320;         // probe/double_probe.S lays them out
// A limit that turns a routine stuck in a loop into an exception; the batch methods multiply it by
// the number of cases.
constexpr uint64_t kClocksPerCall = 100'000;  // far more than any routine needs

std::string Hex32(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

}  // namespace

// Throws with the address in the message, since no value returned here could be a meaningful one.
uint32_t NoPeripherals::read(uint32_t address, unsigned) {
  throw std::runtime_error("the double probe read the peripheral address " + Hex32(address));
}
void NoPeripherals::write(uint32_t address, uint32_t, unsigned) {
  throw std::runtime_error("the double probe wrote the peripheral address " + Hex32(address));
}

// The emulator is built from image_ and bus_, and symbol() reads image_, so these members must
// stay declared ahead of core_ and the addresses. An image that lacks one of the entry or buffer
// symbols is refused here, not at the first call.
RoutineProbe::RoutineProbe(const std::string& elf_path)
    : image_(pil::ElfImage::load(elf_path)),
      core_(std::make_unique<pil::Emulator>(image_, bus_)),
      call_(symbol("probe_call")),
      call_done_(symbol("probe_call_done")),
      batch_(symbol("probe_batch")),
      batch_done_(symbol("probe_batch_done")),
      dot_batch_(symbol("probe_dot_batch")),
      dot_batch_done_(symbol("probe_dot_batch_done")),
      divide_(symbol("probe_divide")),
      divide_done_(symbol("probe_divide_done")),
      function_(symbol("probe_function")),
      count_(symbol("probe_count")),
      operands_(symbol("probe_operands")),
      results_(symbol("probe_results")) {}

uint32_t RoutineProbe::symbol(const std::string& name) const {
  const pil::ElfSymbol* found = image_.symbol(name);
  if (!found) throw std::runtime_error("the double probe has no symbol " + name);
  return found->address();
}

uint32_t RoutineProbe::routine(const std::string& name) const {
  return symbol(name);
}

Call RoutineProbe::call(uint32_t routine, uint64_t a, uint64_t b) {
  // Under the soft-float calling convention a double travels in two core registers, low word
  // first: a in r0 and r1, b in r2 and r3.
  const uint32_t args[4] = {static_cast<uint32_t>(a), static_cast<uint32_t>(a >> 32),
                            static_cast<uint32_t>(b), static_cast<uint32_t>(b >> 32)};
  for (unsigned r = 0; r < 4; ++r) core_->set_core_register(r, args[r]);
  // The stub finds its target in r12. Bit 0 marks the address as Thumb code, the only kind a
  // Cortex-M core executes.
  core_->set_core_register(12, routine | 1);
  core_->set_core_register(pil::kDebugPc, call_);
  // The counters run on over the life of the core, so a call's cost is the difference between two
  // readings.
  const uint64_t cycles = core_->stats().cycles, instructions = core_->stats().instructions;
  if (core_->run_to(call_done_, bus_.clock() + kClocksPerCall) != pil::StopReason::AddressReached)
    throw std::runtime_error("the routine at " + Hex32(routine) + " did not return");
  // r0 is the low word. For a routine with a 32-bit result only that half has a meaning.
  const uint64_t result = core_->core_register(0) | static_cast<uint64_t>(core_->core_register(1))
                                                        << 32;
  return {result, core_->stats().cycles - cycles, core_->stats().instructions - instructions};
}

std::vector<uint64_t> RoutineProbe::run(uint32_t routine,
                                        const std::vector<std::pair<uint64_t, uint64_t>>& pairs) {
  std::vector<uint64_t> results;
  results.reserve(pairs.size());
  std::vector<uint8_t> in(kBatch * 16), out(kBatch * 8);
  for (size_t first = 0; first < pairs.size(); first += kBatch) {
    // The last batch may be short: 2500 pairs run as 1024, 1024 and 452.
    const size_t n = std::min(kBatch, pairs.size() - first);
    for (size_t i = 0; i < n; ++i) {
      // Each pair takes 16 bytes, the first operand at offset 0 and the second at 8, copied in the
      // host's byte order.
      std::memcpy(&in[16 * i], &pairs[first + i].first, 8);
      std::memcpy(&in[16 * i + 8], &pairs[first + i].second, 8);
    }
    const uint32_t words[2] = {routine | 1, static_cast<uint32_t>(n)};
    uint8_t bytes[8];
    std::memcpy(bytes, words, 8);
    if (!core_->write_memory(function_, std::span<const uint8_t>(bytes, 4)) ||
        !core_->write_memory(count_, std::span<const uint8_t>(bytes + 4, 4)) ||
        !core_->write_memory(operands_, std::span<const uint8_t>(in.data(), 16 * n)))
      throw std::runtime_error("cannot write the probe's operands");
    core_->set_core_register(pil::kDebugPc, batch_);
    if (core_->run_to(batch_done_, bus_.clock() + kClocksPerCall * n) !=
        pil::StopReason::AddressReached)
      throw std::runtime_error("the batch of " + Hex32(routine) + " did not finish");
    // Reads just the n results of this batch; anything beyond them may be left from a longer one
    // before.
    if (!core_->read_memory(results_, std::span<uint8_t>(out.data(), 8 * n)))
      throw std::runtime_error("cannot read the probe's results");
    for (size_t i = 0; i < n; ++i) {
      uint64_t value;
      std::memcpy(&value, &out[8 * i], 8);
      results.push_back(value);
    }
  }
  return results;
}

// Packs each case into 320 bytes: the sum at 0, the count at 8, the row from 16 and the column
// from 64. This has to agree with the offsets the assembly uses.
void RoutineProbe::write_dot_cases(const dot_cases::Case* cases, size_t n) {
  std::vector<uint8_t> in(kDotCaseBytes * n, 0);
  for (size_t i = 0; i < n; ++i) {
    uint8_t* at = &in[kDotCaseBytes * i];
    std::memcpy(at, &cases[i].sum, 8);
    std::memcpy(at + 8, &cases[i].count, 4);
    for (uint32_t s = 0; s < dot_cases::kTerms; ++s) {
      std::memcpy(at + 16 + 8 * s, &cases[i].row[s], 8);
      // Column entries lie 48 bytes apart, the length of a row of six doubles, as in a column of a
      // six-wide matrix. For s = 5 the entry sits at 304 and ends at 312, inside the case.
      std::memcpy(at + 64 + 48 * s, &cases[i].column[s], 8);
    }
  }
  const uint32_t count = static_cast<uint32_t>(n);
  uint8_t bytes[4];
  std::memcpy(bytes, &count, 4);
  if (!core_->write_memory(count_, std::span<const uint8_t>(bytes, 4)) ||
      !core_->write_memory(operands_, std::span<const uint8_t>(in.data(), in.size())))
    throw std::runtime_error("cannot write the probe's dot-product cases");
}

std::vector<uint64_t> RoutineProbe::run_dot(const std::vector<dot_cases::Case>& cases) {
  // Called only for the exception it throws when the symbol is absent; the address is not needed.
  symbol("Matrix_Product");  // the toolchain's probe has none
  std::vector<uint64_t> results;
  results.reserve(cases.size());
  std::vector<uint8_t> out(8 * kDotBatch);
  for (size_t first = 0; first < cases.size(); first += kDotBatch) {
    const size_t n = std::min(kDotBatch, cases.size() - first);
    write_dot_cases(&cases[first], n);
    core_->set_core_register(pil::kDebugPc, dot_batch_);
    if (core_->run_to(dot_batch_done_, bus_.clock() + kClocksPerCall * n) !=
        pil::StopReason::AddressReached)
      throw std::runtime_error("the batch of Matrix_Product did not finish");
    if (!core_->read_memory(results_, std::span<uint8_t>(out.data(), 8 * n)))
      throw std::runtime_error("cannot read the probe's results");
    for (size_t i = 0; i < n; ++i) {
      uint64_t value;
      std::memcpy(&value, &out[8 * i], 8);
      results.push_back(value);
    }
  }
  return results;
}

Call RoutineProbe::call_dot(const dot_cases::Case& c) {
  // The batch entry with one case: the cycles of its own loop are left out by timing from the
  // routine's first instruction to its return.
  write_dot_cases(&c, 1);
  const uint32_t routine = symbol("Matrix_Product");
  core_->set_core_register(pil::kDebugPc, dot_batch_);
  if (core_->run_to(routine, bus_.clock() + kClocksPerCall) != pil::StopReason::AddressReached)
    throw std::runtime_error("the probe did not reach Matrix_Product");
  const uint64_t cycles = core_->stats().cycles, instructions = core_->stats().instructions;
  // At the routine's first instruction the link register still holds the return address. Its Thumb
  // bit is cleared because run_to is given plain instruction addresses.
  const uint32_t back = core_->core_register(14) & ~1u;
  if (core_->run_to(back, bus_.clock() + kClocksPerCall) != pil::StopReason::AddressReached)
    throw std::runtime_error("Matrix_Product did not return");
  const uint64_t result = core_->core_register(0) | static_cast<uint64_t>(core_->core_register(1))
                                                        << 32;
  // Taken before the core runs on, since the rest of the batch loop would add its own cycles.
  const Call timed{result, core_->stats().cycles - cycles,
                   core_->stats().instructions - instructions};
  // The batch's end, which gives the stack back.
  if (core_->run_to(dot_batch_done_, bus_.clock() + kClocksPerCall) !=
      pil::StopReason::AddressReached)
    throw std::runtime_error("the batch of Matrix_Product did not finish");
  return timed;
}

std::vector<uint64_t> RoutineProbe::run_divide(uint64_t y, const std::vector<uint64_t>& xs,
                                               uint32_t columns, uint64_t* cycles) {
  symbol("Divide_Elements");  // the toolchain's probe has none
  // The test for zero columns has to come first, as the remainder after it would otherwise divide
  // by zero.
  if (columns < 1 || columns > 6 || xs.size() % columns != 0 || xs.size() > 170 * columns)
    throw std::invalid_argument("run_divide: rows of 1..6 columns, at most 170 of them");
  const uint32_t rows = static_cast<uint32_t>(xs.size() / columns);
  // A 16-byte header with rows, columns and divisor, then 48 bytes a row whatever the width. The
  // limit of 170 rows comes from the results: 170 * 48 = 8160 bytes, just inside 8 KiB.
  std::vector<uint8_t> in(16 + 48 * rows, 0);
  std::memcpy(&in[0], &rows, 4);
  std::memcpy(&in[4], &columns, 4);
  std::memcpy(&in[8], &y, 8);
  // With 4 columns, element 9 is row 2, column 1, and goes to offset 16 + 96 + 8 = 120. The unused
  // places of a row stay zero.
  for (size_t n = 0; n < xs.size(); ++n)
    std::memcpy(&in[16 + 48 * (n / columns) + 8 * (n % columns)], &xs[n], 8);
  if (!core_->write_memory(operands_, std::span<const uint8_t>(in.data(), in.size())))
    throw std::runtime_error("cannot write the probe's division block");
  core_->set_core_register(pil::kDebugPc, divide_);
  const uint64_t start = core_->stats().cycles;
  // The added one keeps the limit above zero for an empty list.
  if (core_->run_to(divide_done_, bus_.clock() + kClocksPerCall * (xs.size() + 1)) !=
      pil::StopReason::AddressReached)
    throw std::runtime_error("Divide_Elements did not return");
  if (cycles) *cycles = core_->stats().cycles - start;
  std::vector<uint8_t> out(48 * rows);
  if (!core_->read_memory(results_, std::span<uint8_t>(out.data(), out.size())))
    throw std::runtime_error("cannot read the probe's results");
  std::vector<uint64_t> results(xs.size());
  // Picks the quotients out of the 48-byte rows, skipping the places beyond the width.
  for (size_t n = 0; n < xs.size(); ++n)
    std::memcpy(&results[n], &out[48 * (n / columns) + 8 * (n % columns)], 8);
  return results;
}

Call RoutineProbe::call_words(uint32_t routine, const std::vector<uint32_t>& words) {
  if (words.size() < 4 || words.size() > 12)
    throw std::invalid_argument("call_words: 4 to 12 argument words");
  const uint32_t sp = core_->core_register(13);
  const uint32_t stack_words = static_cast<uint32_t>(words.size() - 4);
  // Seven words leave three for the stack, 12 bytes rounded up to 16. The fifth argument lies at
  // the new stack pointer itself, where the calling convention expects it, and the padding sits
  // above the last.
  const uint32_t below = sp - ((4 * stack_words + 7) & ~7u);  // the stack stays 8-byte aligned
  if (stack_words > 0) write(below, &words[4], 4 * stack_words);
  core_->set_core_register(13, below);
  for (unsigned r = 0; r < 4; ++r) core_->set_core_register(r, words[r]);
  core_->set_core_register(12, routine | 1);
  core_->set_core_register(pil::kDebugPc, call_);
  const uint64_t cycles = core_->stats().cycles, instructions = core_->stats().instructions;
  const auto stop = core_->run_to(call_done_, bus_.clock() + kClocksPerCall * 40);
  // Restored before the outcome is looked at, so that a call that fails does not leave the stack
  // pointer lowered.
  core_->set_core_register(13, sp);
  if (stop != pil::StopReason::AddressReached)
    throw std::runtime_error("the routine at " + Hex32(routine) + " did not return");
  const uint64_t result = core_->core_register(0) | static_cast<uint64_t>(core_->core_register(1))
                                                        << 32;
  return {result, core_->stats().cycles - cycles, core_->stats().instructions - instructions};
}

void RoutineProbe::write(uint32_t address, const void* data, size_t size) {
  if (!core_->write_memory(address,
                           std::span<const uint8_t>(static_cast<const uint8_t*>(data), size)))
    throw std::runtime_error("cannot write the probe's memory at " + Hex32(address));
}

void RoutineProbe::read(uint32_t address, void* data, size_t size) {
  if (!core_->read_memory(address, std::span<uint8_t>(static_cast<uint8_t*>(data), size)))
    throw std::runtime_error("cannot read the probe's memory at " + Hex32(address));
}

}  // namespace double_probe
