#include "sim/chip/host_binding.h"

#include <stdexcept>

#include "board/cpu.h"
#include "board/hw_register.h"
#include "board/tm4c123/argument_check.h"
#include "sim/chip/bus_fault.h"
#include "sim/chip/chip.h"

namespace sim::chip {

namespace {

Chip* g_bound = nullptr;
PreemptionPoint g_preemption_point = nullptr;
void* g_preemption_context = nullptr;

void after_access() {
  if (g_preemption_point != nullptr) g_preemption_point(g_preemption_context);
}

Chip& bound_chip(const char* operation, uint32_t address) {
  if (g_bound == nullptr) {
    throw std::logic_error(std::string(operation) + " of " + hex32(address) +
                           " with no virtual chip bound");
  }
  return *g_bound;
}

}  // namespace

void bind(Chip* chip) {
  g_bound = chip;
}

Chip* bound() {
  return g_bound;
}

void set_preemption_point(PreemptionPoint point, void* context) {
  g_preemption_point = point;
  g_preemption_context = context;
}

}  // namespace sim::chip

// The access happens at the chip's current clock and then takes its bus time.
uint32_t hw_read32(uint32_t address) {
  sim::chip::Chip& chip = sim::chip::bound_chip("register read", address);
  const uint32_t value = chip.read32(address);
  chip.advance(sim::chip::kClocksPerBusAccess);
  sim::chip::after_access();
  return value;
}

void hw_write32(uint32_t address, uint32_t value) {
  sim::chip::Chip& chip = sim::chip::bound_chip("register write", address);
  chip.write32(address, value);
  chip.advance(sim::chip::kClocksPerBusAccess);
  sim::chip::after_access();
}

void cpu_interrupts_enable() {
  sim::chip::Chip* chip = sim::chip::bound();
  if (chip == nullptr) throw std::logic_error("interrupt enable with no virtual chip bound");
  chip->set_primask(false);
}

// Raised the way a register the chip does not have is: an exception from the virtual chip,
// through the firmware's frames (they keep unwind tables), to the program or test that ran it.
void driver_argument_fault(const char* operation, const char* argument, uint32_t value,
                           const char* problem) {
  throw sim::chip::DriverArgumentError(std::string(operation) + ": " + argument + " " +
                                       std::to_string(value) + " (" + sim::chip::hex32(value) +
                                       ") " + problem);
}

void cpu_idle_point() {
  throw sim::chip::IdleReached{};
}

void cpu_halt_point() {
  throw sim::chip::FirmwareHalted{};
}
