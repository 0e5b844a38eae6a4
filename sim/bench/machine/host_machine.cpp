#include "sim/bench/machine/host_machine.h"

#include <cstring>
#include <string>

#include "sim/chip/chip.h"
#include "sim/chip/host_binding.h"

namespace sim::bench {
namespace {

constexpr unsigned kUart0Line = sim::chip::Chip::kUart0Line;

std::vector<unsigned> Handled_Lines(const FirmwareImage& image) {
  if (image.uart0_handler) return {kUart0Line};
  return {};
}

}  // namespace

HostMachine::HostMachine(const FirmwareImage& image)
    : image_(image), exceptions_(Handled_Lines(image)) {
  for (const state_table::Entry& entry : image.state) {
    VarInfo var{entry.name, entry.type, entry.rows, entry.cols};
    variables_.push_back(var);
    addresses_.push_back(entry.address);
  }
  reset();
}

HostMachine::~HostMachine() {
  if (sim::chip::bound() == chip_.get()) sim::chip::bind(nullptr);
}

void* HostMachine::element_address(const VarInfo& var, unsigned index) const {
  const size_t slot = static_cast<size_t>(&var - variables_.data());
  if (slot >= variables_.size() || index >= var.rows * var.cols) {
    throw std::out_of_range("no element " + std::to_string(index) + " of " + var.name);
  }
  return static_cast<uint8_t*>(addresses_[slot]) + size_t{size_of(var.type)} * index;
}

uint64_t HostMachine::read_raw(const VarInfo& var, unsigned index) {
  return Load_Element(element_address(var, index), var.type);
}

void HostMachine::write_raw(const VarInfo& var, unsigned index, uint64_t bits) {
  std::memcpy(element_address(var, index), &bits, size_of(var.type));
}

void HostMachine::reset() {
  image_.restore_start_values();
  chip_ = std::make_unique<sim::chip::Chip>();
  sim::chip::bind(chip_.get());
  exceptions_.reset();
  ticks_ = 0;
}

void HostMachine::boot() {
  sim::chip::bind(chip_.get());
  try {
    image_.main();
  } catch (const sim::chip::IdleReached&) {
    return;
  } catch (const sim::chip::FirmwareHalted&) {
    throw FirmwareStopped("the firmware stopped in a fault handler during start-up");
  }
  throw FirmwareStopped("main returned instead of idling");
}

void HostMachine::take_systick() {
  chip_->clear_systick_pending();
  ticks_++;
  if (before_tick) before_tick(ticks_);
  try {
    image_.systick_handler();
  } catch (const sim::chip::FirmwareHalted&) {
    throw FirmwareStopped("the firmware stopped in a fault handler during tick " +
                          std::to_string(ticks_));
  }
  if (after_tick) after_tick(ticks_);
}

void HostMachine::take_uart0() {
  chip_->clear_irq_pending(kUart0Line);
  try {
    image_.uart0_handler();
  } catch (const sim::chip::FirmwareHalted&) {
    throw FirmwareStopped("the firmware stopped in a fault handler in the UART0 interrupt");
  }
}

bool HostMachine::take_pending() {
  const std::optional<sim::chip::ExceptionEntry> next =
      exceptions_.to_take(*chip_, chip_->primask());
  if (!next) return false;
  exceptions_.enter(*next);
  struct Return {
    sim::chip::ExceptionArbiter& exceptions;
    ~Return() { exceptions.leave(); }
  } on_return{exceptions_};
  if (next->exception == sim::chip::ExceptionArbiter::kSysTick) {
    take_systick();
  } else {
    take_uart0();
  }
  return true;
}

// Inside a handler, after each register access: a pending exception of a higher priority runs
// now, nested. Nothing pre-empts the highest priority, 0 (SysTick's on this firmware).
void HostMachine::preemption_point(void* machine) {
  HostMachine& self = *static_cast<HostMachine*>(machine);
  if (self.exceptions_.execution_priority() == 0) return;
  while (self.take_pending()) {
  }
}

void HostMachine::run(uint64_t clocks) {
  sim::chip::bind(chip_.get());
  sim::chip::set_preemption_point(&HostMachine::preemption_point, this);
  struct Unset {
    ~Unset() { sim::chip::set_preemption_point(nullptr, nullptr); }
  } unset;
  const uint64_t end = chip_->clock() + clocks;
  while (true) {
    // Tail-chained: one handler after the other, by priority.
    if (take_pending()) continue;
    const uint64_t now = chip_->clock();
    if (now >= end) break;
    uint64_t step = end - now;
    const uint64_t to_event = chip_->clocks_to_next_event();
    if (to_event < step) step = to_event;
    chip_->advance(step == 0 ? 1 : step);
  }
}

}  // namespace sim::bench
