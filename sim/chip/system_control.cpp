#include "sim/chip/system_control.h"

#include "sim/chip/bus_fault.h"

namespace sim::chip {

namespace {

// Register offsets.
constexpr uint32_t kDid0 = 0x000;
constexpr uint32_t kDid1 = 0x004;
constexpr uint32_t kRis = 0x050;
constexpr uint32_t kImc = 0x054;
constexpr uint32_t kMisc = 0x058;
constexpr uint32_t kRcc = 0x060;
constexpr uint32_t kRcc2 = 0x070;
constexpr uint32_t kRcgc0 = 0x100;
constexpr uint32_t kRcgc1 = 0x104;
constexpr uint32_t kRcgc2 = 0x108;
constexpr uint32_t kPllStat = 0x168;
constexpr uint32_t kRcgcTimer = 0x604;
constexpr uint32_t kRcgcGpio = 0x608;
constexpr uint32_t kRcgcUart = 0x618;
constexpr uint32_t kRcgcQei = 0x644;
constexpr uint32_t kPrTimer = 0xA04;
constexpr uint32_t kPrGpio = 0xA08;
constexpr uint32_t kPrUart = 0xA18;
constexpr uint32_t kPrQei = 0xA44;

// Identification of a TM4C123GH6PM (64-pin LQFP), the part on the bench.
constexpr uint32_t kDid0Value = 0x18050102;
constexpr uint32_t kDid1Value = 0x10A1606E;

constexpr uint32_t kRccReset = 0x078E3AD1;
constexpr uint32_t kRcc2Reset = 0x07C06810;
constexpr uint32_t kRcgc0Reset = 0x00000040;
constexpr uint32_t kRccWritable = 0x0FDE2FF3;
constexpr uint32_t kRcc2Writable = 0xDFC06870;
constexpr uint32_t kImcWritable = 0x000005CA;

constexpr uint32_t kRisPllLock = 1u << 6;
constexpr uint32_t kRisMoscPowerUp = 1u << 8;
constexpr uint32_t kRccMoscDis = 1u << 0;

// RCC / RCC2 fields.
constexpr uint32_t kRccBypass = 1u << 11;
constexpr uint32_t kRccPwrDn = 1u << 13;
constexpr uint32_t kRccUseSysDiv = 1u << 22;
constexpr uint32_t kRcc2Bypass2 = 1u << 11;
constexpr uint32_t kRcc2PwrDn2 = 1u << 13;
constexpr uint32_t kRcc2SysDiv2Lsb = 1u << 22;
constexpr uint32_t kRcc2Div400 = 1u << 30;
constexpr uint32_t kRcc2UseRcc2 = 1u << 31;

uint32_t field(uint32_t word, unsigned shift, unsigned width) {
  return (word >> shift) & ((1u << width) - 1);
}

// Main-oscillator crystal by XTAL code; codes below 0x06 are not usable crystals.
uint32_t crystal_hz(uint32_t code) {
  static constexpr uint32_t kHz[] = {4000000,  4096000,  4915200,  5000000,  5120000,  6000000,
                                     6144000,  7372800,  8000000,  8192000,  10000000, 12000000,
                                     12288000, 13560000, 14318180, 16000000, 16384000, 18000000,
                                     20000000, 24000000, 25000000};
  if (code < 0x06 || code - 0x06 >= sizeof kHz / sizeof kHz[0]) return 0;
  return kHz[code - 0x06];
}

uint32_t oscillator_hz(uint32_t source, uint32_t xtal_code) {
  switch (source) {
    case 0:
      return crystal_hz(xtal_code);
    case 1:
      return 16000000;  // precision internal oscillator
    case 2:
      return 4000000;  // the same, divided by 4
    case 3:
      return 30000;  // low-frequency internal oscillator
    case 7:
      return 32768;  // hibernation-module oscillator (RCC2 only)
    default:
      return 0;
  }
}

}  // namespace

SystemControl::SystemControl() : rcc_(kRccReset), rcc2_(kRcc2Reset), rcgc0_(kRcgc0Reset) {}

void SystemControl::no_register(uint32_t offset, bool write) const {
  bus_fault(kBase + offset, write, "system control has no register at offset " + hex32(offset));
}

bool SystemControl::pll_powered() const {
  return (rcc2_ & kRcc2UseRcc2) != 0 ? (rcc2_ & kRcc2PwrDn2) == 0 : (rcc_ & kRccPwrDn) == 0;
}

// What the PLL locks to: the crystal code and the oscillator source. A change restarts the lock.
uint32_t SystemControl::pll_input_code() const {
  const uint32_t source = (rcc2_ & kRcc2UseRcc2) != 0 ? field(rcc2_, 4, 3) : field(rcc_, 4, 2);
  return (field(rcc_, 6, 5) << 8) | source;
}

void SystemControl::update_pll(uint64_t now) {
  if (!pll_powered()) {
    pll_locked_ = false;
    return;
  }
  if (!pll_locked_ &&
      (now - pll_power_up_clock_ >= kPllLockClocks || pll_status_polls_ >= kPllLockPolls)) {
    pll_locked_ = true;
    ris_ |= kRisPllLock;
  }
}

void SystemControl::update_mosc(uint64_t now) {
  if ((rcc_ & kRccMoscDis) != 0) {
    mosc_powered_up_ = false;
    return;
  }
  if (!mosc_powered_up_ &&
      (now - mosc_enable_clock_ >= kMoscPowerUpClocks || mosc_status_polls_ >= kMoscPowerUpPolls)) {
    mosc_powered_up_ = true;
    ris_ |= kRisMoscPowerUp;
  }
}

bool SystemControl::pll_locked(uint64_t now) {
  update_pll(now);
  return pll_locked_;
}

void SystemControl::after_clock_write(bool was_powered, uint32_t old_input, uint64_t now) {
  const bool powered = pll_powered();
  if (powered && (!was_powered || pll_input_code() != old_input)) {
    pll_locked_ = false;
    pll_power_up_clock_ = now;
    pll_status_polls_ = 0;
  }
  update_pll(now);
}

uint32_t SystemControl::system_clock_hz() const {
  const bool use_rcc2 = (rcc2_ & kRcc2UseRcc2) != 0;
  const bool bypass = use_rcc2 ? (rcc2_ & kRcc2Bypass2) != 0 : (rcc_ & kRccBypass) != 0;
  const bool div400 = use_rcc2 && (rcc2_ & kRcc2Div400) != 0;
  const uint32_t source = use_rcc2 ? field(rcc2_, 4, 3) : field(rcc_, 4, 2);

  // The PLL output is 400 MHz for every supported crystal; 200 MHz after its divide-by-2.
  uint64_t hz =
      bypass ? oscillator_hz(source, field(rcc_, 6, 5)) : (div400 ? 400000000 : 200000000);
  // The divider is forced on whenever the PLL drives the clock.
  if (!bypass || (rcc_ & kRccUseSysDiv) != 0) {
    uint32_t divisor;
    if (use_rcc2) {
      const uint32_t sysdiv2 = field(rcc2_, 23, 6);
      divisor =
          div400 ? ((sysdiv2 << 1) | ((rcc2_ & kRcc2SysDiv2Lsb) != 0 ? 1 : 0)) + 1 : sysdiv2 + 1;
    } else {
      divisor = field(rcc_, 23, 4) + 1;
    }
    hz /= divisor;
  }
  return static_cast<uint32_t>(hz);
}

// ---- clock gating -------------------------------------------------------------------------------

void SystemControl::set_gate_bits(GateBits& bits, uint32_t value, uint32_t width_mask,
                                  uint64_t now) {
  value &= width_mask;
  const uint32_t switched_on = value & ~bits.on;
  for (unsigned bit = 0; bit < 8; ++bit) {
    if ((switched_on >> bit) & 1u) bits.since[bit] = now;
  }
  bits.on = value;
}

bool SystemControl::gate_running(const GateBits& bits, unsigned bit, uint64_t now) const {
  return ((bits.on >> bit) & 1u) != 0 && now - bits.since[bit] >= kPeripheralStartClocks;
}

uint32_t SystemControl::ready_bits(const GateBits& bits, uint64_t now) const {
  uint32_t ready = 0;
  for (unsigned bit = 0; bit < 8; ++bit) {
    if (gate_running(bits, bit, now)) ready |= 1u << bit;
  }
  return ready;
}

GateState SystemControl::gate(Gate g, uint64_t now) const {
  const GateBits* bits = nullptr;
  unsigned bit = 0;
  switch (g) {
    case Gate::kGpioA:
    case Gate::kGpioB:
    case Gate::kGpioC:
    case Gate::kGpioD:
    case Gate::kGpioE:
    case Gate::kGpioF:
      bits = &gpio_;
      bit = static_cast<unsigned>(g) - static_cast<unsigned>(Gate::kGpioA);
      break;
    case Gate::kUart0:
      bits = &uart_;
      break;
    case Gate::kTimer0:
      bits = &timer_;
      break;
    case Gate::kQei1:
      bits = &qei_;
      bit = 1;
      break;
  }
  if (((bits->on >> bit) & 1u) == 0) return GateState::kOff;
  return gate_running(*bits, bit, now) ? GateState::kRunning : GateState::kStarting;
}

// Legacy RCGC1: UART0..2 in bits 0..2, QEI0/1 in bits 8/9, Timer0..3 in bits 16..19.
uint32_t SystemControl::rcgc1() const {
  return rcgc1_other_ | (uart_.on & 0x7) | ((qei_.on & 0x3) << 8) | ((timer_.on & 0xF) << 16);
}

// Legacy RCGC2: GPIO ports A..F in bits 0..5.
uint32_t SystemControl::rcgc2() const {
  return rcgc2_other_ | (gpio_.on & 0x3F);
}

// ---- bus
// ------------------------------------------------------------------------------------------

uint32_t SystemControl::read(uint32_t offset, uint64_t now) {
  update_pll(now);
  update_mosc(now);
  switch (offset) {
    case kDid0:
      return kDid0Value;
    case kDid1:
      return kDid1Value;
    case kRis:
      ++pll_status_polls_;
      ++mosc_status_polls_;
      update_pll(now);
      update_mosc(now);
      return ris_;
    case kImc:
      return imc_;
    case kMisc:
      return ris_ & imc_;
    case kRcc:
      return rcc_;
    case kRcc2:
      return rcc2_;
    case kRcgc0:
      return rcgc0_;
    case kRcgc1:
      return rcgc1();
    case kRcgc2:
      return rcgc2();
    case kPllStat:
      ++pll_status_polls_;
      update_pll(now);
      return pll_locked_ ? 1u : 0u;
    case kRcgcTimer:
      return timer_.on;
    case kRcgcGpio:
      return gpio_.on;
    case kRcgcUart:
      return uart_.on;
    case kRcgcQei:
      return qei_.on;
    case kPrTimer:
      return ready_bits(timer_, now);
    case kPrGpio:
      return ready_bits(gpio_, now);
    case kPrUart:
      return ready_bits(uart_, now);
    case kPrQei:
      return ready_bits(qei_, now);
    default:
      no_register(offset, false);
  }
}

void SystemControl::write(uint32_t offset, RegisterWrite w, uint64_t now) {
  update_pll(now);
  update_mosc(now);
  const bool was_powered = pll_powered();
  const uint32_t old_input = pll_input_code();
  switch (offset) {
    case kDid0:
    case kDid1:
    case kRis:
    case kPllStat:
    case kPrTimer:
    case kPrGpio:
    case kPrUart:
    case kPrQei:
      return;  // read-only: the write is ignored, as on the chip
    case kImc:
      imc_ = w.merged(imc_) & kImcWritable;
      return;
    case kMisc:
      ris_ &= ~w.ones();  // write 1 to clear
      return;
    case kRcc: {
      const bool mosc_was_off = (rcc_ & kRccMoscDis) != 0;
      rcc_ = (rcc_ & ~kRccWritable) | (w.merged(rcc_) & kRccWritable);
      if (mosc_was_off && (rcc_ & kRccMoscDis) == 0) {
        mosc_enable_clock_ = now;
        mosc_status_polls_ = 0;
      }
      update_mosc(now);
      after_clock_write(was_powered, old_input, now);
      return;
    }
    case kRcc2:
      rcc2_ = (rcc2_ & ~kRcc2Writable) | (w.merged(rcc2_) & kRcc2Writable);
      after_clock_write(was_powered, old_input, now);
      return;
    case kRcgc0:
      rcgc0_ = w.merged(rcgc0_);
      return;
    case kRcgc1: {
      const uint32_t v = w.merged(rcgc1());
      rcgc1_other_ = v & ~0x000F0307u;
      set_gate_bits(uart_, (uart_.on & ~0x7u) | (v & 0x7), 0xFF, now);
      set_gate_bits(qei_, (v >> 8) & 0x3, 0x3, now);
      set_gate_bits(timer_, (timer_.on & ~0xFu) | ((v >> 16) & 0xF), 0x3F, now);
      return;
    }
    case kRcgc2: {
      const uint32_t v = w.merged(rcgc2());
      rcgc2_other_ = v & ~0x3Fu;
      set_gate_bits(gpio_, v & 0x3F, 0x3F, now);
      return;
    }
    case kRcgcTimer:
      set_gate_bits(timer_, w.merged(timer_.on), 0x3F, now);
      return;
    case kRcgcGpio:
      set_gate_bits(gpio_, w.merged(gpio_.on), 0x3F, now);
      return;
    case kRcgcUart:
      set_gate_bits(uart_, w.merged(uart_.on), 0xFF, now);
      return;
    case kRcgcQei:
      set_gate_bits(qei_, w.merged(qei_.on), 0x3, now);
      return;
    default:
      no_register(offset, true);
  }
}

}  // namespace sim::chip
