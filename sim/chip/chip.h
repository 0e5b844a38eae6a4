// The virtual TM4C123: the peripherals the bench firmware programs, register by register, on
// one bus with one clock.
//
// The models are passive: they change only through bus accesses, advance() and the input calls
// below, and an access means the same whichever way it arrives (the host build's register
// primitive, or the ARM emulator's memory hooks with 8-, 16- and 32-bit accesses).
//
// Interrupt lines modelled as sources: GPIO A..E (0..4), UART0 (5), Timer0 A/B (19/20),
// GPIO F (30), QEI1 (38).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sim/chip/bus_fault.h"
#include "sim/chip/exception_control.h"
#include "sim/chip/general_timer.h"
#include "sim/chip/gpio_port.h"
#include "sim/chip/quadrature_encoder.h"
#include "sim/chip/system_control.h"
#include "sim/chip/systick_timer.h"
#include "sim/chip/uart_port.h"

namespace sim::chip {

struct Access {
  uint64_t clock;
  uint32_t address;
  uint32_t value;
  bool write;
};

class Chip {
 public:
  static constexpr unsigned kUart0Line = 5;
  static constexpr unsigned kTimer0ALine = 19;
  static constexpr unsigned kTimer0BLine = 20;
  static constexpr unsigned kQei1Line = 38;

  Chip();  // power-on reset
  // The reset pin: every register back to its power-on value. What the bench keeps outside the
  // chip goes on: the clock, the logs of bytes sent and pin changes, the access log, and replay
  // holding the encoder readings.
  void power_on_reset();

  // Bus. size is 1, 2 or 4 and the address a multiple of it; anything the chip would not answer
  // throws BusFault.
  uint32_t read(uint32_t address, unsigned size);
  void write(uint32_t address, uint32_t value, unsigned size);
  uint32_t read32(uint32_t address) { return read(address, 4); }
  void write32(uint32_t address, uint32_t value) { write(address, value, 4); }
  static bool is_peripheral(uint32_t address);

  // Time, in processor clocks since reset.
  uint64_t clock() const { return clock_; }
  void advance(uint64_t clocks);
  uint64_t clocks_to_next_systick() const;
  uint32_t system_clock_hz() const { return sysctl_.system_clock_hz(); }

  // Exceptions.
  bool primask() const { return primask_; }
  void set_primask(bool masked) { primask_ = masked; }
  bool systick_pending() const { return systick_.pending(); }
  void clear_systick_pending() { systick_.clear_pending(); }
  uint64_t systick_wraps() const { return systick_.wraps(); }
  // A line is pending when its pending bit is set (ISPR, STIR) or its source is asserting.
  bool irq_pending(unsigned line) const;
  bool irq_enabled(unsigned line) const { return nvic_.enabled(line); }
  void clear_irq_pending(unsigned line) { nvic_.clear_pending(line); }  // on handler entry
  uint8_t exception_priority(unsigned exception) const { return nvic_.priority(exception); }

  // Pins. Ports are 'A'..'F'; a bad port or pin throws std::invalid_argument.
  bool pin(char port, unsigned pin) const;
  const std::vector<PinEvent>& pin_events() const { return pin_events_; }
  void clear_pin_events() { pin_events_.clear(); }
  // Something outside drives an input pin; disconnecting leaves it to its pull resistor.
  void connect_input(char port, unsigned pin, bool level);
  void disconnect_input(char port, unsigned pin);
  const GpioPort& gpio(char port) const;

  // The motor drive: Timer0 B in PWM mode, seen on PF1 (T0CCP1).
  uint32_t pwm_load() const { return timer0_.pwm_load(GeneralTimer::kB); }
  uint32_t pwm_match() const { return timer0_.pwm_match(GeneralTimer::kB); }
  bool pwm_inverted() const { return timer0_.pwm_inverted(GeneralTimer::kB); }
  bool pwm_running() const;
  double pwm_duty() const;

  // UART0.
  const std::vector<uint8_t>& uart_sent() const { return uart0_.accepted(); }
  const std::vector<SerialByte>& uart_transmitted() const { return uart0_.transmitted(); }
  void clear_uart_logs() { uart0_.clear_logs(); }
  void uart_receive(uint8_t byte);
  const UartPort& uart0() const { return uart0_; }

  // QEI1 inputs: the shaft moved by `edges` edges of both phases (sign = direction).
  void qei_count_edges(int64_t edges);
  void qei_set_position(uint32_t position) { qei1_.set_position(position); }
  void qei_set_velocity_count(uint32_t count) { qei1_.set_velocity_count(count); }
  void qei_set_direction(int direction) { qei1_.set_direction(direction); }
  // Replay: the readings come only from the qei_set_* calls, not from edges or the timer.
  void qei_hold_readings(bool hold) { qei1_.hold_readings(hold); }

  // Every bus access, when switched on.
  void set_access_log(bool on) { log_accesses_ = on; }
  const std::vector<Access>& access_log() const { return access_log_; }
  void clear_access_log() { access_log_.clear(); }

 private:
  uint32_t read_word(uint32_t word_address, uint32_t fault_address);
  void write_word(uint32_t word_address, RegisterWrite w, uint32_t fault_address);
  void check_gate(Gate gate, const char* name, uint32_t address, bool write) const;
  bool running(Gate gate) const { return sysctl_.gate(gate, clock_) == GateState::kRunning; }
  int port_index(uint32_t block) const;
  unsigned port_index(char port) const;
  PeripheralDrive drive_for(unsigned port) const;
  ExceptionControl::LineMask active_sources() const;

  uint64_t clock_ = 0;
  bool primask_ = false;  // the core comes out of reset with interrupts unmasked

  SystemControl sysctl_;
  std::array<GpioPort, 6> ports_;
  UartPort uart0_;
  GeneralTimer timer0_;
  QuadratureEncoder qei1_;
  SysTickTimer systick_;
  ExceptionControl nvic_;

  std::vector<PinEvent> pin_events_;
  bool log_accesses_ = false;
  std::vector<Access> access_log_;
};

}  // namespace sim::chip
