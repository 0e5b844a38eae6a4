#include "sim/chip/systick_timer.h"

#include "sim/chip/register_table.h"

namespace sim::chip {

namespace {

using Access = RegisterAccess;

// The index of each register in regs_; every table row is keyed by it.
enum Reg : unsigned { kCtrl, kReload, kCurrent, kRegs };
static_assert(kRegs == SysTickTimer::kRegisterCount);

constexpr uint32_t kCounterMask = 0x00FFFFFF;  // a 24-bit counter

// CTRL resets with CLK_SRC set: the chip counts the system clock. The current value is undefined
// out of reset; the model starts it far from 0, so start-up code that does not clear it (any
// write to STCURRENT) sees a first tick late, as on the chip.
constexpr RegisterTable<kRegs, SysTickTimer::kSpan> kRegisters({{
    {kCtrl, 0x0, "STCTRL", 0x00000004, 0x00000007,
     Access::kReadWrite},  // + COUNT, cleared by a read
    {kReload, 0x4, "STRELOAD", 0x00000000, kCounterMask, Access::kReadWrite},
    {kCurrent, 0x8, "STCURRENT", 0x00C0FFEE, kCounterMask,
     Access::kReadWrite},  // + a write clears it
}});
static_assert(kRegisters.keyed_in_order(), "each row sits at its Reg index");

constexpr uint32_t kCtrlEnable = 1u << 0;
constexpr uint32_t kCtrlIntEn = 1u << 1;
constexpr uint32_t kCtrlClkSrc = 1u << 2;
constexpr uint32_t kCtrlCount = 1u << 16;
constexpr uint64_t kAlternateHz = 16000000 / 4;

}  // namespace

SysTickTimer::SysTickTimer() {
  kRegisters.reset(regs_);
}

bool SysTickTimer::enabled() const {
  return (regs_[kCtrl] & kCtrlEnable) != 0;
}

uint32_t SysTickTimer::reload() const {
  return regs_[kReload];
}

bool SysTickTimer::counts_processor_clock() const {
  return (regs_[kCtrl] & kCtrlClkSrc) != 0;
}

// The chip maps only the three words of the table here.
uint32_t SysTickTimer::read(uint32_t offset) {
  const int r = kRegisters.find(offset);
  if (r == kCtrl) {
    const uint32_t value = regs_[kCtrl] | (count_flag_ ? kCtrlCount : 0);
    count_flag_ = false;
    return value;
  }
  return kRegisters.read(regs_, r);
}

void SysTickTimer::write(uint32_t offset, RegisterWrite w) {
  const int r = kRegisters.find(offset);
  if (r == kCurrent) {  // any write clears the counter and COUNT
    regs_[kCurrent] = 0;
    count_flag_ = false;
    return;
  }
  kRegisters.write(regs_, r, w);
}

void SysTickTimer::wrap() {
  count_flag_ = true;
  if ((regs_[kCtrl] & kCtrlIntEn) != 0) pending_ = true;
  ++wraps_;
}

void SysTickTimer::count(uint64_t ticks) {
  if (ticks == 0) return;
  if (regs_[kCurrent] == 0) {
    // A counter at 0 loads the reload value on its next tick; with reload 0 it stays there.
    regs_[kCurrent] = regs_[kReload];
    --ticks;
    if (regs_[kReload] == 0) return;
  }
  if (ticks < regs_[kCurrent]) {
    regs_[kCurrent] -= static_cast<uint32_t>(ticks);
    return;
  }
  ticks -= regs_[kCurrent];
  regs_[kCurrent] = 0;
  wrap();
  if (regs_[kReload] == 0) return;
  // From 0, every reload + 1 ticks bring it back to 0 once more.
  const uint64_t period = uint64_t{regs_[kReload]} + 1;
  const uint64_t more_wraps = ticks / period;
  const uint64_t rest = ticks % period;
  wraps_ += more_wraps;
  if (rest > 0) regs_[kCurrent] = regs_[kReload] - static_cast<uint32_t>(rest - 1);
}

void SysTickTimer::advance(uint64_t clocks, uint32_t system_clock_hz) {
  if (!enabled()) return;
  if (counts_processor_clock()) {
    count(clocks);
  } else {
    oscillator_.set(kAlternateHz, system_clock_hz == 0 ? 1 : system_clock_hz);
    count(oscillator_.ticks(clocks));
  }
}

uint64_t SysTickTimer::ticks_to_next_wrap() const {
  if (regs_[kCurrent] > 0) return regs_[kCurrent];
  return regs_[kReload] == 0 ? UINT64_MAX : uint64_t{regs_[kReload]} + 1;
}

uint64_t SysTickTimer::clocks_to_next_event(uint32_t system_clock_hz) const {
  if (!enabled()) return UINT64_MAX;
  const uint64_t ticks = ticks_to_next_wrap();
  if (ticks == UINT64_MAX || counts_processor_clock()) return ticks;
  ClockRatio ratio = oscillator_;
  ratio.set(kAlternateHz, system_clock_hz == 0 ? 1 : system_clock_hz);
  return ratio.clocks_until(ticks);
}

}  // namespace sim::chip
