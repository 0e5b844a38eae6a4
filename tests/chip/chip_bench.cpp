// Figures, not a test: how fast the host build drives the virtual chip.
//   register accesses per second through the firmware's primitive, and
//   simulated 5 ms ticks per second (SysTick wrap, a telemetry line, encoder edges, PD3 pulses).
#include <chrono>
#include <cstdio>

#include "board/driver_ops.h"
#include "board/hw_register.h"
#include "board/peripherals.h"
#include "sim/chip/chip.h"
#include "sim/chip/host_binding.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  sim::chip::Chip chip;
  sim::chip::bind(&chip);
  SysCtlClockSet(periph::kClock57MHz);
  SysCtlPeripheralEnable(periph::kGpioF);
  GPIOPinTypeGPIOOutput(periph::kGpioPortF, 0x0E);
  SysCtlPeripheralEnable(periph::kQei1);
  QEIConfigure(periph::kQei1Base, periph::kQeiCaptureBothPhases, 0xFFFFFFFF);
  QEIVelocityConfigure(periph::kQei1Base, 0, SysCtlClockGet());
  QEIVelocityEnable(periph::kQei1Base);
  QEIEnable(periph::kQei1Base);
  UARTStdioInit(0);
  SysTickPeriodSet(SysCtlClockGet() / 200);
  SysTickIntEnable();
  SysTickEnable();

  constexpr int kAccesses = 5000000;
  auto start = std::chrono::steady_clock::now();
  uint32_t sink = 0;
  for (int i = 0; i < kAccesses; ++i) sink += hw_read32(periph::kPortFData);
  const double access_s = seconds_since(start);

  constexpr int kTicks = 200000;  // 1000 s of bench time
  chip.clear_uart_logs();
  start = std::chrono::steady_clock::now();
  for (int tick = 0; tick < kTicks; ++tick) {
    chip.advance(chip.clocks_to_next_systick());
    chip.clear_systick_pending();
    hw_write32(periph::kPortFData, hw_read32(periph::kPortFData) ^ 0x02);
    chip.qei_count_edges(5);
    sink += QEIVelocityGet(periph::kQei1Base);
    UARTprintf("%d\r\n", tick);
    if (tick % 1000 == 0) {
      chip.clear_uart_logs();
      chip.clear_pin_events();
    }
  }
  const double tick_s = seconds_since(start);

  std::printf("register accesses: %.1f million/s\n", kAccesses / access_s / 1e6);
  std::printf("simulated ticks:   %.0f /s (%.0fx real time at 200 ticks/s)\n", kTicks / tick_s,
              kTicks / tick_s / 200);
  return sink == 0xFFFFFFFF ? 1 : 0;
}
