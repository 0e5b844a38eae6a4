// The probe image (probe/double_probe.S) on the emulated Cortex-M4: calls a double routine of
// the image once, timed, or over a batch of operand pairs. Shared by the chip routine tests and
// the routine benchmark.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pil/bus.h"
#include "pil/elf_image.h"
#include "pil/emulator.h"
#include "tests/soft_double/dot_cases.h"

namespace double_probe {

// The probe touches no peripheral; any access would be a fault of the routine under test.
class NoPeripherals : public pil::Bus {
 public:
  uint32_t read(uint32_t address, unsigned size) override;
  void write(uint32_t address, uint32_t value, unsigned size) override;
  uint64_t clock() const override { return clock_; }
  void advance(uint64_t clocks) override { clock_ += clocks; }
  uint64_t clocks_to_next_systick() const override { return UINT64_MAX; }
  bool systick_pending() const override { return false; }
  void clear_systick_pending() override {}
  bool irq_pending(unsigned) const override { return false; }
  bool irq_enabled(unsigned) const override { return false; }
  void clear_irq_pending(unsigned) override {}
  uint8_t exception_priority(unsigned) const override { return 0; }
  void set_primask(bool) override {}

 private:
  uint64_t clock_ = 0;
};

struct Call {
  uint64_t result;  // r1:r0
  uint64_t cycles;  // estimated, the call and the return included
  uint64_t instructions;
};

class RoutineProbe {
 public:
  explicit RoutineProbe(const std::string& elf_path);

  uint32_t routine(const std::string& name) const;  // the address of a FUNC symbol
  Call call(uint32_t routine, uint64_t a, uint64_t b);
  // r1:r0 of routine(a, b) for every pair, run inside the image in batches.
  std::vector<uint64_t> run(uint32_t routine,
                            const std::vector<std::pair<uint64_t, uint64_t>>& pairs);
  // The entry Matrix_Product gives for every case (a 1 x 1 product), run inside the image in
  // batches.
  std::vector<uint64_t> run_dot(const std::vector<dot_cases::Case>& cases);
  // One case, timed (the call included).
  Call call_dot(const dot_cases::Case& c);
  // x[n] / y for each x through Divide_Elements, as a block of rows of `columns` (1..6) elements;
  // the count of xs a multiple of `columns`, at most 1020. With `cycles`, the call's cycles.
  std::vector<uint64_t> run_divide(uint64_t y, const std::vector<uint64_t>& xs, uint32_t columns,
                                   uint64_t* cycles = nullptr);
  // One call of a routine with more than four argument words: r0-r3 the first four, the rest on
  // the stack; the routine reads and writes the image's memory (write, read below) itself.
  Call call_words(uint32_t routine, const std::vector<uint32_t>& words);
  // Room for the stores of such a call: 16 KiB at operands(), 8 KiB at results().
  uint32_t operands() const { return operands_; }
  uint32_t results() const { return results_; }
  void write(uint32_t address, const void* data, size_t size);
  void read(uint32_t address, void* data, size_t size);

 private:
  uint32_t symbol(const std::string& name) const;

  pil::ElfImage image_;
  NoPeripherals bus_;
  std::unique_ptr<pil::Emulator> core_;
  void write_dot_cases(const dot_cases::Case* cases, size_t n);
  uint32_t call_, call_done_, batch_, batch_done_, dot_batch_, dot_batch_done_, divide_,
      divide_done_;
  uint32_t function_, count_, operands_, results_;
};

}  // namespace double_probe
