// The 5 ms sampling tick: SysTick every SysCtlClockGet()/200 clocks runs one control step,
// bracketed by two short low pulses on PD3.
#pragma once

void SystemTick_Config();
extern "C" void SysTickIntHandler();
