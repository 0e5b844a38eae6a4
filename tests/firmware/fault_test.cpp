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

}  // namespace
