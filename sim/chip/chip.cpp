#include "sim/chip/chip.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace sim::chip {

namespace {

constexpr uint32_t kApbStart = 0x40000000;
constexpr uint32_t kApbEnd = 0x400FFFFF;
constexpr uint32_t kScsStart = 0xE000E000;
constexpr uint32_t kScsEnd = 0xE000EFFF;
constexpr uint32_t kBlockSpan = 0x1000;  // each APB peripheral answers in its own 4 KiB

constexpr uint32_t kUart0Base = 0x4000C000;
constexpr uint32_t kTimer0Base = 0x40030000;
constexpr uint32_t kQei1Base = 0x4002D000;

// The GPIO ports A..F on the APB aperture.
struct GpioPortRow {
  char letter;
  uint32_t base;
  const char* name;
  Gate gate;
  uint8_t protected_pins;  // behind the commit lock
  unsigned line;           // interrupt line
};
constexpr GpioPortRow kGpioPorts[] = {
    {'A', 0x40004000, "GPIO port A", Gate::kGpioA, 0x00, 0},
    {'B', 0x40005000, "GPIO port B", Gate::kGpioB, 0x00, 1},
    {'C', 0x40006000, "GPIO port C", Gate::kGpioC, 0x0F, 2},  // PC0..3: JTAG/SWD
    {'D', 0x40007000, "GPIO port D", Gate::kGpioD, 0x80, 3},  // PD7: NMI
    {'E', 0x40024000, "GPIO port E", Gate::kGpioE, 0x00, 4},
    {'F', 0x40025000, "GPIO port F", Gate::kGpioF, 0x01, 30},  // PF0: NMI
};
constexpr unsigned kGpioPortCount = sizeof(kGpioPorts) / sizeof(kGpioPorts[0]);
// A port's row is found by its index (port_index: the letter's place after 'A'), and its gate is
// the gate of that index: a row out of its letter's place fails the build instead of answering
// for another port.
static_assert([] {
  for (unsigned n = 0; n < kGpioPortCount; ++n) {
    const GpioPortRow& row = kGpioPorts[n];
    if (row.letter != static_cast<char>('A' + n)) return false;
    if (row.gate != static_cast<Gate>(static_cast<unsigned>(Gate::kGpioA) + n)) return false;
  }
  return true;
}());

// Port control codes of the signals the models drive onto pins.
constexpr uint8_t kCodeTimerCcp = 7;
constexpr uint8_t kCodeUartTx = 1;

// Where the models' outputs reach the pins: Timer0's CCP outputs on PF0/PF1 and PB6/PB7,
// UART0's transmit line on PA1.
enum class Signal { kUart0Tx, kTimer0CcpA, kTimer0CcpB };
struct PinRoute {
  char port;
  unsigned pin;
  uint8_t code;
  Signal signal;
};
constexpr PinRoute kPinRoutes[] = {
    {'A', 1, kCodeUartTx, Signal::kUart0Tx},      {'B', 6, kCodeTimerCcp, Signal::kTimer0CcpA},
    {'B', 7, kCodeTimerCcp, Signal::kTimer0CcpB}, {'F', 0, kCodeTimerCcp, Signal::kTimer0CcpA},
    {'F', 1, kCodeTimerCcp, Signal::kTimer0CcpB},
};

// The page of an address inside the two apertures (see Chip::first_slot_).
unsigned page_of(uint32_t address) {
  return address >= kScsStart ? 256 : (address - kApbStart) / kBlockSpan;
}

uint32_t size_mask(unsigned size) {
  return size == 4 ? 0xFFFFFFFFu : (1u << (8 * size)) - 1;
}

GpioPort make_port(unsigned index) {
  const GpioPortRow& row = kGpioPorts[index];
  return GpioPort(row.letter, row.base, row.protected_pins);
}

std::array<GpioPort, 6> make_ports() {
  static_assert(kGpioPortCount == 6);
  return {make_port(0), make_port(1), make_port(2), make_port(3), make_port(4), make_port(5)};
}

}  // namespace

// ---- the blocks on the bus
// --------------------------------------------------------------------------------------
// Each binds a model to what it needs from the chip: the counters catch up to the clock before
// they are looked at (see chip.h), the GPIO ports see what the peripherals drive onto their pins.

class Chip::NvicBlock final : public BusPeripheral {
 public:
  explicit NvicBlock(Chip& chip) : chip_(chip) {}
  bool answers(uint32_t offset) const override { return chip_.nvic_.knows(offset); }
  uint32_t read(uint32_t offset) override {
    return chip_.nvic_.read(offset, chip_.active_sources());
  }
  void write(uint32_t offset, RegisterWrite w) override { chip_.nvic_.write(offset, w); }
  void power_on_reset() override { chip_.nvic_ = ExceptionControl(); }

 private:
  Chip& chip_;
};

class Chip::SystemControlBlock final : public BusPeripheral {
 public:
  explicit SystemControlBlock(Chip& chip) : chip_(chip) {}
  uint32_t read(uint32_t offset) override { return chip_.sysctl_.read(offset, chip_.clock_); }
  void write(uint32_t offset, RegisterWrite w) override {
    // Clock gates and the system clock the counters run from may change here: everything
    // catches up under the old ones first.
    chip_.catch_up_all();
    chip_.sysctl_.write(offset, w, chip_.clock_);
  }
  void power_on_reset() override { chip_.sysctl_ = SystemControl(); }

 private:
  Chip& chip_;
};

class Chip::GpioBlock final : public BusPeripheral {
 public:
  GpioBlock(Chip& chip, unsigned port) : chip_(chip), port_(port) {}
  uint32_t read(uint32_t offset) override {
    chip_.catch_up_timer0();  // its CCP outputs drive pins
    return chip_.ports_[port_].read(offset, chip_.drive_for(port_));
  }
  void write(uint32_t offset, RegisterWrite w) override {
    chip_.catch_up_timer0();
    chip_.ports_[port_].write(offset, w, chip_.drive_for(port_), chip_.clock_, chip_.pin_events_);
  }
  void power_on_reset() override { chip_.ports_[port_] = make_port(port_); }
  // The port's status changes only with its accesses and inputs: nothing to catch up.
  bool asserting(unsigned) const override { return chip_.ports_[port_].interrupt_status() != 0; }

 private:
  Chip& chip_;
  unsigned port_;
};

namespace {

// What each counting model is asked, in its own terms: an interval to run (`clocked`: its gate
// was open at the interval's start), its next event, whether a source asserts (Timer0: source 0
// the A half, 1 the B half).
void Advance(SysTickTimer& m, uint64_t clocks, uint64_t, uint32_t hz, bool) {
  m.advance(clocks, hz);
}
void Advance(UartPort& m, uint64_t clocks, uint64_t start, uint32_t hz, bool clocked) {
  m.advance(clocks, start, hz, clocked);
}
void Advance(GeneralTimer& m, uint64_t clocks, uint64_t, uint32_t, bool clocked) {
  if (clocked) m.advance(clocks);
}
void Advance(QuadratureEncoder& m, uint64_t clocks, uint64_t, uint32_t, bool clocked) {
  m.advance(clocks, clocked);
}

uint64_t Next_Event(const SysTickTimer& m, uint32_t hz, bool) {
  return m.clocks_to_next_event(hz);
}
uint64_t Next_Event(const UartPort& m, uint32_t hz, bool clocked) {
  return m.clocks_to_next_event(hz, clocked);
}
uint64_t Next_Event(const GeneralTimer& m, uint32_t, bool clocked) {
  return m.clocks_to_next_event(clocked);
}
uint64_t Next_Event(const QuadratureEncoder& m, uint32_t, bool clocked) {
  return m.clocks_to_next_event(clocked);
}

bool Asserting(const SysTickTimer&, unsigned) {
  return false;  // SysTick is an exception of the core, not an interrupt line
}
bool Asserting(const UartPort& uart, unsigned) {
  return uart.interrupt_status() != 0;
}
bool Asserting(const QuadratureEncoder& qei, unsigned) {
  return qei.interrupt_status() != 0;
}
bool Asserting(const GeneralTimer& timer, unsigned source) {
  return timer.interrupt_asserted(source == 0 ? GeneralTimer::kA : GeneralTimer::kB);
}

void Power_On_Reset(SysTickTimer& m) {
  m = SysTickTimer();
}
template <typename Model>
void Power_On_Reset(Model& m) {
  m.power_on_reset();
}

}  // namespace

// SysTick, UART0, Timer0 and QEI1 count on with the clock. The block keeps the clock its model
// has been brought up to; each access, each look at its line or its next event first brings the
// model up to the chip's clock, as one interval: the clock gates and the system clock stay as
// they were at its start, since a change to them (a system control write) first brings every
// block up to that clock.
template <typename Model>
class Chip::CaughtUpBlock final : public BusPeripheral {
 public:
  CaughtUpBlock(Chip& chip, Model& model, std::optional<Gate> gate)
      : chip_(chip), model_(model), gate_(gate) {}
  uint32_t read(uint32_t offset) override {
    catch_up();
    return model_.read(offset);
  }
  void write(uint32_t offset, RegisterWrite w) override {
    catch_up();
    model_.write(offset, w);
  }
  void catch_up() const override {
    const uint64_t now = chip_.clock_;
    if (at_ == now) return;
    const bool clocked = !gate_ || chip_.sysctl_.gate(*gate_, at_) == GateState::kRunning;
    Advance(model_, now - at_, at_, chip_.system_clock_hz(), clocked);
    at_ = now;
  }
  bool has_events() const override { return true; }
  uint64_t clocks_to_next_event() const override {
    catch_up();
    return Next_Event(model_, chip_.system_clock_hz(), !gate_ || chip_.running(*gate_));
  }
  bool asserting(unsigned source) const override {
    catch_up();
    return Asserting(model_, source);
  }
  // The fresh model starts from now, not from clock 0.
  void power_on_reset() override {
    Power_On_Reset(model_);
    at_ = chip_.clock_;
  }

 private:
  Chip& chip_;
  Model& model_;
  std::optional<Gate> gate_;
  mutable uint64_t at_ = 0;
};

Chip::Chip()
    : ports_(make_ports()),
      uart0_("UART0", kUart0Base),
      timer0_("Timer0", kTimer0Base),
      qei1_("QEI1", kQei1Base) {
  build_bus();
}

Chip::~Chip() = default;

// The peripheral table. Adding a peripheral is a row here plus its model (and its clock gate in
// system control).
void Chip::build_bus() {
  auto add = [&](uint32_t base, uint32_t span, const char* name, std::optional<Gate> gate,
                 std::unique_ptr<BusPeripheral> model, const char* no_register,
                 std::array<int, 2> lines) {
    add_row({base, span, name, gate, nullptr, no_register, lines}, std::move(model));
  };
  constexpr const char* kModelFaults = nullptr;  // the model names the offset itself
  constexpr std::array<int, 2> kNoLines = {kNoLine, kNoLine};
  // A counting model's block, remembered for the chip's own catch-up calls.
  auto counting = [&](auto& model, auto*& block, std::optional<Gate> gate) {
    auto made = std::make_unique<std::remove_reference_t<decltype(*block)>>(*this, model, gate);
    block = made.get();
    return made;
  };
  auto line = [](unsigned first, int second = kNoLine) {
    return std::array<int, 2>{static_cast<int>(first), second};
  };
  add(SysTickTimer::kBase, SysTickTimer::kSpan, "SysTick", std::nullopt,
      counting(systick_, systick_block_, std::nullopt), kModelFaults, kNoLines);
  add(kScsStart, kScsEnd - kScsStart + 1, "NVIC/SCB", std::nullopt,
      std::make_unique<NvicBlock>(*this), "no system control space register modelled here",
      kNoLines);
  add(SystemControl::kBase, kBlockSpan, "system control", std::nullopt,
      std::make_unique<SystemControlBlock>(*this), kModelFaults, kNoLines);
  for (unsigned p = 0; p < kGpioPortCount; ++p) {
    const GpioPortRow& row = kGpioPorts[p];
    add(row.base, kBlockSpan, row.name, row.gate, std::make_unique<GpioBlock>(*this, p),
        kModelFaults, line(row.line));
  }
  add(kUart0Base, kBlockSpan, "UART0", Gate::kUart0, counting(uart0_, uart0_block_, Gate::kUart0),
      kModelFaults, line(kUart0Line));
  add(kTimer0Base, kBlockSpan, "Timer0", Gate::kTimer0,
      counting(timer0_, timer0_block_, Gate::kTimer0), kModelFaults,
      line(kTimer0ALine, kTimer0BLine));
  add(kQei1Base, kBlockSpan, "QEI1", Gate::kQei1, counting(qei1_, qei1_block_, Gate::kQei1),
      kModelFaults, line(kQei1Line));
  index_bus();
}

void Chip::add_row(PeripheralSlot row, std::unique_ptr<BusPeripheral> block) {
  row.model = block.get();
  bus_.push_back(row);
  blocks_.push_back(std::move(block));
}

void Chip::add_block(PeripheralSlot row, std::unique_ptr<BusPeripheral> block) {
  if (!is_peripheral(row.base) || row.span == 0 || !is_peripheral(row.base + row.span - 1)) {
    throw std::invalid_argument(std::string(row.name) + ": " + hex32(row.base) + " + " +
                                std::to_string(row.span) +
                                " bytes is not inside the peripheral apertures");
  }
  for (int l : row.lines) {
    if (l != kNoLine && (l < 0 || static_cast<unsigned>(l) >= ExceptionControl::kLines ||
                         line_source_[l].slot != kNoSlot)) {
      throw std::invalid_argument(std::string(row.name) + ": interrupt line " + std::to_string(l) +
                                  " is out of range or taken");
    }
  }
  add_row(row, std::move(block));
  index_bus();
}

// The lookups of the table: the row behind each interrupt line, the first row of each page.
void Chip::index_bus() {
  timed_blocks_.clear();
  for (const PeripheralSlot& slot : bus_) {
    if (slot.model->has_events()) timed_blocks_.push_back(slot.model);
  }
  line_source_.fill({kNoSlot, 0});
  for (unsigned i = 0; i < bus_.size(); ++i) {
    for (unsigned source = 0; source < bus_[i].lines.size(); ++source) {
      const int l = bus_[i].lines[source];
      if (l != kNoLine) line_source_[l] = {static_cast<uint8_t>(i), static_cast<uint8_t>(source)};
    }
  }

  first_slot_.fill(kNoSlot);
  for (unsigned i = bus_.size(); i-- > 0;) {
    const PeripheralSlot& slot = bus_[i];
    for (unsigned page = page_of(slot.base); page <= page_of(slot.base + slot.span - 1); ++page) {
      first_slot_[page] = static_cast<uint8_t>(i);
    }
  }
}

// Every block of the bus table resets its own registers, in place (the table points at the
// models); what the bench keeps in them is theirs to keep.
void Chip::power_on_reset() {
  primask_ = false;
  for (const std::unique_ptr<BusPeripheral>& block : blocks_) block->power_on_reset();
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
  const uint32_t word = address & ~3u;
  const PeripheralSlot& slot = slot_for(word, address, false);
  const uint32_t shift = 8 * (address & 3);
  const uint32_t value = (slot.model->read(word - slot.base) >> shift) & size_mask(size);
  if (log_accesses_) access_log_.push_back({clock_, address, value, false, primask_});
  return value;
}

void Chip::write(uint32_t address, uint32_t value, unsigned size) {
  if (size != 1 && size != 2 && size != 4) {
    bus_fault(address, true, std::to_string(size) + "-byte access (1, 2 or 4 bytes only)");
  }
  if (address % size != 0) {
    bus_fault(address, true, "unaligned " + std::to_string(8 * size) + "-bit access");
  }
  const uint32_t word = address & ~3u;
  const PeripheralSlot& slot = slot_for(word, address, true);
  const uint32_t shift = 8 * (address & 3);
  const RegisterWrite w{(value & size_mask(size)) << shift, size_mask(size) << shift};
  slot.model->write(word - slot.base, w);
  if (log_accesses_)
    access_log_.push_back({clock_, address, value & size_mask(size), true, primask_});
}

// The row that answers a word, once its clock gate lets it: the one lookup of an access.
const PeripheralSlot& Chip::slot_for(uint32_t word, uint32_t fault_address, bool write) const {
  if (!is_peripheral(word)) {
    bus_fault(fault_address, write, "not a peripheral address");
  }
  for (unsigned i = first_slot_[page_of(word)]; i < bus_.size(); ++i) {
    const PeripheralSlot& slot = bus_[i];
    if (!slot.holds(word)) continue;
    if (slot.gate) check_gate(slot, fault_address, write);
    if (slot.no_register != nullptr && !slot.model->answers(word - slot.base)) {
      bus_fault(fault_address, write, slot.no_register);
    }
    return slot;
  }
  bus_fault(fault_address, write, "no peripheral modelled at this address");
}

void Chip::check_gate(const PeripheralSlot& slot, uint32_t address, bool write) const {
  switch (sysctl_.gate(*slot.gate, clock_)) {
    case GateState::kRunning:
      return;
    case GateState::kOff:
      bus_fault(address, write, std::string(slot.name) + " clock not enabled");
    case GateState::kStarting:
      bus_fault(address, write,
                std::string(slot.name) + " clock enabled less than " +
                    std::to_string(SystemControl::kPeripheralStartClocks) +
                    " clocks ago, not yet running");
  }
}

// ---- time
// -----------------------------------------------------------------------------------------

void Chip::advance(uint64_t clocks) {
  clock_ += clocks;
}

void Chip::catch_up_systick() const {
  systick_block_->catch_up();
}

void Chip::catch_up_timer0() const {
  timer0_block_->catch_up();
}

void Chip::catch_up_qei1() const {
  qei1_block_->catch_up();
}

void Chip::catch_up_uart0() const {
  uart0_block_->catch_up();
}

void Chip::catch_up_all() const {
  for (const PeripheralSlot& slot : bus_) slot.model->catch_up();
}

uint64_t Chip::clocks_to_next_systick() const {
  return systick_block_->clocks_to_next_event();
}

uint64_t Chip::clocks_to_next_event() const {
  uint64_t next = UINT64_MAX;
  for (const BusPeripheral* block : timed_blocks_)
    next = std::min(next, block->clocks_to_next_event());
  return next;
}

// ---- interrupts
// -----------------------------------------------------------------------------------

ExceptionControl::LineMask Chip::active_sources() const {
  catch_up_all();
  ExceptionControl::LineMask mask;
  for (const PeripheralSlot& slot : bus_) {
    for (unsigned source = 0; source < slot.lines.size(); ++source) {
      if (slot.lines[source] != kNoLine && slot.model->asserting(source)) {
        mask.set(static_cast<unsigned>(slot.lines[source]));
      }
    }
  }
  return mask;
}

// One line's source alone: the cores ask about one line between every two steps.
bool Chip::source_active(unsigned line) const {
  const LineSource& source = line_source_[line];
  if (source.slot == kNoSlot) return false;
  return bus_[source.slot].model->asserting(source.source);
}

bool Chip::irq_pending(unsigned line) const {
  if (line >= ExceptionControl::kLines) return false;
  return nvic_.software_pending(line) || source_active(line);
}

// ---- pins
// -----------------------------------------------------------------------------------------

unsigned Chip::port_index(char port) const {
  static_assert(kGpioPortCount == 'F' - 'A' + 1, "ports are lettered A..F in order");
  if (port < 'A' || port > 'F') {
    throw std::invalid_argument(std::string("no GPIO port '") + port + "' (ports are A..F)");
  }
  return static_cast<unsigned>(port - 'A');
}

// What the models drive onto a port's pins through the routes above (UART0's transmit line is
// idle high: frames are not shaped bit by bit).
PeripheralDrive Chip::drive_for(unsigned port) const {
  PeripheralDrive drive;
  const GpioPort& gpio = ports_[port];
  if ((gpio.afsel() & gpio.den()) == 0) return drive;  // no pin handed to a peripheral
  const bool timer_on = sysctl_.gate(Gate::kTimer0, clock_) == GateState::kRunning;
  for (const PinRoute& route : kPinRoutes) {
    if (route.port != kGpioPorts[port].letter) continue;
    if (!gpio.alternate_function(route.pin) || gpio.port_control(route.pin) != route.code) {
      continue;
    }
    bool level = true;
    switch (route.signal) {
      case Signal::kUart0Tx:
        level = true;
        break;
      case Signal::kTimer0CcpA:
        level = timer_on && timer0_.ccp_level(GeneralTimer::kA);
        break;
      case Signal::kTimer0CcpB:
        level = timer_on && timer0_.ccp_level(GeneralTimer::kB);
        break;
    }
    drive.driven = static_cast<uint8_t>(drive.driven | (1u << route.pin));
    if (level) drive.levels = static_cast<uint8_t>(drive.levels | (1u << route.pin));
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

bool Chip::routed_to_peripheral(char port, unsigned pin) const {
  const GpioPort& gpio = ports_[port_index(port)];
  if (pin > 7) throw std::invalid_argument("no pin " + std::to_string(pin) + " (pins are 0..7)");
  for (const PinRoute& route : kPinRoutes) {
    if (route.port == port && route.pin == pin && gpio.alternate_function(pin) &&
        gpio.port_control(pin) == route.code) {
      return true;
    }
  }
  return false;
}

const GpioPort& Chip::gpio(char port) const {
  return ports_[port_index(port)];
}

// ---- drive, serial, encoder
// -----------------------------------------------------------------------

void Chip::uart_receive(uint8_t byte) {
  catch_up_uart0();
  uart0_.receive(byte, running(Gate::kUart0));
}

void Chip::qei_count_edges(int64_t edges) {
  catch_up_qei1();
  qei1_.count_edges(edges, running(Gate::kQei1));
}

}  // namespace sim::chip
