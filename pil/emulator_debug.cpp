// The core's side of debugging (the stops and the requests are the Debugger's, debugger.h): the
// power-on reset a debugger asks for, and the system and FPU registers it reads and writes.
#include <unicorn/unicorn.h>

#include <cstring>
#include <limits>

#include "pil/emulator.h"

namespace pil {

namespace {

// set_debug_register refuses a CONTROL value with either of these two bits set.
constexpr uint32_t kControlNpriv = 1u << 0;
constexpr uint32_t kControlSpsel = 1u << 1;

// An engine call that fails becomes a std::runtime_error, not a Fault: the harness could not do
// its work, the firmware did nothing wrong.
void Check(uc_err error, const char* what) {
  if (error != UC_ERR_OK) {
    throw std::runtime_error(std::string("ARM emulator: cannot ") + what + ": " +
                             uc_strerror(error));
  }
}

}  // namespace

void Emulator::power_on_reset() {
  close_engine();
  load_sram();
  open_engine();
  uint32_t sp, pc;
  // SP and PC come from flash_, not from the ELF image, so an image a debugger has programmed
  // starts from its own vectors.
  std::memcpy(&sp, flash_.data(), 4);
  std::memcpy(&pc, flash_.data() + 4, 4);
  if ((pc & 1) == 0) {
    throw make_fault(FaultKind::BadVector, pc,
                     "the reset vector (word 1) holds " + hex32(pc) + ", which has no Thumb bit");
  }
  write_uc(UC_ARM_REG_SP, sp);
  write_uc(UC_ARM_REG_PC, pc);
  bus_->power_on_reset();
  exceptions_.reset();
  timing_.reset();
  in_tick_ = false;
  current_pc_ = pc & ~1u;
  // The maximum stands for "nothing scheduled": begin_handler then records no latency against a
  // due time from before the reset.
  systick_due_ = std::numeric_limits<uint64_t>::max();
  debugger_.forget_stops(true);
  // sync_primask would tell the bus only of a change; the bus has just been reset, so it is told
  // the value whatever primask_ held before.
  primask_ = (read_uc(UC_ARM_REG_PRIMASK) & 1) != 0;
  bus_->set_primask(primask_);
  attention_ = true;
  check_at_ = clock_;
}

uint64_t Emulator::debug_register(unsigned number) const {
  if (number < kDebugRegisters) return core_register(number);
  // The double registers are consecutive in both numberings, so kDebugD0 + 3 reads D3.
  if (number >= kDebugD0 && number < kDebugFpscr) {
    uint64_t value = 0;
    Check(uc_reg_read(uc_, UC_ARM_REG_D0 + static_cast<int>(number - kDebugD0), &value),
          "read a double register");
    return value;
  }
  switch (number) {
    case kDebugMsp:
      return read_uc(UC_ARM_REG_MSP);
    case kDebugPsp:
      return read_uc(UC_ARM_REG_PSP);
    case kDebugPrimask:
      return read_uc(UC_ARM_REG_PRIMASK) & 1;
    case kDebugBasepri:
      return read_uc(UC_ARM_REG_BASEPRI) & 0xFF;
    case kDebugFaultmask:
      return read_uc(UC_ARM_REG_FAULTMASK) & 1;
    case kDebugControl:
      return read_uc(UC_ARM_REG_CONTROL) & 7;
    case kDebugFpscr:
      return read_uc(UC_ARM_REG_FPSCR);
    default:
      throw std::out_of_range("no register " + std::to_string(number));
  }
}

// False means that the register is unknown or the model cannot honour the value, and nothing was
// written. debug_register throws for an unknown number instead.
bool Emulator::set_debug_register(unsigned number, uint64_t value) {
  if (number < kDebugRegisters) {
    set_core_register(number, static_cast<uint32_t>(value));
    return true;
  }
  if (number >= kDebugD0 && number < kDebugFpscr) {
    Check(uc_reg_write(uc_, UC_ARM_REG_D0 + static_cast<int>(number - kDebugD0), &value),
          "write a double register");
    return true;
  }
  const uint32_t word = static_cast<uint32_t>(value);
  switch (number) {
    case kDebugMsp:
      // A stack pointer's two low bits are always zero on this core: 0x20001003 is stored as
      // 0x20001000.
      write_uc(UC_ARM_REG_MSP, word & ~3u);
      return true;
    case kDebugPsp:
      write_uc(UC_ARM_REG_PSP, word & ~3u);
      return true;
    case kDebugPrimask:
      write_uc(UC_ARM_REG_PRIMASK, word & 1);
      // Clearing the mask can let a pending exception in, so the next boundary has to look.
      attention_ = true;
      return true;
    case kDebugBasepri:
    case kDebugFaultmask:
      // The exception model has no such masks: only their reset value 0 is honoured.
      return word == 0;
    case kDebugControl: {
      // FPCA (bit 2) is modelled; the process stack and unprivileged thread mode are not.
      if (word & ~7u) return false;
      if (word & (kControlSpsel | kControlNpriv)) return false;
      // Only 0 and 4 (FPCA alone) get this far.
      write_uc(UC_ARM_REG_CONTROL, word);
      return true;
    }
    case kDebugFpscr:
      write_uc(UC_ARM_REG_FPSCR, word);
      return true;
    default:
      return false;
  }
}

}  // namespace pil
