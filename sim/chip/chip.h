// The virtual TM4C123: the peripherals the bench firmware programs, register by register, on
// one bus with one clock.
//
// The models are passive: they change only through bus accesses, advance() and the input calls
// below, and an access means the same whichever way it arrives (the host build's register
// primitive, or the ARM emulator's memory hooks with 8-, 16- and 32-bit accesses).
//
// advance() only moves the clock. The peripherals that count time (SysTick, Timer0, QEI1, UART0)
// run behind it and catch up when something looks at them: a bus access to their block, a query
// below, an input. What a peripheral shows at a clock does not depend on how the time up to it
// was sliced, and nothing can see it between two looks, so this changes no result; it makes a
// register access cost the one peripheral it reaches instead of a step of every one.
//
// Interrupt lines modelled as sources: GPIO A..E (0..4), UART0 (5), Timer0 A/B (19/20),
// GPIO F (30), QEI1 (38).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/chip/bus_fault.h"
#include "sim/chip/bus_peripheral.h"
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
  bool primask;  // the core's interrupt mask at the access
};

class Chip {
 public:
  static constexpr unsigned kUart0Line = 5;
  static constexpr unsigned kTimer0ALine = 19;
  static constexpr unsigned kTimer0BLine = 20;
  static constexpr unsigned kQei1Line = 38;

  Chip();  // power-on reset
  // The bus table points into this chip's own models: a chip is not copied or moved.
  Chip(const Chip&) = delete;
  Chip& operator=(const Chip&) = delete;
  ~Chip();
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
  // Whether a read of `address` changes nothing and gives the same value until a register write
  // or a reset: what an emulated core needs to know to skip a background loop that polls it.
  // Only STRELOAD, which tickblink's loop copies, is listed; every other register answers no,
  // and while the access log is on every access is an entry, so none holds.
  bool read_holds_until_written(uint32_t address) const {
    return !log_accesses_ && address == SysTickTimer::kBase + SysTickTimer::kReloadOffset;
  }

  // Time, in processor clocks since reset.
  uint64_t clock() const { return clock_; }
  void advance(uint64_t clocks);
  // Clocks until the next event of any block (the least of their clocks_to_next_event()):
  // before then nothing changes by time alone that a runner must act on, neither an interrupt
  // source nor the encoder's velocity period the shaft's edges must reach first. What every
  // runner steps to; UINT64_MAX when nothing counts.
  uint64_t clocks_to_next_event() const;
  // SysTick's own next wrap: its schedule and the latency of its exception.
  uint64_t clocks_to_next_systick() const;
  uint32_t system_clock_hz() const { return sysctl_.system_clock_hz(); }

  // Exceptions.
  bool primask() const { return primask_; }
  void set_primask(bool masked) { primask_ = masked; }
  bool systick_pending() const {
    catch_up_systick();
    return systick_.pending();
  }
  void clear_systick_pending() {
    catch_up_systick();
    systick_.clear_pending();
  }
  uint64_t systick_wraps() const {
    catch_up_systick();
    return systick_.wraps();
  }
  uint32_t systick_reload() const { return systick_.reload(); }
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
  // Whether the pin is handed to a peripheral's output by its AFSEL bit and PCTL code (Timer0's
  // CCP outputs, UART0's TX).
  bool routed_to_peripheral(char port, unsigned pin) const;
  // Whether the block's clock gate lets it run.
  bool clocked(Gate gate) const { return running(gate); }

  // Timer0 B's PWM registers (load, match and inversion need no catching up); the motor drive
  // it is on the bench is bench_wiring.h's.
  uint32_t pwm_load() const { return timer0_.pwm_load(GeneralTimer::kB); }
  uint32_t pwm_match() const { return timer0_.pwm_match(GeneralTimer::kB); }
  bool pwm_inverted() const { return timer0_.pwm_inverted(GeneralTimer::kB); }
  const GeneralTimer& timer0() const {
    catch_up_timer0();
    return timer0_;
  }

  // UART0.
  // (Bytes are accepted by register writes: the log of them needs no catching up.)
  const std::vector<uint8_t>& uart_sent() const { return uart0_.accepted(); }
  const std::vector<SerialByte>& uart_transmitted() const {
    catch_up_uart0();
    return uart0_.transmitted();
  }
  void clear_uart_logs() {
    catch_up_uart0();
    uart0_.clear_logs();
  }
  void uart_receive(uint8_t byte);
  const UartPort& uart0() const {
    catch_up_uart0();
    return uart0_;
  }

  // QEI1 inputs: the shaft moved by `edges` edges of both phases (sign = direction). The edges
  // made before the end of a velocity period (an event, clocks_to_next_event) belong to its
  // count.
  void qei_count_edges(int64_t edges);
  // QEI1 brought up to the clock, for the settings past its registers (bench_wiring.h); use it
  // at once, before the clock moves on.
  QuadratureEncoder& qei1() {
    catch_up_qei1();
    return qei1_;
  }

  // One more block on the bus, after the chip's own rows (first match wins, so it cannot
  // shadow them): bus accesses, its interrupt lines, its events and the reset pin reach it as
  // they reach the chip's own. `row.model` is set to `block`. Throws std::invalid_argument for
  // a row outside the peripheral apertures or an interrupt line already taken.
  void add_block(PeripheralSlot row, std::unique_ptr<BusPeripheral> block);

  // Every bus access, when switched on.
  void set_access_log(bool on) { log_accesses_ = on; }
  const std::vector<Access>& access_log() const { return access_log_; }
  void clear_access_log() { access_log_.clear(); }

 private:
  // The bus models of the blocks, each binding its model to the chip's clock and catch-up.
  class NvicBlock;
  class SystemControlBlock;
  class GpioBlock;
  template <typename Model>
  class CaughtUpBlock;

  void build_bus();
  void add_row(PeripheralSlot row, std::unique_ptr<BusPeripheral> block);
  void index_bus();
  const PeripheralSlot& slot_for(uint32_t word_address, uint32_t fault_address, bool write) const;
  void check_gate(const PeripheralSlot& slot, uint32_t address, bool write) const;
  bool running(Gate gate) const { return sysctl_.gate(gate, clock_) == GateState::kRunning; }
  unsigned port_index(char port) const;
  PeripheralDrive drive_for(unsigned port) const;
  ExceptionControl::LineMask active_sources() const;
  bool source_active(unsigned line) const;
  // Each brings its peripheral up to the clock (see the top of this file).
  void catch_up_systick() const;
  void catch_up_timer0() const;
  void catch_up_qei1() const;
  void catch_up_uart0() const;
  void catch_up_all() const;

  uint64_t clock_ = 0;
  bool primask_ = false;  // the core comes out of reset with interrupts unmasked

  SystemControl sysctl_;
  std::array<GpioPort, 6> ports_;
  // Catching up is no change a caller can see, so the const queries do it too.
  mutable UartPort uart0_;
  mutable GeneralTimer timer0_;
  mutable QuadratureEncoder qei1_;
  mutable SysTickTimer systick_;
  // Their blocks, which keep the clock each has been brought up to.
  CaughtUpBlock<UartPort>* uart0_block_ = nullptr;
  CaughtUpBlock<GeneralTimer>* timer0_block_ = nullptr;
  CaughtUpBlock<QuadratureEncoder>* qei1_block_ = nullptr;
  CaughtUpBlock<SysTickTimer>* systick_block_ = nullptr;
  ExceptionControl nvic_;

  std::vector<PinEvent> pin_events_;
  bool log_accesses_ = false;
  std::vector<Access> access_log_;

  // The bus: one row per block, first match wins (SysTick sits inside the core's block).
  std::vector<std::unique_ptr<BusPeripheral>> blocks_;
  std::vector<PeripheralSlot> bus_;
  std::vector<const BusPeripheral*> timed_blocks_;  // the rows' blocks that have events
  // The first row that may hold each 4 KiB page of the two apertures (the APB's 256 pages, then
  // the system control space), so a lookup does not walk the table.
  static constexpr unsigned kPages = 257;
  static constexpr uint8_t kNoSlot = 0xFF;
  std::array<uint8_t, kPages> first_slot_{};
  // The row and source behind each interrupt line (kNoSlot: none modelled).
  struct LineSource {
    uint8_t slot;
    uint8_t source;
  };
  std::array<LineSource, ExceptionControl::kLines> line_source_{};
};

}  // namespace sim::chip
