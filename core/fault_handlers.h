// Handlers of faults, NMI and interrupts the firmware never enables.
#pragma once

extern "C" void NmiSR();
extern "C" void FaultISR();
extern "C" void IntDefaultHandler();
