// The bench's machine interface on the emulated core: the miniature firmware, and the real
// images when the target preset has built them.
#include "pil/emulated_machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "pil_test_support.h"
#include "sim/bench/machine/motorctl_variables.h"

namespace {

using pil::EmulatedMachine;
using sim::bench::VarInfo;
using sim::bench::VarType;

const std::vector<VarInfo> kMiniVariables = {{"theta", VarType::F64},
                                             {"Set_Position", VarType::I32},
                                             {"tick_count", VarType::U32},
                                             {"mode_flags", VarType::U8, 2, 3}};
constexpr uint64_t kMiniTick = 100000;

class MiniMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    PIL_REQUIRE_IMAGE(path);
    machine = std::make_unique<EmulatedMachine>(path, kMiniVariables);
  }
  uint64_t read(const char* name, unsigned index = 0) {
    return machine->read_raw(*machine->find(name), index);
  }
  std::string path = pil_test::Fixture("mini_firmware.elf");
  std::unique_ptr<EmulatedMachine> machine;
};

TEST_F(MiniMachine, ResetPutsStartValuesInPlaceAndEarlyWritesLandBeforeMain) {
  EXPECT_EQ(std::bit_cast<double>(read("theta")), 1.5);
  EXPECT_EQ(read("Set_Position"), 100u);
  EXPECT_EQ(read("mode_flags", 5), 6u);
  machine->write_raw(*machine->find("Set_Position"), 0, 7);
  machine->boot();
  EXPECT_EQ(read("Set_Position"), 7u) << "start-up must not overwrite the bench's write";
  EXPECT_EQ(machine->ticks(), 0u);
}

TEST_F(MiniMachine, TicksRunTheHandlerBetweenTheBenchHooksWithSoftDoublesBitExact) {
  machine->write_raw(*machine->find("Set_Position"), 0, 7);
  machine->boot();
  std::vector<uint64_t> before, after;
  machine->before_tick = [&](uint64_t tick) {
    before.push_back(tick);
    EXPECT_EQ(read("tick_count"), tick - 1) << "the handler has not run yet";
  };
  machine->after_tick = [&](uint64_t tick) {
    after.push_back(tick);
    EXPECT_EQ(read("tick_count"), tick) << "the handler has run";
  };
  while (machine->ticks() < 10) machine->run(kMiniTick / 10);
  EXPECT_EQ(before, (std::vector<uint64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(after, before);
  double theta = 1.5;  // the handler's arithmetic in the host's doubles
  for (int n = 0; n < 10; n++) theta = theta * 0.5 + 7.0;
  EXPECT_EQ(read("theta"), std::bit_cast<uint64_t>(theta));
}

// As in the host build: a run that ends just when SysTick falls due takes that tick, so running
// "to the next tick" makes one tick each time.
TEST_F(MiniMachine, ATickDueAtTheEndOfARunIsTakenInThatRun) {
  machine->boot();
  for (uint64_t tick = 1; tick <= 5; tick++) {
    machine->run(std::max<uint64_t>(1, machine->chip().clocks_to_next_systick()));
    EXPECT_EQ(machine->ticks(), tick);
    EXPECT_FALSE(machine->chip().systick_pending());
  }
}

TEST_F(MiniMachine, ResetStartsOverOnAFreshChip) {
  machine->boot();
  while (machine->ticks() < 3) machine->run(kMiniTick);
  sim::chip::Chip* old_chip = &machine->chip();
  machine->reset();
  EXPECT_NE(&machine->chip(), old_chip);
  EXPECT_EQ(machine->ticks(), 0u);
  EXPECT_EQ(std::bit_cast<double>(read("theta")), 1.5);
  EXPECT_EQ(read("tick_count"), 0u);
}

TEST_F(MiniMachine, AFaultLoopStopsTheBenchWithWhere) {
  machine->boot();
  pil::Emulator& core = machine->emulator();
  core.set_core_register(pil::kDebugPc, machine->image().symbol("fault_handler")->address());
  try {
    machine->run(kMiniTick);
    FAIL() << "the fault loop went unnoticed";
  } catch (const sim::bench::FirmwareStopped& e) {
    EXPECT_NE(std::string(e.what()).find("fault loop"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("in fault_handler"), std::string::npos) << e.what();
  }
}

struct BadVariable {
  VarInfo var;
  const char* message;
};

class MiniMachineVariables : public ::testing::TestWithParam<BadVariable> {};

TEST_P(MiniMachineVariables, AreCheckedAgainstTheSymbols) {
  const std::string path = pil_test::Fixture("mini_firmware.elf");
  PIL_REQUIRE_IMAGE(path);
  try {
    EmulatedMachine machine(path, {GetParam().var});
    FAIL() << "accepted " << GetParam().var.name;
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MiniMachineVariables,
    ::testing::Values(BadVariable{{"Set_Point", VarType::I32}, "has no variable Set_Point"},
                      BadVariable{{"theta", VarType::I32},
                                  "theta has 8 bytes, the bench expects 4 (I32 1x1)"},
                      BadVariable{{"mode_flags", VarType::U8, 3, 3}, "expects 9 (U8 3x3)"},
                      BadVariable{{"main", VarType::U32, 7, 1}, "main is not a variable"}));

// ---- the real images

TEST(TargetImage, MotorctlBootsTicksAndStaysWithinItsStack) {
  const std::string path = pil_test::Target_Image("motorctl.elf");
  PIL_REQUIRE_TARGET_IMAGE(path);
  EmulatedMachine machine(path, sim::bench::Motorctl_Variables());
  machine.boot();
  constexpr uint64_t kTick = 285714;
  while (machine.ticks() < 20) machine.run(kTick / 4);
  const pil::Emulator& core = machine.emulator();
  EXPECT_EQ(core.tick_stats().runs, 20u);
  EXPECT_GT(core.tick_stats().min_instructions, 100u);
  const auto stack = core.stack_use();
  ASSERT_TRUE(stack.has_value());
  EXPECT_GT(stack->bytes_used(), 32u);
  EXPECT_LE(stack->bytes_used(), 512u);
  EXPECT_FALSE(machine.chip().uart_sent().empty()) << "a telemetry line per tick";
}

TEST(TargetImage, TickblinkBootsAndTogglesItsLed) {
  const std::string path = pil_test::Target_Image("tickblink.elf");
  PIL_REQUIRE_TARGET_IMAGE(path);
  EmulatedMachine machine(path, {{"counter", VarType::F64}});
  machine.boot();
  EXPECT_EQ(std::bit_cast<double>(machine.read_raw(machine.variables()[0], 0)), 800000.0);
  const bool led = machine.chip().pin('F', 1);
  while (machine.ticks() < 1) machine.run(100000);
  EXPECT_NE(machine.chip().pin('F', 1), led);
}

}  // namespace
