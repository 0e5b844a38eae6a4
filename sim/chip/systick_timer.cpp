#include "sim/chip/systick_timer.h"

namespace sim::chip {

namespace {

constexpr uint32_t kCtrlEnable = 1u << 0;
constexpr uint32_t kCtrlIntEn = 1u << 1;
constexpr uint32_t kCtrlWritable = 0x7;
constexpr uint32_t kCtrlCount = 1u << 16;
constexpr uint32_t kCounterMask = 0x00FFFFFF;
constexpr uint64_t kAlternateHz = 16000000 / 4;

}  // namespace

uint32_t SysTickTimer::read(uint32_t offset) {
  switch (offset) {
    case kCtrl: {
      const uint32_t value = ctrl_ | (count_flag_ ? kCtrlCount : 0);
      count_flag_ = false;
      return value;
    }
    case kReload:
      return reload_;
    default:  // kCurrent
      return current_;
  }
}

void SysTickTimer::write(uint32_t offset, RegisterWrite w) {
  switch (offset) {
    case kCtrl:
      ctrl_ = w.merged(ctrl_) & kCtrlWritable;
      break;
    case kReload:
      reload_ = w.merged(reload_) & kCounterMask;
      break;
    default:  // kCurrent: any write clears the counter and COUNT
      current_ = 0;
      count_flag_ = false;
      break;
  }
}

void SysTickTimer::wrap() {
  count_flag_ = true;
  if ((ctrl_ & kCtrlIntEn) != 0) pending_ = true;
  ++wraps_;
}

void SysTickTimer::count(uint64_t ticks) {
  if (ticks == 0) return;
  if (current_ == 0) {
    // A counter at 0 loads the reload value on its next tick; with reload 0 it stays there.
    current_ = reload_;
    --ticks;
    if (reload_ == 0) return;
  }
  if (ticks < current_) {
    current_ -= static_cast<uint32_t>(ticks);
    return;
  }
  ticks -= current_;
  current_ = 0;
  wrap();
  if (reload_ == 0) return;
  // From 0, every reload + 1 ticks bring it back to 0 once more.
  const uint64_t period = uint64_t{reload_} + 1;
  const uint64_t more_wraps = ticks / period;
  const uint64_t rest = ticks % period;
  wraps_ += more_wraps;
  if (rest > 0) current_ = reload_ - static_cast<uint32_t>(rest - 1);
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
  if (current_ > 0) return current_;
  return reload_ == 0 ? UINT64_MAX : uint64_t{reload_} + 1;
}

uint64_t SysTickTimer::clocks_to_next_wrap(uint32_t system_clock_hz) const {
  if (!enabled()) return UINT64_MAX;
  const uint64_t ticks = ticks_to_next_wrap();
  if (ticks == UINT64_MAX || counts_processor_clock()) return ticks;
  ClockRatio ratio = oscillator_;
  ratio.set(kAlternateHz, system_clock_hz == 0 ? 1 : system_clock_hz);
  return ratio.clocks_until(ticks);
}

}  // namespace sim::chip
