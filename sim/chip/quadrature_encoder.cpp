#include "sim/chip/quadrature_encoder.h"

#include "sim/chip/bus_fault.h"
#include "sim/chip/register_table.h"

namespace sim::chip {

namespace {

using Access = RegisterAccess;

// The index of each register in regs_; every table row is keyed by it.
enum Reg : unsigned {
  kCtl,
  kStat,
  kPos,
  kMaxPos,
  kLoad,
  kTime,
  kCount,
  kSpeed,
  kInten,
  kRis,
  kIsc,
  kRegs
};
static_assert(kRegs == QuadratureEncoder::kRegisterCount);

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
// INTEN/RIS/ISC: index, timer, direction change, phase error.
constexpr uint32_t kIntBits = 0xF;

constexpr RegisterTable<kRegs> kRegisters({{
    {kCtl, 0x000, "QEICTL", 0x00000000, 0x000F3FFF, Access::kReadWrite},   // + ENABLE sticks, VELEN
    {kStat, 0x004, "QEISTAT", 0x00000000, 0x00000000, Access::kReadOnly},  // the direction
    {kPos, 0x008, "QEIPOS", 0x00000000, 0xFFFFFFFF, Access::kReadWrite},
    {kMaxPos, 0x00C, "QEIMAXPOS", 0x00000000, 0xFFFFFFFF, Access::kReadWrite},
    {kLoad, 0x010, "QEILOAD", 0x00000000, 0xFFFFFFFF, Access::kReadWrite},  // + the running period
    {kTime, 0x014, "QEITIME", 0x00000000, 0x00000000, Access::kReadOnly},   // the velocity timer
    {kCount, 0x018, "QEICOUNT", 0x00000000, 0x00000000, Access::kReadOnly},
    {kSpeed, 0x01C, "QEISPEED", 0x00000000, 0x00000000, Access::kReadOnly},
    {kInten, 0x020, "QEIINTEN", 0x00000000, kIntBits, Access::kReadWrite},
    {kRis, 0x024, "QEIRIS", 0x00000000, 0x00000000, Access::kReadOnly},
    {kIsc, 0x028, "QEIISC", 0x00000000, kIntBits, Access::kWriteOneToClear, kRis},  // reads MIS
}});
static_assert(kRegisters.keyed_in_order(), "each row sits at its Reg index");

int64_t floor_div(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

QuadratureEncoder::QuadratureEncoder(std::string name, uint32_t base)
    : name_(std::move(name)), base_(base) {
  kRegisters.reset(regs_);
}

bool QuadratureEncoder::enabled() const {
  return (regs_[kCtl] & kCtlEnable) != 0;
}

uint32_t QuadratureEncoder::interrupt_status() const {
  return regs_[kRis] & regs_[kInten];
}

uint32_t QuadratureEncoder::position() const {
  return regs_[kPos];
}

uint32_t QuadratureEncoder::speed() const {
  return regs_[kSpeed];
}

void QuadratureEncoder::set_position(uint32_t position) {
  regs_[kPos] = position;
}

void QuadratureEncoder::set_velocity_count(uint32_t count) {
  regs_[kSpeed] = count;
}

void QuadratureEncoder::no_register(uint32_t offset, bool write) const {
  bus_fault(base_ + offset, write, name_ + " has no register at offset " + hex32(offset));
}

bool QuadratureEncoder::velocity_running() const {
  return enabled() && (regs_[kCtl] & kCtlVelEn) != 0;
}

void QuadratureEncoder::set_direction(int direction) {
  backward_ = direction < 0;
}

void QuadratureEncoder::count_edges(int64_t edges, bool clocked) {
  const int64_t before = shaft_edges_;
  shaft_edges_ += edges;
  if (!clocked || !enabled() || hold_) return;

  // Capturing phase A only (or clock/direction signalling) sees every second edge.
  const int64_t divisor =
      ((regs_[kCtl] & kCtlCapMode) != 0 && (regs_[kCtl] & kCtlSigMode) == 0) ? 1 : 2;
  int64_t counted = floor_div(shaft_edges_, divisor) - floor_div(before, divisor);
  // Swapping the phases, or inverting exactly one of them, reverses the counting direction.
  const bool reversed = ((regs_[kCtl] & kCtlSwap) != 0) !=
                        (((regs_[kCtl] & kCtlInvA) != 0) != ((regs_[kCtl] & kCtlInvB) != 0));
  if (reversed) counted = -counted;
  if (counted == 0) return;

  const int64_t modulus = int64_t{regs_[kMaxPos]} + 1;
  const int64_t moved = counted % modulus;
  regs_[kPos] =
      static_cast<uint32_t>(((int64_t{regs_[kPos]} + moved) % modulus + modulus) % modulus);

  const bool backward = counted < 0;
  if (backward != backward_) regs_[kRis] |= kIntDirection;
  backward_ = backward;

  if (velocity_running()) {
    // The pre-divider thins the edges before they reach the velocity counter.
    const uint64_t per_count = 1ull << ((regs_[kCtl] >> kCtlVelDivShift) & 0x7);
    prediv_edges_ += static_cast<uint64_t>(counted < 0 ? -counted : counted);
    regs_[kCount] += static_cast<uint32_t>(prediv_edges_ / per_count);
    prediv_edges_ %= per_count;
  }
}

void QuadratureEncoder::advance(uint64_t clocks, bool clocked) {
  if (!clocked || !velocity_running()) return;
  const uint64_t period = uint64_t{regs_[kLoad]} + 1;
  period_phase_ += clocks;
  if (period_phase_ < period) return;
  // Edges arrive between advances, so all of them belong to the first period that ends here;
  // any further whole periods inside this advance saw none.
  const uint64_t periods = period_phase_ / period;
  period_phase_ %= period;
  if (!hold_ && !hold_speed_) regs_[kSpeed] = periods == 1 ? regs_[kCount] : 0;
  regs_[kCount] = 0;
  regs_[kRis] |= kIntTimer;
}

void QuadratureEncoder::power_on_reset() {
  QuadratureEncoder fresh(name_, base_);
  fresh.hold_ = hold_;
  fresh.hold_speed_ = hold_speed_;
  *this = std::move(fresh);
}

uint64_t QuadratureEncoder::clocks_to_next_event(bool clocked) const {
  if (!clocked || !velocity_running()) return UINT64_MAX;
  if (hold_ && (regs_[kInten] & kIntTimer) == 0) return UINT64_MAX;
  return uint64_t{regs_[kLoad]} + 1 - period_phase_;
}

uint32_t QuadratureEncoder::read(uint32_t offset) const {
  const int r = kRegisters.find(offset);
  switch (r) {
    case RegisterTable<kRegs>::kNone:
      no_register(offset, false);
    case kStat:
      return backward_ ? kStatDirection : 0;
    case kTime:
      return regs_[kLoad] - static_cast<uint32_t>(period_phase_);
    case kIsc:
      return interrupt_status();
    default:
      return kRegisters.read(regs_, r);
  }
}

void QuadratureEncoder::write(uint32_t offset, RegisterWrite w) {
  const int r = kRegisters.find(offset);
  switch (r) {
    case RegisterTable<kRegs>::kNone:
      no_register(offset, true);
    case kCtl: {
      const bool was_running = velocity_running();
      const uint32_t before = regs_[kCtl];
      kRegisters.write(regs_, kCtl, w);
      // ENABLE, once set, stays set until reset: a write of 0 does not stop the module.
      regs_[kCtl] |= before & kCtlEnable;
      if (velocity_running() && !was_running) {
        // The velocity timer starts a fresh period from LOAD.
        period_phase_ = 0;
        regs_[kCount] = 0;
        prediv_edges_ = 0;
      }
      return;
    }
    case kLoad:
      kRegisters.write(regs_, kLoad, w);
      if (period_phase_ > regs_[kLoad]) period_phase_ = 0;
      return;
    default:
      kRegisters.write(regs_, r, w);
      return;
  }
}

}  // namespace sim::chip
