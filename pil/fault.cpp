#include "pil/fault.h"

#include "pil/elf_image.h"

namespace pil {

const char* Fault_Kind_Name(FaultKind kind) {
  switch (kind) {
    case FaultKind::UnmappedAccess:
      return "unmapped access";
    case FaultKind::FlashWrite:
      return "write to flash";
    case FaultKind::StackOverflow:
      return "stack overflow";
    case FaultKind::PeripheralError:
      return "peripheral access refused";
    case FaultKind::UndefinedInstruction:
      return "undefined instruction";
    case FaultKind::CoreException:
      return "core exception";
    case FaultKind::BadVector:
      return "bad vector";
    case FaultKind::BadExceptionReturn:
      return "bad exception return";
    case FaultKind::Unsupported:
      return "unsupported core state";
    case FaultKind::HandlerStuck:
      return "handler does not return";
  }
  return "fault";
}

namespace {

std::string Describe(FaultKind kind, uint32_t pc, const std::string& where,
                     const std::string& detail, const std::optional<MemoryAccess>& access) {
  std::string text = std::string(Fault_Kind_Name(kind)) + " at PC " + hex32(pc);
  if (!where.empty()) text += " (in " + where + ")";
  if (access) {
    text += access->fetch ? ": instruction fetch" : access->write ? ": write" : ": read";
    text += " of " + std::to_string(access->size) + (access->size == 1 ? " byte" : " bytes") +
            " at " + hex32(access->address);
  }
  if (!detail.empty()) text += (access ? ", " : ": ") + detail;
  return text;
}

}  // namespace

Fault::Fault(FaultKind kind_, uint32_t pc_, const std::string& where, const std::string& detail,
             std::optional<MemoryAccess> access_)
    : std::runtime_error(Describe(kind_, pc_, where, detail, access_)),
      kind(kind_),
      pc(pc_),
      access(access_) {}

}  // namespace pil
