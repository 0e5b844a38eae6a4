#include "sim/chip/quadrature_encoder.h"

#include "sim/chip/bus_fault.h"

namespace sim::chip {

namespace {

constexpr uint32_t kCtl = 0x000;
constexpr uint32_t kStat = 0x004;
constexpr uint32_t kPos = 0x008;
constexpr uint32_t kMaxPos = 0x00C;
constexpr uint32_t kLoad = 0x010;
constexpr uint32_t kTime = 0x014;
constexpr uint32_t kCount = 0x018;
constexpr uint32_t kSpeed = 0x01C;
constexpr uint32_t kInten = 0x020;
constexpr uint32_t kRis = 0x024;
constexpr uint32_t kIsc = 0x028;

constexpr uint32_t kCtlWritable = 0x000F3FFF;
constexpr uint32_t kCtlEnable = 1u << 0;
constexpr uint32_t kCtlSwap = 1u << 1;
constexpr uint32_t kCtlSigMode = 1u << 2;
constexpr uint32_t kCtlCapMode = 1u << 3;
constexpr uint32_t kCtlVelEn = 1u << 5;
constexpr unsigned kCtlVelDivShift = 6;
constexpr uint32_t kCtlInvA = 1u << 9;
constexpr uint32_t kCtlInvB = 1u << 10;

constexpr uint32_t kStatDirection = 1u << 1;

constexpr uint32_t kIntTimer = 1u << 1;
constexpr uint32_t kIntDirection = 1u << 2;
constexpr uint32_t kIntWritable = 0xF;

int64_t floor_div(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

QuadratureEncoder::QuadratureEncoder(std::string name, uint32_t base)
    : name_(std::move(name)), base_(base) {}

void QuadratureEncoder::no_register(uint32_t offset, bool write) const {
  bus_fault(base_ + offset, write, name_ + " has no register at offset " + hex32(offset));
}

bool QuadratureEncoder::velocity_running() const {
  return enabled() && (ctl_ & kCtlVelEn) != 0;
}

void QuadratureEncoder::set_direction(int direction) {
  backward_ = direction < 0;
}

void QuadratureEncoder::count_edges(int64_t edges, bool clocked) {
  const int64_t before = shaft_edges_;
  shaft_edges_ += edges;
  if (!clocked || !enabled() || hold_) return;

  // Capturing phase A only (or clock/direction signalling) sees every second edge.
  const int64_t divisor = ((ctl_ & kCtlCapMode) != 0 && (ctl_ & kCtlSigMode) == 0) ? 1 : 2;
  int64_t counted = floor_div(shaft_edges_, divisor) - floor_div(before, divisor);
  // Swapping the phases, or inverting exactly one of them, reverses the counting direction.
  const bool reversed =
      ((ctl_ & kCtlSwap) != 0) != (((ctl_ & kCtlInvA) != 0) != ((ctl_ & kCtlInvB) != 0));
  if (reversed) counted = -counted;
  if (counted == 0) return;

  const int64_t modulus = int64_t{maxpos_} + 1;
  const int64_t moved = counted % modulus;
  pos_ = static_cast<uint32_t>(((int64_t{pos_} + moved) % modulus + modulus) % modulus);

  const bool backward = counted < 0;
  if (backward != backward_) ris_ |= kIntDirection;
  backward_ = backward;

  if (velocity_running()) {
    // The pre-divider thins the edges before they reach the velocity counter.
    const uint64_t per_count = 1ull << ((ctl_ >> kCtlVelDivShift) & 0x7);
    prediv_edges_ += static_cast<uint64_t>(counted < 0 ? -counted : counted);
    count_ += static_cast<uint32_t>(prediv_edges_ / per_count);
    prediv_edges_ %= per_count;
  }
}

void QuadratureEncoder::advance(uint64_t clocks, bool clocked) {
  if (!clocked || !velocity_running()) return;
  const uint64_t period = uint64_t{load_} + 1;
  period_phase_ += clocks;
  if (period_phase_ < period) return;
  // Edges arrive between advances, so all of them belong to the first period that ends here;
  // any further whole periods inside this advance saw none.
  const uint64_t periods = period_phase_ / period;
  period_phase_ %= period;
  if (!hold_ && !hold_speed_) speed_ = periods == 1 ? count_ : 0;
  count_ = 0;
  ris_ |= kIntTimer;
}

uint64_t QuadratureEncoder::clocks_to_period_end(bool clocked) const {
  if (!clocked || !velocity_running()) return UINT64_MAX;
  return uint64_t{load_} + 1 - period_phase_;
}

uint32_t QuadratureEncoder::read(uint32_t offset) const {
  switch (offset) {
    case kCtl:
      return ctl_;
    case kStat:
      return backward_ ? kStatDirection : 0;
    case kPos:
      return pos_;
    case kMaxPos:
      return maxpos_;
    case kLoad:
      return load_;
    case kTime:
      return load_ - static_cast<uint32_t>(period_phase_);
    case kCount:
      return count_;
    case kSpeed:
      return speed_;
    case kInten:
      return inten_;
    case kRis:
      return ris_;
    case kIsc:
      return ris_ & inten_;
    default:
      no_register(offset, false);
  }
}

void QuadratureEncoder::write(uint32_t offset, RegisterWrite w) {
  switch (offset) {
    case kCtl: {
      const bool was_running = velocity_running();
      // ENABLE, once set, stays set until reset: a write of 0 does not stop the module.
      ctl_ = (w.merged(ctl_) & kCtlWritable) | (ctl_ & kCtlEnable);
      if (velocity_running() && !was_running) {
        // The velocity timer starts a fresh period from LOAD.
        period_phase_ = 0;
        count_ = 0;
        prediv_edges_ = 0;
      }
      return;
    }
    case kPos:
      pos_ = w.merged(pos_);
      return;
    case kMaxPos:
      maxpos_ = w.merged(maxpos_);
      return;
    case kLoad:
      load_ = w.merged(load_);
      if (period_phase_ > load_) period_phase_ = 0;
      return;
    case kInten:
      inten_ = w.merged(inten_) & kIntWritable;
      return;
    case kIsc:
      ris_ &= ~w.ones();
      return;
    case kStat:
    case kTime:
    case kCount:
    case kSpeed:
    case kRis:
      return;  // read-only
    default:
      no_register(offset, true);
  }
}

}  // namespace sim::chip
