#include "sim/chip/general_timer.h"

#include "sim/chip/bus_fault.h"

namespace sim::chip {

namespace {

constexpr uint32_t kCfg = 0x000;
constexpr uint32_t kTamr = 0x004;
constexpr uint32_t kTbmr = 0x008;
constexpr uint32_t kCtl = 0x00C;
constexpr uint32_t kImr = 0x018;
constexpr uint32_t kRis = 0x01C;
constexpr uint32_t kMis = 0x020;
constexpr uint32_t kIcr = 0x024;
constexpr uint32_t kTailr = 0x028;
constexpr uint32_t kTbilr = 0x02C;
constexpr uint32_t kTamatchr = 0x030;
constexpr uint32_t kTbmatchr = 0x034;
constexpr uint32_t kTapr = 0x038;
constexpr uint32_t kTbpr = 0x03C;
constexpr uint32_t kTar = 0x048;
constexpr uint32_t kTbr = 0x04C;
constexpr uint32_t kTav = 0x050;
constexpr uint32_t kTbv = 0x054;

constexpr uint32_t kCtlWritable = 0x6F7F;
constexpr uint32_t kImrWritable = 0x00010F1F;
constexpr uint32_t kModeWritable = 0xFFF;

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
  // Reset values: timer A's registers are 32 bits wide, timer B's 16.
  half_[kA].load = 0xFFFFFFFF;
  half_[kA].match = 0xFFFFFFFF;
  half_[kB].load = 0x0000FFFF;
  half_[kB].match = 0x0000FFFF;
}

void GeneralTimer::no_register(uint32_t offset, bool write) const {
  bus_fault(base_ + offset, write, name_ + " has no register at offset " + hex32(offset));
}

bool GeneralTimer::interrupt_asserted(Half h) const {
  return (interrupt_status() & kHalfInterrupts[h]) != 0;
}

bool GeneralTimer::enabled(Half h) const {
  return (ctl_ & kEnable[h]) != 0;
}

bool GeneralTimer::pwm_mode(Half h) const {
  return split() && (half_[h].mode & kAltMode) != 0 && (half_[h].mode & kModeField) == kPeriodic;
}

bool GeneralTimer::pwm_inverted(Half h) const {
  return (ctl_ & kPwml[h]) != 0;
}

// In PWM mode the prescale register extends the 16-bit load to 24 bits.
uint32_t GeneralTimer::pwm_load(Half h) const {
  return ((half_[h].prescale & 0xFF) << 16) | (half_[h].load & 0xFFFF);
}

uint32_t GeneralTimer::pwm_match(Half h) const {
  return half_[h].match & 0xFFFF;
}

uint64_t GeneralTimer::period(Half h) const {
  const Counter& c = half_[h];
  if (pwm_mode(h)) return uint64_t{pwm_load(h)} + 1;
  if (split()) return (uint64_t{c.load & 0xFFFF} + 1) * ((c.prescale & 0xFF) + 1);
  return uint64_t{c.load} + 1;
}

uint32_t GeneralTimer::count(Half h) const {
  const Counter& c = half_[h];
  if (pwm_mode(h)) return pwm_load(h) - static_cast<uint32_t>(c.phase);
  if (split()) {
    return (c.load & 0xFFFF) - static_cast<uint32_t>(c.phase / ((c.prescale & 0xFF) + 1));
  }
  return c.load - static_cast<uint32_t>(c.phase);
}

void GeneralTimer::set_count(Half h, uint32_t value) {
  Counter& c = half_[h];
  const uint32_t top = pwm_mode(h) ? pwm_load(h) : (split() ? c.load & 0xFFFF : c.load);
  const uint64_t ticks = value <= top ? top - value : 0;
  const uint64_t clocks_per_tick = (split() && !pwm_mode(h)) ? (c.prescale & 0xFF) + 1 : 1;
  c.phase = ticks * clocks_per_tick;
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
  const uint32_t mode = half_[h].mode;
  const char* half_name = h == kA ? "timer A" : "timer B";
  auto unsupported = [&](const std::string& what) {
    bus_fault(base_ + kCtl, true,
              name_ + " " + half_name + ": " + what + " is not modelled by the virtual chip");
  };
  if (cfg_ != 0 && cfg_ != 4) unsupported("configuration " + hex32(cfg_));
  if (cfg_ == 0 && h == kB) unsupported("timer B in the 32-bit configuration");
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
    Counter& c = half_[h];
    const uint64_t length = period(h);
    c.phase += clocks;
    if (c.phase < length) continue;
    c.phase %= length;
    if (pwm_mode(h)) continue;
    ris_ |= kTimeout[h];
    if ((c.mode & kModeField) == kOneShot) {
      ctl_ &= ~kEnable[h];
      c.phase = 0;
    }
  }
}

uint32_t GeneralTimer::read(uint32_t offset) const {
  switch (offset) {
    case kCfg:
      return cfg_;
    case kTamr:
      return half_[kA].mode;
    case kTbmr:
      return half_[kB].mode;
    case kCtl:
      return ctl_;
    case kImr:
      return imr_;
    case kRis:
      return ris_;
    case kMis:
      return ris_ & imr_;
    case kIcr:
      return 0;  // write-only
    case kTailr:
      return half_[kA].load;
    case kTbilr:
      return half_[kB].load;
    case kTamatchr:
      return half_[kA].match;
    case kTbmatchr:
      return half_[kB].match;
    case kTapr:
      return half_[kA].prescale;
    case kTbpr:
      return half_[kB].prescale;
    case kTar:
    case kTav:
      return count(kA);
    case kTbr:
    case kTbv:
      return count(kB);
    default:
      no_register(offset, false);
  }
}

void GeneralTimer::write(uint32_t offset, RegisterWrite w) {
  switch (offset) {
    case kCfg:
      cfg_ = w.merged(cfg_) & 0x7;
      return;
    case kTamr:
      half_[kA].mode = w.merged(half_[kA].mode) & kModeWritable;
      return;
    case kTbmr:
      half_[kB].mode = w.merged(half_[kB].mode) & kModeWritable;
      return;
    case kCtl: {
      const uint32_t before = ctl_;
      ctl_ = w.merged(ctl_) & kCtlWritable;
      for (Half h : {kA, kB}) {
        const bool starting = (ctl_ & kEnable[h]) != 0 && (before & kEnable[h]) == 0;
        if (!starting) continue;
        try {
          check_mode_supported(h);
        } catch (...) {
          ctl_ = before;
          throw;
        }
        half_[h].phase = 0;  // the count starts from the load value
      }
      return;
    }
    case kImr:
      imr_ = w.merged(imr_) & kImrWritable;
      return;
    case kRis:
    case kMis:
    case kTar:
    case kTbr:
      return;  // read-only
    case kIcr:
      ris_ &= ~w.ones();
      return;
    case kTailr:
    case kTbilr: {
      const Half h = offset == kTailr ? kA : kB;
      half_[h].load = w.merged(half_[h].load);
      half_[h].phase %= period(h);
      return;
    }
    case kTamatchr:
      half_[kA].match = w.merged(half_[kA].match);
      return;
    case kTbmatchr:
      half_[kB].match = w.merged(half_[kB].match);
      return;
    case kTapr:
      half_[kA].prescale = w.merged(half_[kA].prescale) & 0xFF;
      return;
    case kTbpr:
      half_[kB].prescale = w.merged(half_[kB].prescale) & 0xFF;
      return;
    case kTav:
      set_count(kA, w.merged(count(kA)));
      return;
    case kTbv:
      set_count(kB, w.merged(count(kB)));
      return;
    default:
      no_register(offset, true);
  }
}

}  // namespace sim::chip
