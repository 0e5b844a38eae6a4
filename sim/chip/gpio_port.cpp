#include "sim/chip/gpio_port.h"

#include "sim/chip/bus_fault.h"

namespace sim::chip {

namespace {

constexpr uint32_t kDataEnd = 0x3FC;  // data register window 0x000..0x3FC
constexpr uint32_t kDir = 0x400;
constexpr uint32_t kIs = 0x404;
constexpr uint32_t kIbe = 0x408;
constexpr uint32_t kIev = 0x40C;
constexpr uint32_t kIm = 0x410;
constexpr uint32_t kRis = 0x414;
constexpr uint32_t kMis = 0x418;
constexpr uint32_t kIcr = 0x41C;
constexpr uint32_t kAfsel = 0x420;
constexpr uint32_t kDr2r = 0x500;
constexpr uint32_t kDr4r = 0x504;
constexpr uint32_t kDr8r = 0x508;
constexpr uint32_t kOdr = 0x50C;
constexpr uint32_t kPur = 0x510;
constexpr uint32_t kPdr = 0x514;
constexpr uint32_t kSlr = 0x518;
constexpr uint32_t kDen = 0x51C;
constexpr uint32_t kLock = 0x520;
constexpr uint32_t kCr = 0x524;
constexpr uint32_t kAmsel = 0x528;
constexpr uint32_t kPctl = 0x52C;

constexpr uint32_t kUnlockKey = 0x4C4F434B;

uint8_t byte_of(uint32_t v) {
  return static_cast<uint8_t>(v & 0xFF);
}

}  // namespace

GpioPort::GpioPort(char name, uint32_t base, uint8_t protected_pins)
    : name_(name), base_(base), protected_(protected_pins), cr_(byte_of(~protected_pins)) {
  if (name == 'C') {
    // PC0..PC3 come out of reset as the JTAG/SWD port: handed to the debug function, digital,
    // with pull-ups.
    afsel_ = 0x0F;
    den_ = 0x0F;
    pur_ = 0x0F;
    pctl_ = 0x00001111;
  }
  last_levels_ = levels(PeripheralDrive{});
}

void GpioPort::no_register(uint32_t offset, bool write) const {
  bus_fault(base_ + offset, write,
            std::string("GPIO port ") + name_ + " has no register at offset " + hex32(offset));
}

bool GpioPort::outside_level(unsigned pin) const {
  if (outside_[pin].has_value()) return *outside_[pin];
  return ((pur_ >> pin) & 1u) != 0;
}

bool GpioPort::software_output(unsigned pin) const {
  const uint8_t bit = static_cast<uint8_t>(1u << pin);
  return (den_ & bit) != 0 && (dir_ & bit) != 0 && (afsel_ & bit) == 0;
}

bool GpioPort::alternate_function(unsigned pin) const {
  const uint8_t bit = static_cast<uint8_t>(1u << pin);
  return (den_ & bit) != 0 && (afsel_ & bit) != 0;
}

bool GpioPort::level(unsigned pin, const PeripheralDrive& drive) const {
  const uint8_t bit = static_cast<uint8_t>(1u << pin);
  if (alternate_function(pin)) {
    return (drive.driven & bit) != 0 ? (drive.levels & bit) != 0 : outside_level(pin);
  }
  if (software_output(pin)) return (data_ & bit) != 0;
  return outside_level(pin);
}

uint8_t GpioPort::levels(const PeripheralDrive& drive) const {
  uint8_t v = 0;
  for (unsigned pin = 0; pin < 8; ++pin) {
    if (level(pin, drive)) v = static_cast<uint8_t>(v | (1u << pin));
  }
  return v;
}

// Level-sensitive pins report their current level; edge-sensitive pins latch until cleared.
uint8_t GpioPort::raw_interrupt_status() const {
  const uint8_t level_active = static_cast<uint8_t>(~(iev_ ^ last_levels_));
  return static_cast<uint8_t>(edge_ris_ | (is_ & den_ & level_active));
}

uint32_t GpioPort::interrupt_status() const {
  return raw_interrupt_status() & im_;
}

void GpioPort::detect_input_edges(uint8_t before, uint8_t after) {
  const uint8_t changed = before ^ after;
  const uint8_t rising = changed & after;
  const uint8_t falling = changed & before;
  const uint8_t edge_pins = static_cast<uint8_t>(~is_ & den_);
  const uint8_t single = static_cast<uint8_t>((iev_ & rising) | (~iev_ & falling));
  edge_ris_ |= static_cast<uint8_t>(edge_pins & ((ibe_ & changed) | (~ibe_ & single)));
}

void GpioPort::record_output_changes(uint64_t now, std::vector<PinEvent>& events,
                                     const PeripheralDrive& drive) {
  const uint8_t after = levels(drive);
  const uint8_t changed = last_levels_ ^ after;
  for (unsigned pin = 0; pin < 8; ++pin) {
    if (((changed >> pin) & 1u) != 0 && software_output(pin)) {
      events.push_back({now, name_, static_cast<uint8_t>(pin), ((after >> pin) & 1u) != 0});
    }
  }
  detect_input_edges(last_levels_, after);
  last_levels_ = after;
}

void GpioPort::connect_input(unsigned pin, bool level, const PeripheralDrive& drive) {
  outside_[pin] = level;
  const uint8_t after = levels(drive);
  detect_input_edges(last_levels_, after);
  last_levels_ = after;
}

void GpioPort::disconnect_input(unsigned pin, const PeripheralDrive& drive) {
  outside_[pin].reset();
  const uint8_t after = levels(drive);
  detect_input_edges(last_levels_, after);
  last_levels_ = after;
}

uint32_t GpioPort::read(uint32_t offset, const PeripheralDrive& drive) {
  if (offset <= kDataEnd) {
    // Address bits 9:2 select the pins the read sees; pins without digital function read 0.
    const uint8_t mask = byte_of(offset >> 2);
    return levels(drive) & den_ & mask;
  }
  switch (offset) {
    case kDir:
      return dir_;
    case kIs:
      return is_;
    case kIbe:
      return ibe_;
    case kIev:
      return iev_;
    case kIm:
      return im_;
    case kRis:
      return raw_interrupt_status();
    case kMis:
      return interrupt_status();
    case kAfsel:
      return afsel_;
    case kDr2r:
      return dr2r_;
    case kDr4r:
      return dr4r_;
    case kDr8r:
      return dr8r_;
    case kOdr:
      return odr_;
    case kPur:
      return pur_;
    case kPdr:
      return pdr_;
    case kSlr:
      return slr_;
    case kDen:
      return den_;
    case kLock:
      return locked_ ? 1u : 0u;
    case kCr:
      return cr_;
    case kAmsel:
      return amsel_;
    case kPctl:
      return pctl_;
    case kIcr:
      return 0;  // write-only: reads as 0 on the chip
    default:
      no_register(offset, false);
  }
}

void GpioPort::write(uint32_t offset, RegisterWrite w, const PeripheralDrive& drive, uint64_t now,
                     std::vector<PinEvent>& events) {
  // Pad and function bits of pins behind the commit lock change only while their CR bit is set.
  auto committed = [&](uint8_t old) {
    const uint8_t v = byte_of(w.merged(old));
    return static_cast<uint8_t>((v & cr_) | (old & ~cr_));
  };
  auto plain = [&](uint8_t old) { return byte_of(w.merged(old)); };

  if (offset <= kDataEnd) {
    const uint8_t mask = byte_of((offset >> 2) & w.lanes);
    data_ = static_cast<uint8_t>((data_ & ~mask) | (byte_of(w.value) & mask));
  } else {
    switch (offset) {
      case kDir:
        dir_ = plain(dir_);
        break;
      case kIs:
        is_ = plain(is_);
        break;
      case kIbe:
        ibe_ = plain(ibe_);
        break;
      case kIev:
        iev_ = plain(iev_);
        break;
      case kIm:
        im_ = plain(im_);
        break;
      case kRis:
      case kMis:
        return;  // read-only
      case kIcr:
        edge_ris_ = static_cast<uint8_t>(edge_ris_ & ~w.ones());
        return;
      case kAfsel:
        afsel_ = committed(afsel_);
        break;
      // Selecting one drive strength deselects the other two.
      case kDr2r:
        dr2r_ = plain(dr2r_);
        dr4r_ &= static_cast<uint8_t>(~dr2r_);
        dr8r_ &= static_cast<uint8_t>(~dr2r_);
        break;
      case kDr4r:
        dr4r_ = plain(dr4r_);
        dr2r_ &= static_cast<uint8_t>(~dr4r_);
        dr8r_ &= static_cast<uint8_t>(~dr4r_);
        break;
      case kDr8r:
        dr8r_ = plain(dr8r_);
        dr2r_ &= static_cast<uint8_t>(~dr8r_);
        dr4r_ &= static_cast<uint8_t>(~dr8r_);
        break;
      case kOdr:
        odr_ = plain(odr_);
        break;
      // A pull-up and a pull-down exclude each other.
      case kPur:
        pur_ = committed(pur_);
        pdr_ &= static_cast<uint8_t>(~pur_);
        break;
      case kPdr:
        pdr_ = committed(pdr_);
        pur_ &= static_cast<uint8_t>(~pdr_);
        break;
      case kSlr:
        slr_ = plain(slr_);
        break;
      case kDen:
        den_ = committed(den_);
        break;
      case kLock:
        locked_ = !(w.full_word() && w.value == kUnlockKey);
        return;
      case kCr:
        if (!locked_) {
          cr_ = static_cast<uint8_t>((plain(cr_) & protected_) | ~protected_);
        }
        return;
      case kAmsel:
        amsel_ = plain(amsel_);
        break;
      case kPctl:
        pctl_ = w.merged(pctl_);
        break;
      default:
        no_register(offset, true);
    }
  }
  record_output_changes(now, events, drive);
}

}  // namespace sim::chip
