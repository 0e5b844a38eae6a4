#include <gtest/gtest.h>

#include "core/Systick.h"
#include "core/fault_handlers.h"
#include "sim/chip/host_binding.h"
#include "tests/firmware/motorctl_host.h"

namespace {

using Fault = MotorctlTest;

// A crash must not leave the motor driven: every stop handler first zeroes the PWM compare value.
TEST_F(Fault, StopHandlersCutTheDriveThenStop) {
  for (void (*handler)() : {FaultISR, NmiSR, IntDefaultHandler}) {
    machine.reset();
    Boot();
    Set_Frequency = 20000;
    Ticks(100);
    ASSERT_GT(Compare(), 0u);
    const bool direction = PD2();
    EXPECT_THROW(handler(), sim::chip::FirmwareHalted);
    EXPECT_EQ(Compare(), 0u);
    EXPECT_EQ(PD2(), direction);
  }
}

// Before start-up clocks Timer0 there is no drive, and touching its registers would fault again
// inside the handler: the handler only stops.
TEST_F(Fault, StopHandlersBeforeTimer0IsClockedOnlyStop) {
  for (void (*handler)() : {FaultISR, NmiSR, IntDefaultHandler}) {
    machine.reset();
    EXPECT_THROW(handler(), sim::chip::FirmwareHalted);
  }
}

}  // namespace
