// A 16/32-bit general-purpose timer block (Timer0): configuration, the A and B halves as
// down-counters in one-shot, periodic or PWM mode, time-out interrupts and the CCP outputs.
//
// Capture modes, count-up and the real-time-clock configuration are not modelled: enabling a
// half in one of them is a bus fault that says so, rather than a timer that silently stands
// still.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "sim/chip/register_write.h"

namespace sim::chip {

class GeneralTimer {
 public:
  enum Half { kA = 0, kB = 1 };
  static constexpr unsigned kRegisterCount = 18;

  GeneralTimer(std::string name, uint32_t base);

  uint32_t read(uint32_t offset) const;
  void write(uint32_t offset, RegisterWrite w);
  void advance(uint64_t clocks);
  void power_on_reset() { *this = GeneralTimer(name_, base_); }
  // Clocks until a half with its time-out interrupt unmasked next times out (UINT64_MAX when
  // none will): the only change time alone makes to the interrupt line. `clocked`: the
  // timer's clock gate is open.
  uint64_t clocks_to_next_event(bool clocked) const;

  bool enabled(Half h) const;
  bool pwm_mode(Half h) const;
  uint32_t pwm_load(Half h) const;   // the count the PWM period starts from
  uint32_t pwm_match(Half h) const;  // the compare value
  bool pwm_inverted(Half h) const;
  double pwm_duty(Half h) const;          // fraction of the period the CCP output is high
  bool ccp_level(Half h) const;           // the CCP output now
  uint32_t interrupt_status() const;      // MIS
  bool interrupt_asserted(Half h) const;  // the half's interrupt line (its MIS bits)

 private:
  bool split() const;
  uint64_t period(Half h) const;
  uint32_t count(Half h) const;
  void set_count(Half h, uint32_t value);
  void check_mode_supported(Half h) const;
  [[noreturn]] void no_register(uint32_t offset, bool write) const;

  std::string name_;
  uint32_t base_;
  // The registers in table order (see general_timer.cpp); the counters' positions.
  std::array<uint32_t, kRegisterCount> regs_;
  uint64_t phase_[2] = {};  // clocks into each half's current period
};

}  // namespace sim::chip
