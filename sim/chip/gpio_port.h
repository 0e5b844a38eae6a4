// One GPIO port: its registers (masked data, direction, pad control, commit lock, port control,
// edge/level interrupt detection) and the level of each of its eight pins.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/chip/register_write.h"

namespace sim::chip {

struct PinEvent {
  uint64_t clock;
  char port;
  uint8_t pin;
  bool level;
};

// Levels of the pins a peripheral drives through the alternate function (bit n = pin n), as the
// chip works them out from the port control register. Pins handed to a peripheral that only
// reads them are not in `driven`.
struct PeripheralDrive {
  uint8_t driven = 0;
  uint8_t levels = 0;
};

class GpioPort {
 public:
  static constexpr unsigned kRegisterCount = 21;
  static constexpr unsigned kPctlIndex = 20;  // PCTL's place in the register table

  // `protected_pins` are the pins behind the commit lock (the chip's NMI and JTAG pins).
  GpioPort(char name, uint32_t base, uint8_t protected_pins);

  char name() const { return name_; }
  uint32_t base() const { return base_; }

  uint32_t read(uint32_t offset, const PeripheralDrive& drive);
  void write(uint32_t offset, RegisterWrite w, const PeripheralDrive& drive, uint64_t now,
             std::vector<PinEvent>& events);

  bool level(unsigned pin, const PeripheralDrive& drive) const;
  bool software_output(unsigned pin) const;
  bool alternate_function(unsigned pin) const;  // AFSEL and digital function both on
  uint8_t port_control(unsigned pin) const { return (regs_[kPctlIndex] >> (4 * pin)) & 0xF; }
  uint32_t interrupt_status() const;  // MIS

  // What is connected to the pin from outside; without a connection the pin rests high when
  // its pull-up is on and low otherwise.
  void connect_input(unsigned pin, bool level, const PeripheralDrive& drive);
  void disconnect_input(unsigned pin, const PeripheralDrive& drive);

  // Register values the tests and the bench look at.
  uint8_t dir() const;
  uint8_t afsel() const;
  uint8_t den() const;
  uint8_t pur() const;
  uint8_t dr2r() const;
  uint32_t pctl() const;

 private:
  bool outside_level(unsigned pin) const;
  uint8_t raw_interrupt_status() const;
  uint8_t levels(const PeripheralDrive& drive) const;
  void detect_input_edges(uint8_t before, uint8_t after);
  void record_output_changes(uint64_t now, std::vector<PinEvent>& events,
                             const PeripheralDrive& drive);
  [[noreturn]] void no_register(uint32_t offset, bool write) const;

  char name_;
  uint32_t base_;
  uint8_t protected_;

  uint8_t data_ = 0;
  // The registers in table order (see gpio_port.cpp); RIS holds the edge-detect latches, the
  // level-sensitive pins are added when it is read.
  std::array<uint32_t, kRegisterCount> regs_;
  bool locked_ = true;

  std::optional<bool> outside_[8];
  uint8_t last_levels_ = 0;  // levels when last looked at, for output-change events
};

}  // namespace sim::chip
