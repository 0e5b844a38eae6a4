// motorctl start-up: the fixed sequence from reset to the idle loop. The clock comes first
// because every derived period (SysTick, QEI velocity period, baud divisor) is computed from
// SysCtlClockGet(); the estimator's start values are in place before the first tick; the PWM
// starts with no drive and PD2/PD3 are low before the first tick.
#include "board/cpu.h"
#include "board/drive_output.h"
#include "board/driver_ops.h"
#include "board/encoder_input.h"
#include "board/peripherals.h"
#include "board/telemetry.h"
#include "core/Systick.h"
#include "core/sampling_tick.h"
#include "estimation/initial_conditions.h"

namespace {
constexpr uint8_t kSysTickPriority = 0x00;
constexpr uint8_t kUart0Priority = 0x20;  // one level below SysTick
}  // namespace

int main(void) {
  SysCtlClockSet(periph::kClock57MHz);
  // Start-up tests for 0, while the tick tests for 1.
  if (Velocity_Position == 0) {
    Initial_Condition_Velocity();
  } else {
    Initial_Condition_Position();
  }
  FPUEnable();
  Config_PWM();
  Config_GPIO();
  Config_QEI();
  IntPrioritySet(periph::kExcSysTick, kSysTickPriority);
  IntPrioritySet(periph::kExcUart0, kUart0Priority);
  Uart_Config();
  SystemTick_Config();
  IntMasterEnable();
  // All work happens in the SysTick interrupt from here on.
  for (;;) {
    cpu_idle_point();
  }
}
