// The virtual chip as the emulated core's bus: the same register models the host build uses,
// reached through the emulator's memory hooks.
#pragma once

#include "pil/bus.h"
#include "sim/chip/chip.h"

namespace pil {

class ChipBus : public Bus {
 public:
  explicit ChipBus(sim::chip::Chip& chip) : chip_(&chip) {}
  // A fresh chip after a reset.
  void attach(sim::chip::Chip& chip) { chip_ = &chip; }
  sim::chip::Chip& chip() { return *chip_; }

  uint32_t read(uint32_t address, unsigned size) override { return chip_->read(address, size); }
  void write(uint32_t address, uint32_t value, unsigned size) override {
    chip_->write(address, value, size);
  }
  bool read_holds_until_written(uint32_t address) const override {
    return chip_->read_holds_until_written(address);
  }
  uint64_t clock() const override { return chip_->clock(); }
  void advance(uint64_t clocks) override { chip_->advance(clocks); }
  uint64_t clocks_to_next_systick() const override { return chip_->clocks_to_next_systick(); }
  uint64_t clocks_to_next_event() const override { return chip_->clocks_to_next_event(); }
  bool systick_pending() const override { return chip_->systick_pending(); }
  void clear_systick_pending() override { chip_->clear_systick_pending(); }
  bool irq_pending(unsigned line) const override { return chip_->irq_pending(line); }
  bool irq_enabled(unsigned line) const override { return chip_->irq_enabled(line); }
  void clear_irq_pending(unsigned line) override { chip_->clear_irq_pending(line); }
  uint8_t exception_priority(unsigned exception) const override {
    return chip_->exception_priority(exception);
  }
  void set_primask(bool masked) override { chip_->set_primask(masked); }
  void power_on_reset() override { chip_->power_on_reset(); }

 private:
  sim::chip::Chip* chip_;
};

}  // namespace pil
