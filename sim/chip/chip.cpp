#include "sim/chip/chip.h"

#include <stdexcept>
#include <string>

namespace sim::chip {

namespace {

constexpr uint32_t kApbStart = 0x40000000;
constexpr uint32_t kApbEnd = 0x400FFFFF;
constexpr uint32_t kScsStart = 0xE000E000;
constexpr uint32_t kScsEnd = 0xE000EFFF;
constexpr uint32_t kBlockMask = 0xFFFFF000;

constexpr uint32_t kUart0Base = 0x4000C000;
constexpr uint32_t kTimer0Base = 0x40030000;
constexpr uint32_t kQei1Base = 0x4002D000;
constexpr uint32_t kGpioBase[6] = {0x40004000, 0x40005000, 0x40006000,
                                   0x40007000, 0x40024000, 0x40025000};
// Interrupt line of each GPIO port A..F.
constexpr unsigned kGpioLine[6] = {0, 1, 2, 3, 4, 30};

// Port control codes of the signals the models drive onto pins.
constexpr uint8_t kCodeTimerCcp = 7;
constexpr uint8_t kCodeUartTx = 1;

uint32_t size_mask(unsigned size) {
  return size == 4 ? 0xFFFFFFFFu : (1u << (8 * size)) - 1;
}

}  // namespace

Chip::Chip()
    : ports_{GpioPort('A', kGpioBase[0], 0x00), GpioPort('B', kGpioBase[1], 0x00),
             GpioPort('C', kGpioBase[2], 0x0F),  // PC0..3: JTAG/SWD
             GpioPort('D', kGpioBase[3], 0x80),  // PD7: NMI
             GpioPort('E', kGpioBase[4], 0x00), GpioPort('F', kGpioBase[5], 0x01)},  // PF0: NMI
      uart0_("UART0", kUart0Base),
      timer0_("Timer0", kTimer0Base),
      qei1_("QEI1", kQei1Base) {}

void Chip::power_on_reset() {
  Chip fresh;
  fresh.clock_ = clock_;
  // The fresh peripherals start from now, not from clock 0.
  fresh.uart0_at_ = fresh.timer0_at_ = fresh.qei1_at_ = fresh.systick_at_ = clock_;
  fresh.uart0_.take_logs(uart0_);
  fresh.qei1_.hold_readings(qei1_.holding_readings());
  fresh.qei1_.hold_speed(qei1_.holding_speed());
  fresh.pin_events_ = std::move(pin_events_);
  fresh.log_accesses_ = log_accesses_;
  fresh.access_log_ = std::move(access_log_);
  *this = std::move(fresh);
}

bool Chip::is_peripheral(uint32_t address) {
  return (address >= kApbStart && address <= kApbEnd) ||
         (address >= kScsStart && address <= kScsEnd);
}

// ---- bus
// ------------------------------------------------------------------------------------------

uint32_t Chip::read(uint32_t address, unsigned size) {
  if (size != 1 && size != 2 && size != 4) {
    bus_fault(address, false, std::to_string(size) + "-byte access (1, 2 or 4 bytes only)");
  }
  if (address % size != 0) {
    bus_fault(address, false, "unaligned " + std::to_string(8 * size) + "-bit access");
  }
  const uint32_t shift = 8 * (address & 3);
  const uint32_t value = (read_word(address & ~3u, address) >> shift) & size_mask(size);
  if (log_accesses_) access_log_.push_back({clock_, address, value, false});
  return value;
}

void Chip::write(uint32_t address, uint32_t value, unsigned size) {
  if (size != 1 && size != 2 && size != 4) {
    bus_fault(address, true, std::to_string(size) + "-byte access (1, 2 or 4 bytes only)");
  }
  if (address % size != 0) {
    bus_fault(address, true, "unaligned " + std::to_string(8 * size) + "-bit access");
  }
  const uint32_t shift = 8 * (address & 3);
  const RegisterWrite w{(value & size_mask(size)) << shift, size_mask(size) << shift};
  write_word(address & ~3u, w, address);
  if (log_accesses_) access_log_.push_back({clock_, address, value & size_mask(size), true});
}

void Chip::check_gate(Gate gate, const char* name, uint32_t address, bool write) const {
  switch (sysctl_.gate(gate, clock_)) {
    case GateState::kRunning:
      return;
    case GateState::kOff:
      bus_fault(address, write, std::string(name) + " clock not enabled");
    case GateState::kStarting:
      bus_fault(address, write,
                std::string(name) + " clock enabled less than " +
                    std::to_string(SystemControl::kPeripheralStartClocks) +
                    " clocks ago, not yet running");
  }
}

int Chip::port_index(uint32_t block) const {
  for (int i = 0; i < 6; ++i) {
    if (kGpioBase[i] == block) return i;
  }
  return -1;
}

static const char* const kGpioName[6] = {"GPIO port A", "GPIO port B", "GPIO port C",
                                         "GPIO port D", "GPIO port E", "GPIO port F"};

uint32_t Chip::read_word(uint32_t word, uint32_t fault_address) {
  if (!is_peripheral(word)) {
    bus_fault(fault_address, false, "not a peripheral address");
  }
  if (word >= kScsStart) {
    const uint32_t offset = word - kScsStart;
    if (offset >= SysTickTimer::kCtrl && offset <= SysTickTimer::kCurrent) {
      catch_up_systick();
      return systick_.read(offset);
    }
    if (!nvic_.knows(offset)) {
      bus_fault(fault_address, false, "no system control space register modelled here");
    }
    return nvic_.read(offset, active_sources());
  }
  const uint32_t block = word & kBlockMask;
  const uint32_t offset = word - block;
  if (block == SystemControl::kBase) return sysctl_.read(offset, clock_);
  if (const int p = port_index(block); p >= 0) {
    check_gate(static_cast<Gate>(p), kGpioName[p], fault_address, false);
    catch_up_timer0();  // its CCP outputs drive pins
    return ports_[p].read(offset, drive_for(static_cast<unsigned>(p)));
  }
  switch (block) {
    case kUart0Base:
      check_gate(Gate::kUart0, "UART0", fault_address, false);
      catch_up_uart0();
      return uart0_.read(offset);
    case kTimer0Base:
      check_gate(Gate::kTimer0, "Timer0", fault_address, false);
      catch_up_timer0();
      return timer0_.read(offset);
    case kQei1Base:
      check_gate(Gate::kQei1, "QEI1", fault_address, false);
      catch_up_qei1();
      return qei1_.read(offset);
    default:
      bus_fault(fault_address, false, "no peripheral modelled at this address");
  }
}

void Chip::write_word(uint32_t word, RegisterWrite w, uint32_t fault_address) {
  if (!is_peripheral(word)) {
    bus_fault(fault_address, true, "not a peripheral address");
  }
  if (word >= kScsStart) {
    const uint32_t offset = word - kScsStart;
    if (offset >= SysTickTimer::kCtrl && offset <= SysTickTimer::kCurrent) {
      catch_up_systick();
      systick_.write(offset, w);
      return;
    }
    if (!nvic_.knows(offset)) {
      bus_fault(fault_address, true, "no system control space register modelled here");
    }
    nvic_.write(offset, w);
    return;
  }
  const uint32_t block = word & kBlockMask;
  const uint32_t offset = word - block;
  if (block == SystemControl::kBase) {
    // Clock gates and the system clock the counters run from may change here: everything
    // catches up under the old ones first.
    catch_up_all();
    sysctl_.write(offset, w, clock_);
    return;
  }
  if (const int p = port_index(block); p >= 0) {
    check_gate(static_cast<Gate>(p), kGpioName[p], fault_address, true);
    catch_up_timer0();
    ports_[p].write(offset, w, drive_for(static_cast<unsigned>(p)), clock_, pin_events_);
    return;
  }
  switch (block) {
    case kUart0Base:
      check_gate(Gate::kUart0, "UART0", fault_address, true);
      catch_up_uart0();
      uart0_.write(offset, w);
      return;
    case kTimer0Base:
      check_gate(Gate::kTimer0, "Timer0", fault_address, true);
      catch_up_timer0();
      timer0_.write(offset, w);
      return;
    case kQei1Base:
      check_gate(Gate::kQei1, "QEI1", fault_address, true);
      catch_up_qei1();
      qei1_.write(offset, w);
      return;
    default:
      bus_fault(fault_address, true, "no peripheral modelled at this address");
  }
}

// ---- time
// -----------------------------------------------------------------------------------------

void Chip::advance(uint64_t clocks) {
  clock_ += clocks;
}

// Each interval is run as one: the clock gates and the system clock stay as they were at its
// start, since a change to them (a system control write) first brings every peripheral up to
// that clock.
void Chip::catch_up_systick() const {
  if (systick_at_ == clock_) return;
  systick_.advance(clock_ - systick_at_, system_clock_hz());
  systick_at_ = clock_;
}

void Chip::catch_up_timer0() const {
  if (timer0_at_ == clock_) return;
  if (sysctl_.gate(Gate::kTimer0, timer0_at_) == GateState::kRunning) {
    timer0_.advance(clock_ - timer0_at_);
  }
  timer0_at_ = clock_;
}

void Chip::catch_up_qei1() const {
  if (qei1_at_ == clock_) return;
  qei1_.advance(clock_ - qei1_at_, sysctl_.gate(Gate::kQei1, qei1_at_) == GateState::kRunning);
  qei1_at_ = clock_;
}

void Chip::catch_up_uart0() const {
  if (uart0_at_ == clock_) return;
  uart0_.advance(clock_ - uart0_at_, uart0_at_, system_clock_hz(),
                 sysctl_.gate(Gate::kUart0, uart0_at_) == GateState::kRunning);
  uart0_at_ = clock_;
}

void Chip::catch_up_all() const {
  catch_up_systick();
  catch_up_timer0();
  catch_up_qei1();
  catch_up_uart0();
}

uint64_t Chip::clocks_to_next_systick() const {
  catch_up_systick();
  return systick_.clocks_to_next_wrap(system_clock_hz());
}

// ---- interrupts
// -----------------------------------------------------------------------------------

ExceptionControl::LineMask Chip::active_sources() const {
  catch_up_all();
  ExceptionControl::LineMask mask;
  for (unsigned p = 0; p < 6; ++p) {
    if (ports_[p].interrupt_status() != 0) mask.set(kGpioLine[p]);
  }
  if (uart0_.interrupt_status() != 0) mask.set(kUart0Line);
  const uint32_t timer = timer0_.interrupt_status();
  if ((timer & 0x0000001F) != 0) mask.set(kTimer0ALine);
  if ((timer & 0x00000F00) != 0) mask.set(kTimer0BLine);
  if (qei1_.interrupt_status() != 0) mask.set(kQei1Line);
  return mask;
}

// One line's source alone: the cores ask about one line between every two steps.
bool Chip::source_active(unsigned line) const {
  for (unsigned p = 0; p < 6; ++p) {
    if (kGpioLine[p] == line) return ports_[p].interrupt_status() != 0;
  }
  switch (line) {
    case kUart0Line:
      catch_up_uart0();
      return uart0_.interrupt_status() != 0;
    case kTimer0ALine:
      catch_up_timer0();
      return (timer0_.interrupt_status() & 0x0000001F) != 0;
    case kTimer0BLine:
      catch_up_timer0();
      return (timer0_.interrupt_status() & 0x00000F00) != 0;
    case kQei1Line:
      catch_up_qei1();
      return qei1_.interrupt_status() != 0;
    default:
      return false;
  }
}

bool Chip::irq_pending(unsigned line) const {
  if (line >= ExceptionControl::kLines) return false;
  return nvic_.software_pending(line) || source_active(line);
}

// ---- pins
// -----------------------------------------------------------------------------------------

unsigned Chip::port_index(char port) const {
  if (port < 'A' || port > 'F') {
    throw std::invalid_argument(std::string("no GPIO port '") + port + "' (ports are A..F)");
  }
  return static_cast<unsigned>(port - 'A');
}

// Timer0's CCP outputs reach PF0/PF1 and PB6/PB7; UART0's transmit line (idle high: frames are
// not shaped bit by bit) reaches PA1.
PeripheralDrive Chip::drive_for(unsigned port) const {
  PeripheralDrive drive;
  const GpioPort& gpio = ports_[port];
  auto route = [&](unsigned pin, uint8_t code, bool level) {
    if (gpio.alternate_function(pin) && gpio.port_control(pin) == code) {
      drive.driven = static_cast<uint8_t>(drive.driven | (1u << pin));
      if (level) drive.levels = static_cast<uint8_t>(drive.levels | (1u << pin));
    }
  };
  const bool timer_on = sysctl_.gate(Gate::kTimer0, clock_) == GateState::kRunning;
  const bool ccp_a = timer_on && timer0_.ccp_level(GeneralTimer::kA);
  const bool ccp_b = timer_on && timer0_.ccp_level(GeneralTimer::kB);
  switch (port) {
    case 0:
      route(1, kCodeUartTx, true);
      break;
    case 1:
      route(6, kCodeTimerCcp, ccp_a);
      route(7, kCodeTimerCcp, ccp_b);
      break;
    case 5:
      route(0, kCodeTimerCcp, ccp_a);
      route(1, kCodeTimerCcp, ccp_b);
      break;
    default:
      break;
  }
  return drive;
}

bool Chip::pin(char port, unsigned pin) const {
  const unsigned p = port_index(port);
  if (pin > 7) throw std::invalid_argument("no pin " + std::to_string(pin) + " (pins are 0..7)");
  catch_up_timer0();
  return ports_[p].level(pin, drive_for(p));
}

void Chip::connect_input(char port, unsigned pin, bool level) {
  const unsigned p = port_index(port);
  if (pin > 7) throw std::invalid_argument("no pin " + std::to_string(pin) + " (pins are 0..7)");
  catch_up_timer0();
  ports_[p].connect_input(pin, level, drive_for(p));
}

void Chip::disconnect_input(char port, unsigned pin) {
  const unsigned p = port_index(port);
  if (pin > 7) throw std::invalid_argument("no pin " + std::to_string(pin) + " (pins are 0..7)");
  catch_up_timer0();
  ports_[p].disconnect_input(pin, drive_for(p));
}

const GpioPort& Chip::gpio(char port) const {
  return ports_[port_index(port)];
}

// ---- drive, serial, encoder
// -----------------------------------------------------------------------

bool Chip::pwm_running() const {
  catch_up_timer0();  // a one-shot half stops itself
  return running(Gate::kTimer0) && timer0_.enabled(GeneralTimer::kB) &&
         timer0_.pwm_mode(GeneralTimer::kB);
}

double Chip::pwm_duty() const {
  const GpioPort& port_f = ports_[5];
  const bool routed = port_f.alternate_function(1) && port_f.port_control(1) == kCodeTimerCcp;
  if (!routed || !pwm_running()) return 0.0;
  return timer0_.pwm_duty(GeneralTimer::kB);
}

void Chip::uart_receive(uint8_t byte) {
  catch_up_uart0();
  uart0_.receive(byte, running(Gate::kUart0));
}

uint64_t Chip::clocks_to_qei_velocity_period_end() const {
  catch_up_qei1();
  return qei1_.clocks_to_period_end(running(Gate::kQei1));
}

void Chip::qei_count_edges(int64_t edges) {
  catch_up_qei1();
  qei1_.count_edges(edges, running(Gate::kQei1));
}

}  // namespace sim::chip
