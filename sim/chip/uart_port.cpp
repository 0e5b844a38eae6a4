#include "sim/chip/uart_port.h"

#include <algorithm>

#include "sim/chip/bus_fault.h"
#include "sim/chip/register_table.h"

namespace sim::chip {

namespace {

using Access = RegisterAccess;

// The index of each register in regs_; every table row is keyed by it.
enum Reg : unsigned {
  kDr,
  kRsr,
  kFr,
  kIbrd,
  kFbrd,
  kLcrh,
  kCtl,
  kIfls,
  kIm,
  kRis,
  kMis,
  kIcr,
  kCc,
  kRegs
};
static_assert(kRegs == UartPort::kRegisterCount);

constexpr uint32_t kFrBusy = 1u << 3;
constexpr uint32_t kFrRxfe = 1u << 4;
constexpr uint32_t kFrTxff = 1u << 5;
constexpr uint32_t kFrRxff = 1u << 6;
constexpr uint32_t kFrTxfe = 1u << 7;

constexpr uint32_t kLcrhPen = 1u << 1;
constexpr uint32_t kLcrhStp2 = 1u << 3;
constexpr uint32_t kLcrhFen = 1u << 4;
constexpr unsigned kLcrhWlenShift = 5;

constexpr uint32_t kCtlUarten = 1u << 0;
constexpr uint32_t kCtlHse = 1u << 5;
constexpr uint32_t kCtlLbe = 1u << 7;
constexpr uint32_t kCtlTxe = 1u << 8;
constexpr uint32_t kCtlRxe = 1u << 9;

constexpr uint32_t kIntRx = 1u << 4;
constexpr uint32_t kIntTx = 1u << 5;
constexpr uint32_t kIntRt = 1u << 6;
constexpr uint32_t kIntOe = 1u << 10;
constexpr uint32_t kIntWritable = 0x7F0;  // IM/RIS/ICR: RX, TX, RT and the error bits

constexpr RegisterTable<kRegs> kRegisters({{
    {kDr, 0x000, "UARTDR", 0x00000000, 0x000000FF, Access::kReadWrite},   // the FIFOs
    {kRsr, 0x004, "UARTRSR", 0x00000000, 0x00000000, Access::kReadOnly},  // + ECR: a write clears
    {kFr, 0x018, "UARTFR", 0x00000000, 0x00000000, Access::kReadOnly},    // the FIFOs' state
    {kIbrd, 0x024, "UARTIBRD", 0x00000000, 0x0000FFFF, Access::kReadWrite},
    {kFbrd, 0x028, "UARTFBRD", 0x00000000, 0x0000003F, Access::kReadWrite},
    {kLcrh, 0x02C, "UARTLCRH", 0x00000000, 0x000000FF,
     Access::kReadWrite},                                                  // + latches the divisors
    {kCtl, 0x030, "UARTCTL", 0x00000300, 0x0000CBBF, Access::kReadWrite},  // + starts a frame
    {kIfls, 0x034, "UARTIFLS", 0x00000012, 0x0000003F, Access::kReadWrite},
    {kIm, 0x038, "UARTIM", 0x00000000, kIntWritable, Access::kReadWrite},
    {kRis, 0x03C, "UARTRIS", 0x00000000, 0x00000000, Access::kReadOnly},
    {kMis, 0x040, "UARTMIS", 0x00000000, 0x00000000, Access::kReadOnly},                 // RIS & IM
    {kIcr, 0x044, "UARTICR", 0x00000000, kIntWritable, Access::kWriteOneToClear, kRis},  // + RT
    {kCc, 0xFC8, "UARTCC", 0x00000000, 0x0000000F, Access::kReadWrite},  // + reserved sources fault
}});
static_assert(kRegisters.keyed_in_order(), "each row sits at its Reg index");

constexpr uint32_t kRsrOe = 1u << 3;
constexpr uint16_t kDrOe = 1u << 11;

constexpr unsigned kTxSelectorShift = 0;
constexpr unsigned kRxSelectorShift = 3;

constexpr uint32_t kClockSystem = 0x0;
constexpr uint32_t kClockPiosc = 0x5;
constexpr uint64_t kPioscHz = 16000000;

constexpr unsigned kTimeoutBits = 32;  // receive timeout: 32 idle bit times

}  // namespace

UartPort::UartPort(std::string name, uint32_t base) : name_(std::move(name)), base_(base) {
  kRegisters.reset(regs_);
}

uint32_t UartPort::interrupt_status() const {
  return regs_[kRis] & regs_[kIm];
}

void UartPort::no_register(uint32_t offset, bool write) const {
  bus_fault(base_ + offset, write, name_ + " has no register at offset " + hex32(offset));
}

void UartPort::power_on_reset() {
  UartPort fresh(name_, base_);
  fresh.accepted_ = std::move(accepted_);
  fresh.transmitted_ = std::move(transmitted_);
  *this = std::move(fresh);
}

void UartPort::clear_logs() {
  accepted_.clear();
  transmitted_.clear();
}

unsigned UartPort::capacity() const {
  return (regs_[kLcrh] & kLcrhFen) != 0 ? kFifoDepth : 1;
}

// FIFO level at which an interrupt condition changes: 1/8, 1/4, 1/2, 3/4 or 7/8 of 16 bytes.
// Without FIFOs the holding register itself is the trigger: full for receive, empty for transmit.
unsigned UartPort::trigger_level(unsigned selector_shift) const {
  static constexpr unsigned kLevels[] = {2, 4, 8, 12, 14};
  if ((regs_[kLcrh] & kLcrhFen) == 0) return selector_shift == kRxSelectorShift ? 1 : 0;
  const unsigned selector = (regs_[kIfls] >> selector_shift) & 0x7;
  return selector < 5 ? kLevels[selector] : kLevels[4];
}

bool UartPort::high_speed() const {
  return (regs_[kCtl] & kCtlHse) != 0;
}

unsigned UartPort::frame_bits() const {
  const unsigned data_bits = 5 + ((regs_[kLcrh] >> kLcrhWlenShift) & 0x3);
  const unsigned parity = (regs_[kLcrh] & kLcrhPen) != 0 ? 1 : 0;
  const unsigned stop = (regs_[kLcrh] & kLcrhStp2) != 0 ? 2 : 1;
  return 1 + data_bits + parity + stop;
}

// One bit lasts 16 (or 8 with HSE) baud-clock cycles times the divisor IBRD + FBRD/64; in 64ths
// of a baud-clock cycle that is the oversampling times the divisor in 64ths.
uint64_t UartPort::bit_units() const {
  return uint64_t{high_speed() ? 8u : 16u} * divisor_64ths();
}

uint64_t UartPort::frame_units() const {
  return frame_bits() * bit_units();
}

bool UartPort::transmitter_on() const {
  return (regs_[kCtl] & kCtlUarten) != 0 && (regs_[kCtl] & kCtlTxe) != 0;
}

void UartPort::pop_transmit() {
  const unsigned before = static_cast<unsigned>(tx_fifo_.size());
  shift_byte_ = tx_fifo_.front();
  tx_fifo_.pop_front();
  const unsigned trigger = trigger_level(kTxSelectorShift);
  if (before > trigger && before - 1 <= trigger) regs_[kRis] |= kIntTx;
}

// The shift register takes the next byte as soon as it is free and the transmitter is on.
void UartPort::start_next_frame() {
  if (shifting_ || tx_fifo_.empty() || !transmitter_on() || frame_units() == 0) return;
  pop_transmit();
  shifting_ = true;
  shift_left_ = frame_units();
}

// The baud clock in 64ths per processor clock, carrying the fraction left over from the last
// interval while the baud source stays the same.
ClockRatio UartPort::units_per_clock(uint32_t system_clock_hz) const {
  ClockRatio ratio = units_per_clock_;
  if (regs_[kCc] == kClockPiosc) {
    ratio.set(64 * kPioscHz, system_clock_hz);
  } else {
    ratio.set(64, 1);
  }
  return ratio;
}

uint64_t UartPort::clocks_to_next_event(uint32_t system_clock_hz, bool clocked) const {
  if (!clocked) return UINT64_MAX;
  uint64_t units = UINT64_MAX;
  if ((regs_[kIm] & kIntRt) != 0 && timeout_armed_ && !rx_fifo_.empty() && bit_units() > 0) {
    const uint64_t timeout = kTimeoutBits * bit_units();
    units = timeout > rx_idle_units_ ? timeout - rx_idle_units_ : 1;
  }
  if ((regs_[kIm] & kIntTx) != 0 && shifting_) units = std::min(units, shift_left_);
  if (units == UINT64_MAX) return UINT64_MAX;
  return units_per_clock(system_clock_hz).clocks_until(units);
}

void UartPort::advance(uint64_t clocks, uint64_t now, uint32_t system_clock_hz, bool clocked) {
  if (!clocked) return;
  // Nothing to time: no frame on the line, none waiting, no receive timeout running.
  const bool idle = !shifting_ && (tx_fifo_.empty() || !transmitter_on()) && !timeout_armed_;
  if (idle) return;
  units_per_clock_ = units_per_clock(system_clock_hz);
  uint64_t budget = units_per_clock_.ticks(clocks);
  const uint64_t total = budget;

  // Transmit: a frame started before a disable still finishes.
  start_next_frame();
  while (shifting_ && budget > 0) {
    if (budget < shift_left_) {
      shift_left_ -= budget;
      budget = 0;
      break;
    }
    budget -= shift_left_;
    shifting_ = false;
    const uint64_t done_at = now + units_per_clock_.clocks_for(total - budget);
    transmitted_.push_back({done_at, shift_byte_});
    if ((regs_[kCtl] & kCtlLbe) != 0) receive(shift_byte_, true);
    start_next_frame();
  }

  // Receive timeout: data waiting and nothing arriving for 32 bit times.
  if (timeout_armed_ && !rx_fifo_.empty() && bit_units() > 0) {
    rx_idle_units_ += total;
    if (rx_idle_units_ >= kTimeoutBits * bit_units()) {
      regs_[kRis] |= kIntRt;
      timeout_armed_ = false;
    }
  }
}

void UartPort::receive(uint8_t byte, bool clocked) {
  if (!clocked || (regs_[kCtl] & kCtlUarten) == 0 || (regs_[kCtl] & kCtlRxe) == 0) {
    ++lost_rx_;
    return;
  }
  if (rx_fifo_.size() >= capacity()) {
    // Overrun: the new frame is lost, the FIFO keeps what it has.
    regs_[kRsr] |= kRsrOe;
    regs_[kRis] |= kIntOe;
    overrun_pending_ = true;
    ++lost_rx_;
    return;
  }
  rx_fifo_.push_back(static_cast<uint16_t>(byte | (overrun_pending_ ? kDrOe : 0)));
  overrun_pending_ = false;
  rx_idle_units_ = 0;
  timeout_armed_ = true;
  if (rx_fifo_.size() >= trigger_level(kRxSelectorShift)) regs_[kRis] |= kIntRx;
}

uint32_t UartPort::read(uint32_t offset) {
  const int r = kRegisters.find(offset);
  switch (r) {
    case RegisterTable<kRegs>::kNone:
      no_register(offset, false);
    case kDr: {
      if (rx_fifo_.empty()) return 0;
      const uint32_t value = rx_fifo_.front();
      rx_fifo_.pop_front();
      if (rx_fifo_.size() < trigger_level(kRxSelectorShift)) regs_[kRis] &= ~kIntRx;
      if (rx_fifo_.empty()) {
        regs_[kRis] &= ~kIntRt;
        timeout_armed_ = false;
      }
      return value;
    }
    case kFr: {
      uint32_t fr = 0;
      if (shifting_ || !tx_fifo_.empty()) fr |= kFrBusy;
      if (rx_fifo_.empty()) fr |= kFrRxfe;
      if (tx_fifo_.size() >= capacity()) fr |= kFrTxff;
      if (rx_fifo_.size() >= capacity()) fr |= kFrRxff;
      if (tx_fifo_.empty()) fr |= kFrTxfe;
      return fr;
    }
    case kMis:
      return interrupt_status();
    default:
      return kRegisters.read(regs_, r);
  }
}

void UartPort::write(uint32_t offset, RegisterWrite w) {
  const int r = kRegisters.find(offset);
  switch (r) {
    case RegisterTable<kRegs>::kNone:
      no_register(offset, true);
    case kDr:
      if (tx_fifo_.size() >= capacity()) {
        ++lost_tx_;
        return;
      }
      tx_fifo_.push_back(static_cast<uint8_t>(w.ones() & 0xFF));
      accepted_.push_back(tx_fifo_.back());
      if (tx_fifo_.size() > trigger_level(kTxSelectorShift)) regs_[kRis] &= ~kIntTx;
      start_next_frame();
      return;
    case kRsr:
      regs_[kRsr] = 0;  // ECR: any write clears the error flags
      return;
    case kLcrh:
      // The divisors written before take effect with the line-control write.
      kRegisters.write(regs_, kLcrh, w);
      ibrd_latched_ = regs_[kIbrd];
      fbrd_latched_ = regs_[kFbrd];
      return;
    case kCtl:
      kRegisters.write(regs_, kCtl, w);
      start_next_frame();
      return;
    case kIcr: {
      const uint32_t cleared = w.ones() & kIntWritable;
      kRegisters.write(regs_, kIcr, w);
      if ((cleared & kIntRt) != 0) {
        // The timeout counts afresh while data stays in the FIFO.
        rx_idle_units_ = 0;
        timeout_armed_ = !rx_fifo_.empty();
      }
      return;
    }
    case kCc: {
      const uint32_t source = w.merged(regs_[kCc]) & 0xF;
      if (source != kClockSystem && source != kClockPiosc) {
        bus_fault(base_ + offset, true,
                  name_ + " baud clock source " + hex32(source) + " is reserved");
      }
      regs_[kCc] = source;
      return;
    }
    default:
      kRegisters.write(regs_, r, w);
      return;
  }
}

}  // namespace sim::chip
