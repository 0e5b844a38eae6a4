// What the emulated core needs from the chip around it: the peripheral bus, the clock, and the
// exception state the core's priority logic reads. The virtual chip provides all of it
// (chip_bus.h); the emulator's own tests plug in a small scripted one.
#pragma once

#include <cstdint>

namespace pil {

class Bus {
 public:
  virtual ~Bus() = default;

  // A peripheral register access of 1, 2 or 4 bytes. Anything the chip would not answer throws
  // (a std::exception whose what() says why); the emulator reports it as a fault.
  virtual uint32_t read(uint32_t address, unsigned size) = 0;
  virtual void write(uint32_t address, uint32_t value, unsigned size) = 0;
  // Whether a read of `address` changes nothing and gives the same value until the core writes a
  // register: a background loop that polls only such registers can be skipped in time.
  virtual bool read_holds_until_written(uint32_t /*address*/) const { return false; }

  // Processor clocks since reset.
  virtual uint64_t clock() const = 0;
  virtual void advance(uint64_t clocks) = 0;
  // Clocks until SysTick next pends its exception; UINT64_MAX when it never will.
  virtual uint64_t clocks_to_next_systick() const = 0;
  // Clocks until the chip's next event of any kind (an interrupt source that may assert by time
  // alone); the core looks at its exceptions again then. A bus whose only timed source is
  // SysTick need not say more.
  virtual uint64_t clocks_to_next_event() const { return clocks_to_next_systick(); }

  virtual bool systick_pending() const = 0;
  virtual void clear_systick_pending() = 0;
  virtual bool irq_pending(unsigned line) const = 0;
  virtual bool irq_enabled(unsigned line) const = 0;
  virtual void clear_irq_pending(unsigned line) = 0;  // the core takes the interrupt
  // The priority byte of exception `exception` (4..15 from the SCB, 16 + line from the NVIC).
  virtual uint8_t exception_priority(unsigned exception) const = 0;
  // The reset a debugger asks for: every register as at power-on, the clock running on.
  virtual void power_on_reset() {}
  // The core's PRIMASK, mirrored so the chip's view of the mask matches the processor's.
  virtual void set_primask(bool masked) = 0;
};

}  // namespace pil
