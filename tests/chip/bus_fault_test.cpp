// What the chip refuses: addresses without a modelled register, odd accesses, and the host
// binding without a chip.
#include <stdexcept>
#include <string>

#include "board/cpu.h"
#include "board/driver_ops.h"
#include "board/hw_register.h"
#include "board/peripherals.h"
#include "bound_chip.h"

namespace chip_test {
namespace {

using sim::chip::BusFault;

// One access that must fault; reason is a piece of the message that tells this refusal from the
// others.
struct FaultCase {
  const char* name;
  uint32_t address;
  unsigned size;
  bool write;
  const char* reason;
};

class BusFaultTest : public BoundChip, public ::testing::WithParamInterface<FaultCase> {
 protected:
  // The base SetUp goes first, because the driver calls below reach their registers through the
  // chip it binds.
  void SetUp() override {
    BoundChip::SetUp();
    // With these blocks clocked, an access to a gap in them gets as far as the missing register
    // instead of stopping at the clock check. Port F is left out on purpose: the ClockOff case
    // needs it unclocked.
    for (uint32_t code : {periph::kGpioA, periph::kUart0, periph::kTimer0, periph::kQei1}) {
      SysCtlPeripheralEnable(code);
    }
  }
};

TEST_P(BusFaultTest, FaultNamesTheAddressAndTheAccess) {
  const FaultCase c = GetParam();
  try {
    if (c.write) {
      chip.write(c.address, 0, c.size);
    } else {
      (void)chip.read(c.address, c.size);
    }
    // Reached only when the access returned normally; FAIL records the failure and leaves the
    // test, and the handler below does not catch it.
    FAIL() << "no fault";
  } catch (const BusFault& fault) {
    const std::string what = fault.what();
    EXPECT_EQ(fault.address, c.address);
    EXPECT_EQ(fault.write, c.write);
    EXPECT_NE(what.find(sim::chip::hex32(c.address)), std::string::npos) << what;
    EXPECT_NE(what.find(c.write ? "write" : "read"), std::string::npos) << what;
    EXPECT_NE(what.find(c.reason), std::string::npos) << what;
  }
}

// The address picks the refusal: 0x4000C002 lies in the clocked UART0 block but is not a multiple
// of its 4-byte size, so it is reported as unaligned, while 0x4000C020 is aligned and has no
// register behind it.
INSTANTIATE_TEST_SUITE_P(
    Accesses, BusFaultTest,
    ::testing::Values(FaultCase{"Sram", 0x20000000, 4, false, "not a peripheral"},
                      FaultCase{"UnmodelledBlock", 0x40008000, 4, true, "no peripheral modelled"},
                      FaultCase{"SysctlGap", 0x400FE0FC, 4, false,
                                "system control has no register"},
                      FaultCase{"GpioGap", 0x40004530, 4, false, "GPIO port A has no register"},
                      FaultCase{"UartGap", 0x4000C020, 4, true, "UART0 has no register"},
                      FaultCase{"TimerGap", 0x40030058, 4, false, "Timer0 has no register"},
                      FaultCase{"QeiGap", 0x4002D02C, 4, false, "QEI1 has no register"},
                      FaultCase{"ScsGap", 0xE000ED04, 4, false, "system control space"},
                      FaultCase{"Unaligned", 0x4000C002, 4, false, "unaligned"},
                      FaultCase{"ClockOff", 0x40025400, 4, true, "GPIO port F clock not enabled"}),
    [](const auto& info) { return std::string(info.param.name); });

class HostBindingTest : public ::testing::Test {};

TEST_F(HostBindingTest, NoChipBoundIsAnErrorNamingTheAccess) {
  // Unbinds explicitly, so the result does not hang on what an earlier test left bound.
  sim::chip::bind(nullptr);
  try {
    (void)hw_read32(0x4000C018);
    FAIL() << "read with no chip";
  } catch (const std::logic_error& e) {
    EXPECT_NE(std::string(e.what()).find("0x4000C018"), std::string::npos);
  }
  // Writes are refused with the same exception type as reads.
  EXPECT_THROW(hw_write32(0x4000C018, 0), std::logic_error);
}

TEST_F(HostBindingTest, EachAccessTakesBusTimeAndWaitPointsThrow) {
  sim::chip::Chip chip;
  sim::chip::bind(&chip);
  (void)hw_read32(0x400FE060);
  hw_write32(0x400FE058, 0);
  // One read and one write were made through the primitive, so exactly two accesses' worth of
  // clocks have passed since the chip was built.
  EXPECT_EQ(chip.clock(), 2 * sim::chip::kClocksPerBusAccess);
  EXPECT_THROW(cpu_idle_point(), sim::chip::IdleReached);
  EXPECT_THROW(cpu_halt_point(), sim::chip::FirmwareHalted);
  // The chip is local to this test, so it must be unbound before it is destroyed or the binding
  // would point at a dead object.
  sim::chip::bind(nullptr);
}

}  // namespace
}  // namespace chip_test
