// SysTick: the core's 24-bit down-counter, counting the processor clock.
#include "board/driver_ops.h"
#include "board/hw_register.h"
#include "board/tm4c123/registers.h"

using namespace tm4c123::core;

// The counter runs from the reload value down to 0, so a period of n clocks reloads n - 1.
// The data sheet's start-up is reload, then any write to STCURRENT, then STCTRL: the current
// value is undefined out of reset (up to 2^24 - 1 clocks before the first tick) and only a write
// clears it, so the first period after this call is a whole one.
void SysTickPeriodSet(uint32_t clocks) {
  hw_write32(kStReload, (clocks - 1) & kStReloadMask);
  hw_write32(kStCurrent, 0);
}

uint32_t SysTickPeriodGet() {
  return (hw_read32(kStReload) & kStReloadMask) + 1;
}

void SysTickIntEnable() {
  hw_set_bits(kStCtrl, kStCtrlIntEn);
}

void SysTickEnable() {
  hw_set_bits(kStCtrl, kStCtrlClkSrc | kStCtrlEnable);
}
