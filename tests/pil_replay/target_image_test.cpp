// The real motorctl image in the emulator: it boots to the idle loop with the registers the host
// build's start-up leaves, every tick pulses PD3 twice and sends one line, and the heaviest step
// stays inside the tick and the stack inside its 512 bytes, also with the UART0 interrupt busy.
#include <gtest/gtest.h>

#include "pil/emulated_machine.h"
#include "sim/bench/machine/motorctl_variables.h"
#include "sim/bench/machine/variable_values.h"
#include "sim/chip/chip.h"
#include "tests/firmware/booted_registers.h"

namespace {

constexpr uint64_t kTickClocks = 285714;

void Set(pil::EmulatedMachine& machine, const char* name, uint64_t bits) {
  machine.write_raw(*machine.find(name), 0, bits);
}

TEST(TargetImage, BootsToTheIdleLoopWithTheHostBuildsRegisters) {
  pil::EmulatedMachine machine(MOTORCTL_ELF, sim::bench::Motorctl_Variables());
  machine.boot();
  EXPECT_EQ(machine.ticks(), 0u);
  Expect_Booted_Registers(machine.chip());
}

TEST(TargetImage, EveryTickPulsesPD3TwiceAndSendsOneLine) {
  pil::EmulatedMachine machine(MOTORCTL_ELF, sim::bench::Motorctl_Variables());
  machine.boot();
  sim::chip::Chip& chip = machine.chip();
  // PD3 is low from start-up, so the first tick's first pulse has no falling edge: count from
  // the second tick on.
  while (machine.ticks() < 1) machine.run(kTickClocks / 8);
  for (uint8_t controller : {0, 1}) {
    Set(machine, "Controller", controller);
    const uint64_t first = machine.ticks() + 1;
    std::vector<size_t> events_at, bytes_at;
    machine.before_tick = [&](uint64_t) {
      events_at.push_back(chip.pin_events().size());
      bytes_at.push_back(chip.uart_sent().size());
    };
    while (machine.ticks() < first + 4) machine.run(kTickClocks / 8);
    machine.before_tick = nullptr;
    events_at.push_back(chip.pin_events().size());
    bytes_at.push_back(chip.uart_sent().size());
    for (size_t t = 0; t + 1 < events_at.size(); t++) {
      int falling = 0;
      for (size_t e = events_at[t]; e < events_at[t + 1]; e++) {
        const auto& event = chip.pin_events()[e];
        if (event.port == 'D' && event.pin == 3 && !event.level) falling++;
      }
      EXPECT_EQ(falling, 2) << "Controller " << int(controller) << ", tick " << first + t;
      const std::string line(chip.uart_sent().begin() + static_cast<long>(bytes_at[t]),
                             chip.uart_sent().begin() + static_cast<long>(bytes_at[t + 1]));
      EXPECT_EQ(line, "0\r\r\n");
    }
    EXPECT_TRUE(chip.pin('D', 3));
  }
}

TEST(TargetImage, AdaptivePositionStepFitsTheTickAndTheStackUnderAReceiveFlood) {
  pil::EmulatedMachine machine(MOTORCTL_ELF, sim::bench::Motorctl_Variables());
  machine.set_rx_flood(true);
  machine.reset();
  Set(machine, "Velocity_Position", 1);
  Set(machine, "Controller", 1);
  Set(machine, "Set_Position", 500);
  machine.boot();
  while (machine.ticks() < 200) {
    machine.run(kTickClocks / 4);
    machine.chip().qei_count_edges(3);  // a moving shaft keeps the estimator busy
  }
  const pil::Emulator& core = machine.emulator();
  EXPECT_EQ(core.tick_stats().runs, 200u);
  EXPECT_LT(core.tick_stats().max_cycles, kTickClocks);  // the hard limit: one tick period
  ASSERT_TRUE(core.stack_use().has_value());
  EXPECT_LE(core.stack_use()->bytes_used(), 512u);
  EXPECT_GT(core.entries(21), 0u) << "the UART0 handler ran under the flood";
}

}  // namespace
