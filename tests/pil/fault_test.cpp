// Faults stop the run with the faulting instruction and, for memory, the access.
#include "pil/fault.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>

#include "pil_test_support.h"

namespace {

using pil::FaultKind;
using pil_test::Core;

struct FaultCase {
  const char* scenario;
  FaultKind kind;
  const char* at;  // symbol of the faulting instruction
  std::optional<pil::MemoryAccess> access;
  const char* message;  // part of what()
};

constexpr uint32_t kStackBase = 0x20001400;

class FaultReport : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultReport, StopsTheRunWithPcAndAccess) {
  const std::string path = pil_test::Fixture("exceptions.elf");
  PIL_REQUIRE_IMAGE(path);
  const FaultCase& c = GetParam();
  pil::Emulator::Options options;
  options.irq_lines = {5, 6};
  Core core(path, options);
  core.start(c.scenario);
  try {
    core.run_for(100000);
    FAIL() << c.scenario << " ran without a fault";
  } catch (const pil::Fault& fault) {
    const std::string what = fault.what();
    EXPECT_EQ(fault.kind, c.kind) << what;
    EXPECT_EQ(fault.pc, core.address(c.at)) << what;
    EXPECT_NE(what.find("PC " + pil::hex32(core.address(c.at))), std::string::npos) << what;
    EXPECT_NE(what.find(c.message), std::string::npos) << what;
    ASSERT_EQ(fault.access.has_value(), c.access.has_value()) << what;
    if (c.access) {
      EXPECT_EQ(fault.access->address, c.access->address) << what;
      EXPECT_EQ(fault.access->size, c.access->size) << what;
      EXPECT_EQ(fault.access->write, c.access->write) << what;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, FaultReport,
    ::testing::Values(
        FaultCase{"fault_unmapped_read", FaultKind::UnmappedAccess, "fault_unmapped_read_at",
                  pil::MemoryAccess{0x30000000, 4, false}, "read of 4 bytes at 0x30000000"},
        FaultCase{"fault_unmapped_write", FaultKind::UnmappedAccess, "fault_unmapped_write_at",
                  pil::MemoryAccess{0x60000000, 2, true}, "write of 2 bytes at 0x60000000"},
        FaultCase{"fault_flash_write", FaultKind::FlashWrite, "fault_flash_write_at",
                  pil::MemoryAccess{0x100, 4, true}, "flash is read-only"},
        FaultCase{"fault_undefined", FaultKind::UndefinedInstruction, "fault_undefined_at",
                  std::nullopt, "encoding 0xDE00"},
        FaultCase{"fault_svc", FaultKind::CoreException, "fault_svc_at", std::nullopt, "SVC"},
        FaultCase{"fault_peripheral", FaultKind::PeripheralError, "fault_peripheral_at",
                  pil::MemoryAccess{0x40080000, 4, false}, "(in fault_peripheral)"},
        FaultCase{"fault_stack_frame", FaultKind::StackOverflow, "idle_loop",
                  pil::MemoryAccess{kStackBase + 16 - 32, 32, true}, "below __stack_base"},
        FaultCase{"fault_bad_vector", FaultKind::BadVector, "fault_bad_vector_resume", std::nullopt,
                  "vector 22 (interrupt line 6 (exception 22)) holds 0x00000000"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) {
      return std::string(info.param.scenario);
    });

// A jump to where nothing is mapped faults, as on the core, at the address fetched; the message
// says which instruction jumped there.
TEST(FaultReport, AFetchFromUnmappedMemoryFaultsAtTheAddressFetched) {
  const std::string path = pil_test::Fixture("exceptions.elf");
  PIL_REQUIRE_IMAGE(path);
  Core core(path, {});
  core.start("fault_unmapped_fetch");
  try {
    core.run_for(1000);
    FAIL() << "the jump went through";
  } catch (const pil::Fault& fault) {
    const std::string what = fault.what();
    EXPECT_EQ(fault.kind, FaultKind::UnmappedAccess) << what;
    EXPECT_EQ(fault.pc, 0x30000000u) << what;
    ASSERT_TRUE(fault.access) << what;
    EXPECT_TRUE(fault.access->fetch);
    EXPECT_EQ(fault.access->address, 0x30000000u);
    EXPECT_NE(what.find("unmapped access at PC 0x30000000: instruction fetch"), std::string::npos)
        << what;
    EXPECT_NE(what.find("the instruction before it ran at " +
                        pil::hex32(core.address("fault_unmapped_fetch_at")) +
                        " (in fault_unmapped_fetch)"),
              std::string::npos)
        << what;
  }
}

// A push off the bottom of the stack into the variables below it: the guard on the memory
// below __stack_base stops it, whichever word of the push is written first.
TEST(StackOverflow, PushBelowTheStackIntoVariablesIsCaught) {
  const std::string path = pil_test::Fixture("exceptions.elf");
  PIL_REQUIRE_IMAGE(path);
  Core core(path, {});
  core.start("fault_stack_push");
  try {
    core.run_for(1000);
    FAIL() << "the push went through";
  } catch (const pil::Fault& fault) {
    EXPECT_EQ(fault.kind, FaultKind::StackOverflow) << fault.what();
    EXPECT_EQ(fault.pc, core.address("fault_stack_push_at"));
    ASSERT_TRUE(fault.access);
    EXPECT_TRUE(fault.access->write);
    EXPECT_LT(fault.access->address, kStackBase);
    EXPECT_GE(fault.access->address, kStackBase - 24);
  }
}

// The firmware's layout: the stack at the bottom of SRAM, so a runaway recursion leaves SRAM.
TEST(StackOverflow, RecursionOffTheBottomOfSramIsAStackOverflow) {
  const std::string path = pil_test::Fixture("mini_firmware.elf");
  PIL_REQUIRE_IMAGE(path);
  Core core(path, {});
  // Start-up first, for the variables' start values; then off into the recursion.
  core.emulator->reset();
  ASSERT_EQ(core.emulator->run_to(core.address("main"), 1'000'000),
            pil::StopReason::AddressReached);
  core.emulator->set_core_register(pil::kDebugPc, core.address("overflow_stack"));
  try {
    core.run_for(1'000'000);
    FAIL() << "the recursion never ran out of stack";
  } catch (const pil::Fault& fault) {
    EXPECT_EQ(fault.kind, FaultKind::StackOverflow) << fault.what();
    EXPECT_NE(std::string(fault.what()).find("(in recurse)"), std::string::npos) << fault.what();
    ASSERT_TRUE(fault.access);
    EXPECT_LT(fault.access->address, 0x20000000u);
  }
}

TEST(HaltLoop, ABranchToSelfOutsideTheIdleLoopEndsTheRun) {
  const std::string path = pil_test::Fixture("mini_firmware.elf");
  PIL_REQUIRE_IMAGE(path);
  const pil::ElfImage image = pil::ElfImage::load(path);
  const pil::ElfSymbol* main = image.symbol("main");
  pil::Emulator::Options options;
  options.idle_range = std::pair{main->address(), main->address() + main->size};
  Core core(path, options);
  core.start("fault_handler");
  EXPECT_EQ(core.run_for(1'000'000), pil::StopReason::HaltLoop);
  const uint32_t pc = core.emulator->core_register(pil::kDebugPc) & ~1u;
  EXPECT_EQ(image.function_containing(pc)->name, "fault_handler");
}

}  // namespace

namespace {

// An image whose reset vector has no Thumb bit is refused by the emulator's constructor, after
// the engine is open: the engine is closed again (the sanitizer build's leak check sees it).
TEST(BadImage, AResetVectorWithoutTheThumbBitIsRefusedAtConstruction) {
  const std::string path = pil_test::Fixture("mini_firmware.elf");
  PIL_REQUIRE_IMAGE(path);
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const pil::ElfImage good = pil::ElfImage::load(path);
  const pil::ElfSegment* vectors = nullptr;
  for (const pil::ElfSegment& s : good.segments()) {
    if (s.paddr == 0 && s.bytes.size() >= 8) vectors = &s;
  }
  ASSERT_NE(vectors, nullptr);
  const size_t at = bytes.find(std::string(vectors->bytes.begin(), vectors->bytes.begin() + 8));
  ASSERT_NE(at, std::string::npos);
  bytes[at + 4] = static_cast<char>(bytes[at + 4] & ~1);
  const pil::ElfImage image = pil::ElfImage::parse(
      std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "no_thumb.elf");
  sim::chip::Chip chip;
  pil::ChipBus bus(chip);
  try {
    pil::Emulator emulator(image, bus);
    ADD_FAILURE() << "the image was accepted";
  } catch (const pil::Fault& fault) {
    EXPECT_EQ(fault.kind, FaultKind::BadVector);
  }
}

}  // namespace
