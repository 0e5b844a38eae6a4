// The host build's register primitive and core operations: the firmware's hw_read32/hw_write32
// go to the bound virtual chip, and its wait points hand control back to the runner.
#pragma once

#include <cstdint>
#include <stdexcept>

namespace sim::chip {

class Chip;

// Which chip the firmware's register accesses go to. With none bound (nullptr), a register
// access or interrupt enable throws std::logic_error.
void bind(Chip* chip);
Chip* bound();

// Called after each of the firmware's register accesses while set: where the runner lets a
// pending exception pre-empt the handler running now, as the core would at the next
// instruction. nullptr: none.
using PreemptionPoint = void (*)(void* context);
void set_preemption_point(PreemptionPoint point, void* context);

// Thrown by cpu_idle_point(): the firmware reached its background loop.
struct IdleReached {};
// Thrown by cpu_halt_point(): the firmware stopped in a fault loop.
struct FirmwareHalted {};

// Thrown by the drivers' argument check (board/tm4c123/argument_check.h): the firmware passed a
// driver operation an argument the chip cannot act on. The message names the operation, the
// argument, its value and what is wrong with it.
struct DriverArgumentError : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// Each host register access advances the bound chip by this many clocks, so a wait loop on a
// flag always makes progress.
inline constexpr uint64_t kClocksPerBusAccess = 4;

}  // namespace sim::chip
