// System control block (0x400FE000): clock configuration with the PLL and its lock, the system
// clock those registers select, and the clock gating of every modelled peripheral, legacy and
// run-mode registers alike.
#pragma once

#include <array>
#include <cstdint>

#include "sim/chip/register_write.h"

namespace sim::chip {

// The clock gate in front of each modelled peripheral.
enum class Gate { kGpioA, kGpioB, kGpioC, kGpioD, kGpioE, kGpioF, kUart0, kTimer0, kQei1 };
inline constexpr unsigned kGateCount = 9;

enum class GateState { kRunning, kOff, kStarting };

class SystemControl {
 public:
  static constexpr uint32_t kBase = 0x400FE000;
  static constexpr unsigned kRegisterCount = 19;

  // A peripheral answers this many clocks after its clock is switched on.
  static constexpr uint64_t kPeripheralStartClocks = 3;
  // The PLL locks this many clocks after it is powered up, or after this many polls of its
  // status, whichever comes first (so a caller that never lets time pass still gets a lock).
  static constexpr uint64_t kPllLockClocks = 512;
  static constexpr unsigned kPllLockPolls = 64;
  // The main oscillator has powered up (RIS.MOSCPUPRIS) this many clocks after RCC.MOSCDIS is
  // cleared, or after this many polls of RIS, whichever comes first.
  static constexpr uint64_t kMoscPowerUpClocks = 256;
  static constexpr unsigned kMoscPowerUpPolls = 32;

  SystemControl();

  uint32_t read(uint32_t offset, uint64_t now);
  void write(uint32_t offset, RegisterWrite w, uint64_t now);

  GateState gate(Gate g, uint64_t now) const;
  uint32_t system_clock_hz() const;
  bool pll_locked(uint64_t now);

 private:
  // Run-mode gating bits per peripheral class; the legacy RCGC1/RCGC2 are views of these.
  struct GateBits {
    uint32_t on = 0;
    uint64_t since[8] = {};  // clock at which each bit was switched on
  };

  void set_gate_bits(GateBits& bits, uint32_t value, uint32_t width_mask, uint64_t now);
  bool gate_running(const GateBits& bits, unsigned bit, uint64_t now) const;
  uint32_t ready_bits(const GateBits& bits, uint64_t now) const;
  uint32_t rcgc1() const;
  uint32_t rcgc2() const;
  bool pll_powered() const;
  uint32_t pll_input_code() const;
  void after_clock_write(bool was_powered, uint32_t old_input, uint64_t now);
  void update_pll(uint64_t now);
  void update_mosc(uint64_t now);
  [[noreturn]] void no_register(uint32_t offset, bool write) const;

  // The registers in table order (see system_control.cpp); the gates live in the GateBits.
  std::array<uint32_t, kRegisterCount> regs_;
  uint32_t rcgc1_other_ = 0;  // legacy bits of peripherals this chip model has no model for
  uint32_t rcgc2_other_ = 0;
  GateBits timer_, gpio_, uart_, qei_;

  bool pll_locked_ = false;
  uint64_t pll_power_up_clock_ = 0;
  unsigned pll_status_polls_ = 0;

  bool mosc_powered_up_ = false;
  uint64_t mosc_enable_clock_ = 0;
  unsigned mosc_status_polls_ = 0;
};

}  // namespace sim::chip
