// motorctl as the host build runs it: the image's entry points for a HostMachine, and a test
// fixture that boots it on a fresh virtual chip.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/state_table.h"
#include "sim/bench/machine/host_machine.h"
#include "sim/chip/bench_wiring.h"
#include "sim/chip/chip.h"

int motorctl_main();
extern "C" void SysTickIntHandler();
extern "C" void UART0IntHandler();

inline sim::bench::FirmwareImage Motorctl_Image() {
  return {motorctl_main, SysTickIntHandler, UART0IntHandler, state_table::entries(),
          state_table::restore_start_values};
}

// Tick period of the firmware: 57,142,857 Hz / 200.
inline constexpr uint64_t kTickClocks = 285714;

class MotorctlTest : public ::testing::Test {
 protected:
  MotorctlTest() : machine(Motorctl_Image()) {}

  void Boot() { machine.boot(); }

  sim::chip::Chip& chip() { return machine.chip(); }

  // Encoder readings the next handler will see.
  void Encoder(uint32_t velocity_count, int direction, uint32_t position) {
    sim::chip::BenchWiring(chip()).set_encoder_velocity_count(velocity_count);
    sim::chip::BenchWiring(chip()).set_encoder_direction(direction);
    sim::chip::BenchWiring(chip()).set_encoder_position(position);
  }

  // Telemetry bytes sent since the last call.
  std::string Take_Line() {
    if (seen_chip_ != &chip()) {  // a reset made a new chip
      seen_chip_ = &chip();
      seen_ = 0;
    }
    const std::vector<uint8_t>& sent = chip().uart_sent();
    std::string line(sent.begin() + static_cast<long>(seen_), sent.end());
    seen_ = sent.size();
    return line;
  }

  // Run until exactly `n` more SysTick handlers have returned.
  void Ticks(uint64_t n) {
    const uint64_t target = machine.ticks() + n;
    while (machine.ticks() < target) machine.run(1000);
  }

  bool PD2() { return chip().pin('D', 2); }
  uint32_t Compare() { return chip().pwm_match(); }

  sim::bench::HostMachine machine;

 private:
  size_t seen_ = 0;
  const sim::chip::Chip* seen_chip_ = nullptr;
};

// Bit-exact comparison of doubles, so that -0.0 and 0.0 differ and NaN equals NaN.
inline bool Same_Double(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}
