#include "sim/chip/uart_port.h"

#include "sim/chip/bus_fault.h"

namespace sim::chip {

namespace {

constexpr uint32_t kDr = 0x000;
constexpr uint32_t kRsr = 0x004;  // RSR read, ECR write
constexpr uint32_t kFr = 0x018;
constexpr uint32_t kIbrd = 0x024;
constexpr uint32_t kFbrd = 0x028;
constexpr uint32_t kLcrh = 0x02C;
constexpr uint32_t kCtl = 0x030;
constexpr uint32_t kIfls = 0x034;
constexpr uint32_t kIm = 0x038;
constexpr uint32_t kRis = 0x03C;
constexpr uint32_t kMis = 0x040;
constexpr uint32_t kIcr = 0x044;
constexpr uint32_t kCc = 0xFC8;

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
constexpr uint32_t kCtlWritable = 0xCBBF;

constexpr uint32_t kIntRx = 1u << 4;
constexpr uint32_t kIntTx = 1u << 5;
constexpr uint32_t kIntRt = 1u << 6;
constexpr uint32_t kIntOe = 1u << 10;
constexpr uint32_t kIntWritable = 0x7F0;

constexpr uint32_t kRsrOe = 1u << 3;
constexpr uint16_t kDrOe = 1u << 11;

constexpr unsigned kTxSelectorShift = 0;
constexpr unsigned kRxSelectorShift = 3;

constexpr uint32_t kClockSystem = 0x0;
constexpr uint32_t kClockPiosc = 0x5;
constexpr uint64_t kPioscHz = 16000000;

constexpr unsigned kTimeoutBits = 32;  // receive timeout: 32 idle bit times

}  // namespace

UartPort::UartPort(std::string name, uint32_t base) : name_(std::move(name)), base_(base) {}

void UartPort::no_register(uint32_t offset, bool write) const {
  bus_fault(base_ + offset, write, name_ + " has no register at offset " + hex32(offset));
}

void UartPort::clear_logs() {
  accepted_.clear();
  transmitted_.clear();
}

unsigned UartPort::capacity() const {
  return (lcrh_ & kLcrhFen) != 0 ? kFifoDepth : 1;
}

// FIFO level at which an interrupt condition changes: 1/8, 1/4, 1/2, 3/4 or 7/8 of 16 bytes.
// Without FIFOs the holding register itself is the trigger: full for receive, empty for transmit.
unsigned UartPort::trigger_level(unsigned selector_shift) const {
  static constexpr unsigned kLevels[] = {2, 4, 8, 12, 14};
  if ((lcrh_ & kLcrhFen) == 0) return selector_shift == kRxSelectorShift ? 1 : 0;
  const unsigned selector = (ifls_ >> selector_shift) & 0x7;
  return selector < 5 ? kLevels[selector] : kLevels[4];
}

bool UartPort::high_speed() const {
  return (ctl_ & kCtlHse) != 0;
}

unsigned UartPort::frame_bits() const {
  const unsigned data_bits = 5 + ((lcrh_ >> kLcrhWlenShift) & 0x3);
  const unsigned parity = (lcrh_ & kLcrhPen) != 0 ? 1 : 0;
  const unsigned stop = (lcrh_ & kLcrhStp2) != 0 ? 2 : 1;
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
  return (ctl_ & kCtlUarten) != 0 && (ctl_ & kCtlTxe) != 0;
}

void UartPort::pop_transmit() {
  const unsigned before = static_cast<unsigned>(tx_fifo_.size());
  shift_byte_ = tx_fifo_.front();
  tx_fifo_.pop_front();
  const unsigned trigger = trigger_level(kTxSelectorShift);
  if (before > trigger && before - 1 <= trigger) ris_ |= kIntTx;
}

// The shift register takes the next byte as soon as it is free and the transmitter is on.
void UartPort::start_next_frame() {
  if (shifting_ || tx_fifo_.empty() || !transmitter_on() || frame_units() == 0) return;
  pop_transmit();
  shifting_ = true;
  shift_left_ = frame_units();
}

void UartPort::advance(uint64_t clocks, uint64_t now, uint32_t system_clock_hz, bool clocked) {
  if (!clocked) return;
  // Nothing to time: no frame on the line, none waiting, no receive timeout running.
  const bool idle = !shifting_ && (tx_fifo_.empty() || !transmitter_on()) && !timeout_armed_;
  if (idle) return;
  if (cc_ == kClockPiosc) {
    units_per_clock_.set(64 * kPioscHz, system_clock_hz);
  } else {
    units_per_clock_.set(64, 1);
  }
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
    if ((ctl_ & kCtlLbe) != 0) receive(shift_byte_, true);
    start_next_frame();
  }

  // Receive timeout: data waiting and nothing arriving for 32 bit times.
  if (timeout_armed_ && !rx_fifo_.empty() && bit_units() > 0) {
    rx_idle_units_ += total;
    if (rx_idle_units_ >= kTimeoutBits * bit_units()) {
      ris_ |= kIntRt;
      timeout_armed_ = false;
    }
  }
}

void UartPort::receive(uint8_t byte, bool clocked) {
  if (!clocked || (ctl_ & kCtlUarten) == 0 || (ctl_ & kCtlRxe) == 0) {
    ++lost_rx_;
    return;
  }
  if (rx_fifo_.size() >= capacity()) {
    // Overrun: the new frame is lost, the FIFO keeps what it has.
    rsr_ |= kRsrOe;
    ris_ |= kIntOe;
    overrun_pending_ = true;
    ++lost_rx_;
    return;
  }
  rx_fifo_.push_back(static_cast<uint16_t>(byte | (overrun_pending_ ? kDrOe : 0)));
  overrun_pending_ = false;
  rx_idle_units_ = 0;
  timeout_armed_ = true;
  if (rx_fifo_.size() >= trigger_level(kRxSelectorShift)) ris_ |= kIntRx;
}

uint32_t UartPort::read(uint32_t offset) {
  switch (offset) {
    case kDr: {
      if (rx_fifo_.empty()) return 0;
      const uint32_t value = rx_fifo_.front();
      rx_fifo_.pop_front();
      if (rx_fifo_.size() < trigger_level(kRxSelectorShift)) ris_ &= ~kIntRx;
      if (rx_fifo_.empty()) {
        ris_ &= ~kIntRt;
        timeout_armed_ = false;
      }
      return value;
    }
    case kRsr:
      return rsr_;
    case kFr: {
      uint32_t fr = 0;
      if (shifting_ || !tx_fifo_.empty()) fr |= kFrBusy;
      if (rx_fifo_.empty()) fr |= kFrRxfe;
      if (tx_fifo_.size() >= capacity()) fr |= kFrTxff;
      if (rx_fifo_.size() >= capacity()) fr |= kFrRxff;
      if (tx_fifo_.empty()) fr |= kFrTxfe;
      return fr;
    }
    case kIbrd:
      return ibrd_;
    case kFbrd:
      return fbrd_;
    case kLcrh:
      return lcrh_;
    case kCtl:
      return ctl_;
    case kIfls:
      return ifls_;
    case kIm:
      return im_;
    case kRis:
      return ris_;
    case kMis:
      return ris_ & im_;
    case kIcr:
      return 0;  // write-only
    case kCc:
      return cc_;
    default:
      no_register(offset, false);
  }
}

void UartPort::write(uint32_t offset, RegisterWrite w) {
  switch (offset) {
    case kDr:
      if (tx_fifo_.size() >= capacity()) {
        ++lost_tx_;
        return;
      }
      tx_fifo_.push_back(static_cast<uint8_t>(w.ones() & 0xFF));
      accepted_.push_back(tx_fifo_.back());
      if (tx_fifo_.size() > trigger_level(kTxSelectorShift)) ris_ &= ~kIntTx;
      start_next_frame();
      return;
    case kRsr:
      rsr_ = 0;  // ECR: any write clears the error flags
      return;
    case kIbrd:
      ibrd_ = w.merged(ibrd_) & 0xFFFF;
      return;
    case kFbrd:
      fbrd_ = w.merged(fbrd_) & 0x3F;
      return;
    case kLcrh:
      // The divisors written before take effect with the line-control write.
      lcrh_ = w.merged(lcrh_) & 0xFF;
      ibrd_latched_ = ibrd_;
      fbrd_latched_ = fbrd_;
      return;
    case kCtl:
      ctl_ = w.merged(ctl_) & kCtlWritable;
      start_next_frame();
      return;
    case kIfls:
      ifls_ = w.merged(ifls_) & 0x3F;
      return;
    case kIm:
      im_ = w.merged(im_) & kIntWritable;
      return;
    case kIcr: {
      const uint32_t cleared = w.ones() & kIntWritable;
      ris_ &= ~cleared;
      if ((cleared & kIntRt) != 0) {
        // The timeout counts afresh while data stays in the FIFO.
        rx_idle_units_ = 0;
        timeout_armed_ = !rx_fifo_.empty();
      }
      return;
    }
    case kFr:
    case kRis:
    case kMis:
      return;  // read-only
    case kCc: {
      const uint32_t source = w.merged(cc_) & 0xF;
      if (source != kClockSystem && source != kClockPiosc) {
        bus_fault(base_ + offset, true,
                  name_ + " baud clock source " + hex32(source) + " is reserved");
      }
      cc_ = source;
      return;
    }
    default:
      no_register(offset, true);
  }
}

}  // namespace sim::chip
