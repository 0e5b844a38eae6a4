#include "sim/chip/system_control.h"

#include "sim/chip/bus_fault.h"
#include "sim/chip/register_table.h"

namespace sim::chip {

namespace {

using Access = RegisterAccess;

// The index of each register in regs_; every table row is keyed by it.
enum Reg : unsigned {
  kDid0,
  kDid1,
  kRis,
  kImc,
  kMisc,
  kRcc,
  kRcc2,
  kRcgc0,
  kRcgc1,
  kRcgc2,
  kPllStat,
  kRcgcTimer,
  kRcgcGpio,
  kRcgcUart,
  kRcgcQei,
  kPrTimer,
  kPrGpio,
  kPrUart,
  kPrQei,
  kRegs
};
static_assert(kRegs == SystemControl::kRegisterCount);

// Identification of a TM4C123GH6PM (64-pin LQFP), the part on the bench, in DID0/DID1. The
// legacy gates RCGC1/RCGC2 and the run-mode gates and ready bits are views of the gate bits,
// so their rows only name them.
constexpr RegisterTable<kRegs> kRegisters({{
    {kDid0, 0x000, "DID0", 0x18050102, 0x00000000, Access::kReadOnly},
    {kDid1, 0x004, "DID1", 0x10A1606E, 0x00000000, Access::kReadOnly},
    {kRis, 0x050, "RIS", 0x00000000, 0x00000000, Access::kReadOnly},  // + polls time the locks
    {kImc, 0x054, "IMC", 0x00000000, 0x000005CA, Access::kReadWrite},
    // MISC reads RIS & IMC.
    {kMisc, 0x058, "MISC", 0x00000000, 0xFFFFFFFF, Access::kWriteOneToClear, kRis},
    {kRcc, 0x060, "RCC", 0x078E3AD1, 0x0FDE2FF3, Access::kReadWrite},    // + oscillator and PLL
    {kRcc2, 0x070, "RCC2", 0x07C06810, 0xDFC06870, Access::kReadWrite},  // + PLL
    {kRcgc0, 0x100, "RCGC0", 0x00000040, 0xFFFFFFFF, Access::kReadWrite},
    {kRcgc1, 0x104, "RCGC1", 0x00000000, 0xFFFFFFFF, Access::kReadWrite},  // UART, QEI, timer gates
    {kRcgc2, 0x108, "RCGC2", 0x00000000, 0xFFFFFFFF, Access::kReadWrite},  // GPIO gates
    {kPllStat, 0x168, "PLLSTAT", 0x00000000, 0x00000000, Access::kReadOnly},  // the lock, polled
    {kRcgcTimer, 0x604, "RCGCTIMER", 0x00000000, 0x0000003F, Access::kReadWrite},
    {kRcgcGpio, 0x608, "RCGCGPIO", 0x00000000, 0x0000003F, Access::kReadWrite},
    {kRcgcUart, 0x618, "RCGCUART", 0x00000000, 0x000000FF, Access::kReadWrite},
    {kRcgcQei, 0x644, "RCGCQEI", 0x00000000, 0x00000003, Access::kReadWrite},
    {kPrTimer, 0xA04, "PRTIMER", 0x00000000, 0x00000000, Access::kReadOnly},
    {kPrGpio, 0xA08, "PRGPIO", 0x00000000, 0x00000000, Access::kReadOnly},
    {kPrUart, 0xA18, "PRUART", 0x00000000, 0x00000000, Access::kReadOnly},
    {kPrQei, 0xA44, "PRQEI", 0x00000000, 0x00000000, Access::kReadOnly},
}});
static_assert(kRegisters.keyed_in_order(), "each row sits at its Reg index");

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

SystemControl::SystemControl() {
  kRegisters.reset(regs_);
}

void SystemControl::no_register(uint32_t offset, bool write) const {
  bus_fault(kBase + offset, write, "system control has no register at offset " + hex32(offset));
}

bool SystemControl::pll_powered() const {
  return (regs_[kRcc2] & kRcc2UseRcc2) != 0 ? (regs_[kRcc2] & kRcc2PwrDn2) == 0
                                            : (regs_[kRcc] & kRccPwrDn) == 0;
}

// What the PLL locks to: the crystal code and the oscillator source. A change restarts the lock.
uint32_t SystemControl::pll_input_code() const {
  const uint32_t source =
      (regs_[kRcc2] & kRcc2UseRcc2) != 0 ? field(regs_[kRcc2], 4, 3) : field(regs_[kRcc], 4, 2);
  return (field(regs_[kRcc], 6, 5) << 8) | source;
}

void SystemControl::update_pll(uint64_t now) {
  if (!pll_powered()) {
    pll_locked_ = false;
    return;
  }
  if (!pll_locked_ &&
      (now - pll_power_up_clock_ >= kPllLockClocks || pll_status_polls_ >= kPllLockPolls)) {
    pll_locked_ = true;
    regs_[kRis] |= kRisPllLock;
  }
}

void SystemControl::update_mosc(uint64_t now) {
  if ((regs_[kRcc] & kRccMoscDis) != 0) {
    mosc_powered_up_ = false;
    return;
  }
  if (!mosc_powered_up_ &&
      (now - mosc_enable_clock_ >= kMoscPowerUpClocks || mosc_status_polls_ >= kMoscPowerUpPolls)) {
    mosc_powered_up_ = true;
    regs_[kRis] |= kRisMoscPowerUp;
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
  const bool use_rcc2 = (regs_[kRcc2] & kRcc2UseRcc2) != 0;
  const bool bypass =
      use_rcc2 ? (regs_[kRcc2] & kRcc2Bypass2) != 0 : (regs_[kRcc] & kRccBypass) != 0;
  const bool div400 = use_rcc2 && (regs_[kRcc2] & kRcc2Div400) != 0;
  const uint32_t source = use_rcc2 ? field(regs_[kRcc2], 4, 3) : field(regs_[kRcc], 4, 2);

  // The PLL output is 400 MHz for every supported crystal; 200 MHz after its divide-by-2.
  uint64_t hz =
      bypass ? oscillator_hz(source, field(regs_[kRcc], 6, 5)) : (div400 ? 400000000 : 200000000);
  // The divider is forced on whenever the PLL drives the clock.
  if (!bypass || (regs_[kRcc] & kRccUseSysDiv) != 0) {
    uint32_t divisor;
    if (use_rcc2) {
      const uint32_t sysdiv2 = field(regs_[kRcc2], 23, 6);
      divisor = div400 ? ((sysdiv2 << 1) | ((regs_[kRcc2] & kRcc2SysDiv2Lsb) != 0 ? 1 : 0)) + 1
                       : sysdiv2 + 1;
    } else {
      divisor = field(regs_[kRcc], 23, 4) + 1;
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

// Where each gate's bit is, in the order of Gate: GPIO A..F in RCGCGPIO bits 0..5, UART0 in
// RCGCUART bit 0, Timer0 in RCGCTIMER bit 0, QEI1 in RCGCQEI bit 1.
GateState SystemControl::gate(Gate g, uint64_t now) const {
  struct GateRow {
    Gate id;  // the row's place in the table
    GateBits SystemControl::*bits;
    unsigned bit;
  };
  static constexpr GateRow kGates[] = {
      {Gate::kGpioA, &SystemControl::gpio_, 0}, {Gate::kGpioB, &SystemControl::gpio_, 1},
      {Gate::kGpioC, &SystemControl::gpio_, 2}, {Gate::kGpioD, &SystemControl::gpio_, 3},
      {Gate::kGpioE, &SystemControl::gpio_, 4}, {Gate::kGpioF, &SystemControl::gpio_, 5},
      {Gate::kUart0, &SystemControl::uart_, 0}, {Gate::kTimer0, &SystemControl::timer_, 0},
      {Gate::kQei1, &SystemControl::qei_, 1},
  };
  static_assert(sizeof kGates / sizeof kGates[0] == kGateCount);
  // A row out of its gate's place (two swapped, one missing) fails the build instead of gating
  // the wrong peripheral.
  static_assert([] {
    for (unsigned n = 0; n < kGateCount; ++n) {
      if (kGates[n].id != static_cast<Gate>(n)) return false;
    }
    return true;
  }());
  const GateRow& row = kGates[static_cast<unsigned>(g)];
  const GateBits& bits = this->*row.bits;
  if (((bits.on >> row.bit) & 1u) == 0) return GateState::kOff;
  return gate_running(bits, row.bit, now) ? GateState::kRunning : GateState::kStarting;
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
  const int r = kRegisters.find(offset);
  update_pll(now);
  update_mosc(now);
  if (r == RegisterTable<kRegs>::kNone) no_register(offset, false);
  switch (r) {
    case kRis:
      ++pll_status_polls_;
      ++mosc_status_polls_;
      update_pll(now);
      update_mosc(now);
      return regs_[kRis];
    case kMisc:
      return regs_[kRis] & regs_[kImc];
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
      return kRegisters.read(regs_, r);
  }
}

void SystemControl::write(uint32_t offset, RegisterWrite w, uint64_t now) {
  const int r = kRegisters.find(offset);
  update_pll(now);
  update_mosc(now);
  if (r == RegisterTable<kRegs>::kNone) no_register(offset, true);
  const bool was_powered = pll_powered();
  const uint32_t old_input = pll_input_code();
  switch (r) {
    case kRcc: {
      const bool mosc_was_off = (regs_[kRcc] & kRccMoscDis) != 0;
      kRegisters.write(regs_, kRcc, w);
      if (mosc_was_off && (regs_[kRcc] & kRccMoscDis) == 0) {
        mosc_enable_clock_ = now;
        mosc_status_polls_ = 0;
      }
      update_mosc(now);
      after_clock_write(was_powered, old_input, now);
      return;
    }
    case kRcc2:
      kRegisters.write(regs_, kRcc2, w);
      after_clock_write(was_powered, old_input, now);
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
    case kRcgcGpio:
    case kRcgcUart:
    case kRcgcQei: {
      GateBits& bits = r == kRcgcTimer  ? timer_
                       : r == kRcgcGpio ? gpio_
                       : r == kRcgcUart ? uart_
                                        : qei_;
      set_gate_bits(bits, w.merged(bits.on), kRegisters[r].writable, now);
      return;
    }
    default:
      kRegisters.write(regs_, r, w);
      return;
  }
}

}  // namespace sim::chip
