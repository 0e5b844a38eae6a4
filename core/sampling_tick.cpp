#include "core/sampling_tick.h"

#include "board/drive_output.h"
#include "board/driver_ops.h"
#include "board/peripherals.h"
#include "control/control_steps.h"
#include "control/telemetry_report.h"
#include "core/Systick.h"
#include "estimation/estimator.h"

namespace {

constexpr uint32_t kTicksPerSecond = 200;

void Timing_Pulse() {
  Port_D_Clear(periph::kPD3);
  Port_D_Set(periph::kPD3);
}

// Design from last tick's estimate and apply the command, then identify from this tick's
// measurement and command, then report.
void Adaptive_Step() {
  MRC_Design();
  Estimation_Algorithm();
  Send2PC();
}

}  // namespace

void SystemTick_Config() {
  SysTickPeriodSet(SysCtlClockGet() / kTicksPerSecond);
  SysTickIntEnable();
  SysTickEnable();
}

extern "C" void SysTickIntHandler() {
  Timing_Pulse();
  if (Velocity_Position == 1) {
    if (Controller == 1) {
      Adaptive_Step();
    } else {
      PID_Position();
    }
  } else {
    if (Controller == 1) {
      Adaptive_Step();
    } else {
      PID_Velocity();
    }
  }
  Timing_Pulse();
}
