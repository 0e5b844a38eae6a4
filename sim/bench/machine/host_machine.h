// The firmware compiled for the host, running on the virtual chip: main's start-up sequence runs
// unchanged up to its idle loop, then every exception that falls due (SysTick, the UART0 line)
// calls its handler as the core would: by the chip's arbitration of priorities, and a handler
// pre-empted at a register access by a pending one of higher priority.
#pragma once

#include <memory>
#include <span>

#include "board/state_table.h"
#include "sim/bench/machine/machine.h"
#include "sim/chip/exception_control.h"

namespace sim::bench {

// The entry points of one firmware image linked into this program.
struct FirmwareImage {
  int (*main)();
  void (*systick_handler)();
  void (*uart0_handler)();  // nullptr when the image has none
  std::span<const state_table::Entry> state;
  void (*restore_start_values)();
};

class HostMachine : public Machine {
 public:
  explicit HostMachine(const FirmwareImage& image);
  ~HostMachine() override;

  sim::chip::Chip& chip() override { return *chip_; }
  const std::vector<VarInfo>& variables() const override { return variables_; }
  uint64_t read_raw(const VarInfo& var, unsigned index) override;
  void write_raw(const VarInfo& var, unsigned index, uint64_t bits) override;
  const void* element_memory(const VarInfo& var, unsigned index) const override {
    return element_address(var, index);
  }
  void reset() override;
  void boot() override;
  void run(uint64_t clocks) override;
  uint64_t ticks() const override { return ticks_; }

 private:
  void* element_address(const VarInfo& var, unsigned index) const;
  // Takes the exception the arbitration picks now, running its handler; false if none.
  bool take_pending();
  static void preemption_point(void* machine);
  void take_systick();
  void take_uart0();

  FirmwareImage image_;
  std::vector<VarInfo> variables_;
  std::vector<void*> addresses_;
  std::unique_ptr<sim::chip::Chip> chip_;
  sim::chip::ExceptionArbiter exceptions_;
  uint64_t ticks_ = 0;
};

}  // namespace sim::bench
