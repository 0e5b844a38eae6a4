#include "sim/chip/general_timer.h"

#include <algorithm>

#include "sim/chip/bus_fault.h"
#include "sim/chip/register_table.h"

namespace sim::chip {

namespace {

using Access = RegisterAccess;

// The index of each register in regs_; every table row is keyed by it.
enum Reg : unsigned {
  kCfg,
  kTamr,
  kTbmr,
  kCtl,
  kImr,
  kRis,
  kMis,
  kIcr,
  kTailr,
  kTbilr,
  kTamatchr,
  kTbmatchr,
  kTapr,
  kTbpr,
  kTar,
  kTbr,
  kTav,
  kTbv,
  kRegs
};
static_assert(kRegs == GeneralTimer::kRegisterCount);

// The interrupt bits a half can raise: A's time-out, capture match, capture event, RTC and
// match (4:0), B's time-out, capture match, capture event and match (11:8), write update (16).
constexpr uint32_t kInterruptBits = 0x00010F1F;

// Timer A's registers are 32 bits wide, timer B's 16. The prescalers are 8 bits.
constexpr RegisterTable<kRegs> kRegisters({{
    {kCfg, 0x000, "GPTMCFG", 0x00000000, 0x00000007, Access::kReadWrite},
    {kTamr, 0x004, "GPTMTAMR", 0x00000000, 0x00000FFF, Access::kReadWrite},
    {kTbmr, 0x008, "GPTMTBMR", 0x00000000, 0x00000FFF, Access::kReadWrite},
    {kCtl, 0x00C, "GPTMCTL", 0x00000000, 0x00006F7F, Access::kReadWrite},  // + starting a half
    {kImr, 0x018, "GPTMIMR", 0x00000000, kInterruptBits, Access::kReadWrite},
    {kRis, 0x01C, "GPTMRIS", 0x00000000, 0x00000000, Access::kReadOnly},
    {kMis, 0x020, "GPTMMIS", 0x00000000, 0x00000000, Access::kReadOnly},  // RIS & IMR
    {kIcr, 0x024, "GPTMICR", 0x00000000, kInterruptBits, Access::kWriteOneToClear, kRis},
    {kTailr, 0x028, "GPTMTAILR", 0xFFFFFFFF, 0xFFFFFFFF, Access::kReadWrite},  // + the period
    {kTbilr, 0x02C, "GPTMTBILR", 0x0000FFFF, 0xFFFFFFFF, Access::kReadWrite},  // + the period
    {kTamatchr, 0x030, "GPTMTAMATCHR", 0xFFFFFFFF, 0xFFFFFFFF, Access::kReadWrite},
    {kTbmatchr, 0x034, "GPTMTBMATCHR", 0x0000FFFF, 0xFFFFFFFF, Access::kReadWrite},
    {kTapr, 0x038, "GPTMTAPR", 0x00000000, 0x000000FF, Access::kReadWrite},
    {kTbpr, 0x03C, "GPTMTBPR", 0x00000000, 0x000000FF, Access::kReadWrite},
    {kTar, 0x048, "GPTMTAR", 0x00000000, 0x00000000, Access::kReadOnly},   // the count
    {kTbr, 0x04C, "GPTMTBR", 0x00000000, 0x00000000, Access::kReadOnly},   // the count
    {kTav, 0x050, "GPTMTAV", 0x00000000, 0xFFFFFFFF, Access::kReadWrite},  // the count, settable
    {kTbv, 0x054, "GPTMTBV", 0x00000000, 0xFFFFFFFF, Access::kReadWrite},  // the count, settable
}});
static_assert(kRegisters.keyed_in_order(), "each row sits at its Reg index");

// Each half's registers.
constexpr Reg kModeReg[2] = {kTamr, kTbmr};
constexpr Reg kLoadReg[2] = {kTailr, kTbilr};
constexpr Reg kMatchReg[2] = {kTamatchr, kTbmatchr};
constexpr Reg kPrescaleReg[2] = {kTapr, kTbpr};

// CTL bits of each half: enable and PWM output inversion.
constexpr uint32_t kEnable[2] = {1u << 0, 1u << 8};
constexpr uint32_t kPwml[2] = {1u << 6, 1u << 14};
// RIS time-out bit of each half.
constexpr uint32_t kTimeout[2] = {1u << 0, 1u << 8};
// The interrupt bits of each half, on its own line: A's time-out, capture match, capture event,
// RTC and match (bits 4:0); B's time-out, capture match, capture event and match (bits 11:8).
constexpr uint32_t kHalfInterrupts[2] = {0x0000001F, 0x00000F00};

// TnMR fields.
constexpr uint32_t kModeField = 0x3;  // 1 one-shot, 2 periodic, 3 capture
constexpr uint32_t kOneShot = 1;
constexpr uint32_t kPeriodic = 2;
constexpr uint32_t kAltMode = 1u << 3;  // TnAMS: PWM
constexpr uint32_t kCountUp = 1u << 4;  // TnCDIR

}  // namespace

GeneralTimer::GeneralTimer(std::string name, uint32_t base) : name_(std::move(name)), base_(base) {
  kRegisters.reset(regs_);
}

void GeneralTimer::no_register(uint32_t offset, bool write) const {
  bus_fault(base_ + offset, write, name_ + " has no register at offset " + hex32(offset));
}

bool GeneralTimer::enabled(Half h) const {
  return (regs_[kCtl] & kEnable[h]) != 0;
}

bool GeneralTimer::split() const {
  return regs_[kCfg] == 4;
}

uint32_t GeneralTimer::interrupt_status() const {
  return regs_[kRis] & regs_[kImr];
}

bool GeneralTimer::interrupt_asserted(Half h) const {
  return (interrupt_status() & kHalfInterrupts[h]) != 0;
}

bool GeneralTimer::pwm_mode(Half h) const {
  const uint32_t mode = regs_[kModeReg[h]];
  return split() && (mode & kAltMode) != 0 && (mode & kModeField) == kPeriodic;
}

bool GeneralTimer::pwm_inverted(Half h) const {
  return (regs_[kCtl] & kPwml[h]) != 0;
}

// In PWM mode the prescale register extends the 16-bit load to 24 bits.
uint32_t GeneralTimer::pwm_load(Half h) const {
  return ((regs_[kPrescaleReg[h]] & 0xFF) << 16) | (regs_[kLoadReg[h]] & 0xFFFF);
}

uint32_t GeneralTimer::pwm_match(Half h) const {
  return regs_[kMatchReg[h]] & 0xFFFF;
}

uint64_t GeneralTimer::period(Half h) const {
  const uint32_t load = regs_[kLoadReg[h]];
  if (pwm_mode(h)) return uint64_t{pwm_load(h)} + 1;
  if (split()) return (uint64_t{load & 0xFFFF} + 1) * ((regs_[kPrescaleReg[h]] & 0xFF) + 1);
  return uint64_t{load} + 1;
}

uint32_t GeneralTimer::count(Half h) const {
  const uint32_t load = regs_[kLoadReg[h]];
  if (pwm_mode(h)) return pwm_load(h) - static_cast<uint32_t>(phase_[h]);
  if (split()) {
    return (load & 0xFFFF) -
           static_cast<uint32_t>(phase_[h] / ((regs_[kPrescaleReg[h]] & 0xFF) + 1));
  }
  return load - static_cast<uint32_t>(phase_[h]);
}

void GeneralTimer::set_count(Half h, uint32_t value) {
  const uint32_t load = regs_[kLoadReg[h]];
  const uint32_t top = pwm_mode(h) ? pwm_load(h) : (split() ? load & 0xFFFF : load);
  const uint64_t ticks = value <= top ? top - value : 0;
  const uint64_t clocks_per_tick =
      (split() && !pwm_mode(h)) ? (regs_[kPrescaleReg[h]] & 0xFF) + 1 : 1;
  phase_[h] = ticks * clocks_per_tick;
}

// PWM: the output is asserted at the start of the period (the count at ILR) and deasserted when
// the count equals MATCHR, so it is high for ILR - MATCHR of the ILR + 1 clocks and low from
// MATCHR down to 0. A MATCHR above ILR is never met: the output stays asserted (MATCHR = ILR
// deasserts it at once, so it stays low). Inverted (TnPWML) it is the opposite: high for
// MATCHR + 1 clocks, from MATCHR down to 0.
bool GeneralTimer::ccp_level(Half h) const {
  if (!enabled(h) || !pwm_mode(h)) return false;
  const bool asserted = pwm_match(h) > pwm_load(h) || count(h) > pwm_match(h);
  return pwm_inverted(h) ? !asserted : asserted;
}

double GeneralTimer::pwm_duty(Half h) const {
  if (!enabled(h) || !pwm_mode(h)) return 0.0;
  const uint64_t length = uint64_t{pwm_load(h)} + 1;
  const uint64_t asserted =
      pwm_match(h) > pwm_load(h) ? length : uint64_t{pwm_load(h)} - pwm_match(h);
  const uint64_t high = pwm_inverted(h) ? length - asserted : asserted;
  return static_cast<double>(high) / static_cast<double>(length);
}

void GeneralTimer::check_mode_supported(Half h) const {
  const uint32_t mode = regs_[kModeReg[h]];
  const uint32_t cfg = regs_[kCfg];
  const char* half_name = h == kA ? "timer A" : "timer B";
  auto unsupported = [&](const std::string& what) {
    bus_fault(base_ + kRegisters[kCtl].offset, true,
              name_ + " " + half_name + ": " + what + " is not modelled by the virtual chip");
  };
  if (cfg != 0 && cfg != 4) unsupported("configuration " + hex32(cfg));
  if (cfg == 0 && h == kB) unsupported("timer B in the 32-bit configuration");
  const uint32_t kind = mode & kModeField;
  if (kind != kOneShot && kind != kPeriodic) unsupported("mode " + hex32(mode));
  if ((mode & kCountUp) != 0) unsupported("counting up");
  if ((mode & kAltMode) != 0 && (kind != kPeriodic || !split())) {
    unsupported("PWM outside the split periodic configuration");
  }
}

void GeneralTimer::advance(uint64_t clocks) {
  for (Half h : {kA, kB}) {
    if (!enabled(h)) continue;
    uint64_t& phase = phase_[h];
    const uint64_t length = period(h);
    phase += clocks;
    if (phase < length) continue;
    phase %= length;
    if (pwm_mode(h)) continue;
    regs_[kRis] |= kTimeout[h];
    if ((regs_[kModeReg[h]] & kModeField) == kOneShot) {
      regs_[kCtl] &= ~kEnable[h];
      phase = 0;
    }
  }
}

uint64_t GeneralTimer::clocks_to_next_event(bool clocked) const {
  uint64_t next = UINT64_MAX;
  if (!clocked) return next;
  for (Half h : {kA, kB}) {
    if (!enabled(h) || pwm_mode(h) || (regs_[kImr] & kTimeout[h]) == 0) continue;
    next = std::min(next, period(h) - phase_[h]);
  }
  return next;
}

uint32_t GeneralTimer::read(uint32_t offset) const {
  const int r = kRegisters.find(offset);
  switch (r) {
    case RegisterTable<kRegs>::kNone:
      no_register(offset, false);
    case kMis:
      return interrupt_status();
    case kTar:
    case kTav:
      return count(kA);
    case kTbr:
    case kTbv:
      return count(kB);
    default:
      return kRegisters.read(regs_, r);
  }
}

void GeneralTimer::write(uint32_t offset, RegisterWrite w) {
  const int r = kRegisters.find(offset);
  switch (r) {
    case RegisterTable<kRegs>::kNone:
      no_register(offset, true);
    case kCtl: {
      const uint32_t before = regs_[kCtl];
      kRegisters.write(regs_, kCtl, w);
      for (Half h : {kA, kB}) {
        const bool starting = (regs_[kCtl] & kEnable[h]) != 0 && (before & kEnable[h]) == 0;
        if (!starting) continue;
        try {
          check_mode_supported(h);
        } catch (...) {
          regs_[kCtl] = before;
          throw;
        }
        phase_[h] = 0;  // the count starts from the load value
      }
      return;
    }
    case kTailr:
    case kTbilr: {
      const Half h = r == kTailr ? kA : kB;
      kRegisters.write(regs_, r, w);
      phase_[h] %= period(h);
      return;
    }
    case kTav:
    case kTbv: {
      const Half h = r == kTav ? kA : kB;
      set_count(h, w.merged(count(h)));
      return;
    }
    default:
      kRegisters.write(regs_, r, w);
      return;
  }
}

}  // namespace sim::chip
