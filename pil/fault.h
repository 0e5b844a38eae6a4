// The ways an emulated run can stop for good, each reported with the instruction that caused it
// and, for memory faults, the access: what a person needs to find the bug in the image.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace pil {

enum class FaultKind {
  UnmappedAccess,        // read, write or instruction fetch where nothing is mapped
  FlashWrite,            // a store to flash
  StackOverflow,         // a write below the stack's lowest address
  PeripheralError,       // the chip refused a register access (unknown register, clock off, ...)
  UndefinedInstruction,  // the core could not decode the instruction
  CoreException,         // SVC, BKPT or another exception the harness does not deliver
  BadVector,             // a vector-table entry that is not a Thumb handler address
  BadExceptionReturn,    // an EXC_RETURN that does not match the active exceptions
  Unsupported,           // core state the harness does not model (the process stack)
  HandlerStuck,          // a handler still running long after the run should have ended
};

const char* Fault_Kind_Name(FaultKind kind);

struct MemoryAccess {
  uint32_t address;
  unsigned size;  // bytes
  bool write;
  bool fetch = false;
};

struct Fault : std::runtime_error {
  // `where`: the function holding the PC, or empty.
  Fault(FaultKind kind, uint32_t pc, const std::string& where, const std::string& detail,
        std::optional<MemoryAccess> access = std::nullopt);

  FaultKind kind;
  uint32_t pc;  // the instruction that faulted
  std::optional<MemoryAccess> access;
};

}  // namespace pil
