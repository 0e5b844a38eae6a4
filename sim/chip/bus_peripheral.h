// A block on the chip's bus as the bus sees it: registers read and written at offsets from the
// block's base. Chip holds one row per block (base, span, name, clock gate, model) and reaches
// every block through this interface, so an access is one lookup in that table.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "sim/chip/register_write.h"
#include "sim/chip/system_control.h"

namespace sim::chip {

class BusPeripheral {
 public:
  virtual ~BusPeripheral() = default;
  // Whether a register answers at `offset`. A model that knows its own offsets faults there
  // itself, naming the offset; one that does not leaves the fault to the bus.
  virtual bool answers(uint32_t offset) const {
    (void)offset;
    return true;
  }
  virtual uint32_t read(uint32_t offset) = 0;
  virtual void write(uint32_t offset, RegisterWrite w) = 0;
  // The reset pin: the block's registers back to their power-on values. What the bench keeps
  // in a model (a log of bytes sent, replay holding the readings) goes on.
  virtual void power_on_reset() = 0;
  // Brings a model that counts time up to the chip's clock (see chip.h); the others have
  // nothing to do.
  virtual void catch_up() const {}
  // Clocks until time alone next changes what a runner must step to (an interrupt source that
  // may assert, a measurement the bench's inputs must reach first); UINT64_MAX when nothing
  // will. Earlier is allowed, never later: a runner that gets there and finds nothing asks
  // again.
  virtual uint64_t clocks_to_next_event() const { return UINT64_MAX; }
  // Whether clocks_to_next_event can answer anything but UINT64_MAX: the chip asks only those.
  virtual bool has_events() const { return false; }
  // Whether the block's interrupt source `source` (its row's lines, in order) asserts now.
  virtual bool asserting(unsigned source) const {
    (void)source;
    return false;
  }
};

inline constexpr int kNoLine = -1;

struct PeripheralSlot {
  uint32_t base;
  uint32_t span;             // bytes of address space from base
  const char* name;          // as the clock faults name it
  std::optional<Gate> gate;  // none: clocked whenever the core is (system control, core)
  BusPeripheral* model;
  const char* no_register;   // the fault for an offset the model does not answer (none: the
                             // model faults itself, naming the offset)
  std::array<int, 2> lines;  // interrupt lines of its sources, kNoLine where it has fewer

  bool holds(uint32_t address) const { return address - base < span; }
};

}  // namespace sim::chip
