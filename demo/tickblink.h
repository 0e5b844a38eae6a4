// tickblink: a minimal timer-interrupt demonstration. 80 MHz clock, SysTick every 10 ms toggles
// the LED on PF1 (a 50 Hz square wave); PF2 and PF3 stay low.
#pragma once

// The SysTick period in clocks, as last copied by the background loop: 800000.0 once it ran.
extern double counter;

extern "C" void SysTickIntHandler();
extern "C" void NmiSR();
extern "C" void FaultISR();
extern "C" void IntDefaultHandler();
