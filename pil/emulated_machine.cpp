/*
 * Presents a firmware image to the bench as a machine. Construction ties each requested variable
 * to its symbol, finds the idle loop of the main function and builds chip, bus and emulator in
 * that order. After that, reset() runs to main, boot() runs on to the idle loop and run() advances
 * the clock, feeding UART0 bytes when the flood is on. A fault loop, or a start-up that exceeds
 * its limit, surfaces as FirmwareStopped.
 */
#include "pil/emulated_machine.h"

#include <algorithm>
#include <cstring>

#include "pil/idle_loop.h"

namespace pil {

using sim::bench::VarInfo;

namespace {

const char* Type_Name(sim::bench::VarType type) {
  switch (type) {
    case sim::bench::VarType::U8:
      return "U8";
    case sim::bench::VarType::I32:
      return "I32";
    case sim::bench::VarType::U32:
      return "U32";
    case sim::bench::VarType::F64:
      return "F64";
  }
  return "?";
}

}  // namespace

EmulatedMachine::EmulatedMachine(const std::string& elf_path, std::vector<VarInfo> variables)
    : EmulatedMachine(elf_path, std::move(variables), Options{}) {}

EmulatedMachine::EmulatedMachine(const std::string& elf_path, std::vector<VarInfo> variables,
                                 Options options)
    : image_(ElfImage::load(elf_path)),
      options_(std::move(options)),
      variables_(std::move(variables)) {
  for (const VarInfo& var : variables_) {
    const ElfSymbol* symbol = image_.symbol(var.name);
    if (!symbol) {
      throw std::runtime_error(image_.name() + ": the image has no variable " + var.name);
    }
    // Widened before multiplying so that large dimensions cannot wrap at 32 bits.
    const uint64_t expected = uint64_t{sim::bench::size_of(var.type)} * var.rows * var.cols;
    if (symbol->size != expected) {
      throw std::runtime_error(image_.name() + ": variable " + var.name + " has " +
                               std::to_string(symbol->size) + " bytes, the bench expects " +
                               std::to_string(expected) + " (" + Type_Name(var.type) + " " +
                               std::to_string(var.rows) + "x" + std::to_string(var.cols) + ")");
    }
    if (symbol->type != SymbolType::Object) {
      throw std::runtime_error(image_.name() + ": symbol " + var.name + " is not a variable");
    }
    // Pushed in the order of variables_, so both vectors share one index; element_address()
    // depends on that.
    addresses_.push_back(symbol->value);
  }
  const ElfSymbol* main = image_.symbol(options_.main_function);
  if (!main || main->type != SymbolType::Function) {
    throw std::runtime_error(image_.name() + ": the image has no function " +
                             options_.main_function);
  }
  main_address_ = main->address();
  const std::optional<uint32_t> back_edge = Find_Loop_Back_Edge(image_, *main);
  if (!back_edge) {
    throw std::runtime_error(image_.name() + ": " + options_.main_function +
                             " has no endless loop to idle in (no backward branch)");
  }
  idle_branch_ = *back_edge;
  Emulator::Options emulator_options;
  // Half-open range: a branch-to-self outside main's own code counts as a halt loop, not as
  // idling.
  emulator_options.idle_range = std::pair{main_address_, main_address_ + main->size};
  emulator_options.loop_edge = idle_branch_;
  // The emulator's constructor already reads the clock through the bus, so a chip must exist here,
  // although reset() replaces it below.
  chip_ = std::make_unique<sim::chip::Chip>();
  bus_ = std::make_unique<ChipBus>(*chip_);
  emulator_ = std::make_unique<Emulator>(image_, *bus_, emulator_options);
  reset();
}

// The slot is var's position inside variables_, so var must refer to an entry of variables(), not
// to a copy. Element 5 of a 4-byte variable at 0x20000100 is at 0x20000114.
uint32_t EmulatedMachine::element_address(const VarInfo& var, unsigned index) const {
  const size_t slot = static_cast<size_t>(&var - variables_.data());
  if (slot >= variables_.size() || index >= var.rows * var.cols) {
    throw std::out_of_range("no element " + std::to_string(index) + " of " + var.name);
  }
  return addresses_[slot] + sim::bench::size_of(var.type) * index;
}

// Bytes beyond the variable's size stay zero, with no sign extension: on a little-endian host an
// I32 of -1 returns 0x00000000FFFFFFFF.
uint64_t EmulatedMachine::read_raw(const VarInfo& var, unsigned index) {
  uint8_t bytes[8] = {};
  const uint32_t address = element_address(var, index);
  if (!emulator_->read_memory(address, std::span(bytes, sim::bench::size_of(var.type)))) {
    throw std::out_of_range(var.name + " at " + hex32(address) + " is not in emulated memory");
  }
  uint64_t bits = 0;
  std::memcpy(&bits, bytes, sizeof bits);
  return bits;
}

// Takes the first size_of bytes of bits, the low ones on a little-endian host. Variables in flash
// can be read but are refused here.
void EmulatedMachine::write_raw(const VarInfo& var, unsigned index, uint64_t bits) {
  uint8_t bytes[8];
  std::memcpy(bytes, &bits, sizeof bytes);
  const uint32_t address = element_address(var, index);
  if (!emulator_->write_memory(address, std::span(bytes, sim::bench::size_of(var.type)))) {
    throw std::out_of_range(var.name + " at " + hex32(address) + " is not writable RAM");
  }
}

std::string EmulatedMachine::where() const {
  const uint32_t pc = emulator_->core_register(kDebugPc) & ~1u;
  const ElfSymbol* function = image_.function_containing(pc);
  return "PC " + hex32(pc) + (function ? " in " + function->name : "");
}

void EmulatedMachine::pass_tick_hooks() {
  emulator_->on_systick_entry = before_tick;
  emulator_->on_systick_return = after_tick;
}

void EmulatedMachine::reset() {
  pass_tick_hooks();
  // The due time counts on the old chip's clock, so it means nothing on the new one.
  flood_next_.reset();
  flood_sent_ = 0;
  chip_ = std::make_unique<sim::chip::Chip>();
  // The emulator keeps its pointer to this bus, so the chip is swapped behind it. This must
  // precede the emulator's reset, which takes its clock from the bus.
  bus_->attach(*chip_);
  emulator_->reset();
  const StopReason reason =
      emulator_->run_to(main_address_, chip_->clock() + options_.boot_clock_limit);
  if (reason == StopReason::HaltLoop) {
    throw FirmwareStopped(image_.name() + ": the reset path stopped in a fault loop before " +
                          options_.main_function + " (" + where() + ")");
  }
  if (reason != StopReason::AddressReached) {
    throw FirmwareStopped(image_.name() + ": the reset path did not reach " +
                          options_.main_function + " within " +
                          std::to_string(options_.boot_clock_limit) + " clocks (" + where() + ")");
  }
}

void EmulatedMachine::boot() {
  pass_tick_hooks();
  const StopReason reason =
      emulator_->run_to(idle_branch_, chip_->clock() + options_.boot_clock_limit);
  if (reason == StopReason::HaltLoop) {
    throw FirmwareStopped(
        image_.name() + ": the firmware stopped in a fault loop during start-up (" + where() + ")");
  }
  if (reason != StopReason::AddressReached) {
    throw FirmwareStopped(image_.name() + ": " + options_.main_function +
                          " did not reach its idle loop within " +
                          std::to_string(options_.boot_clock_limit) + " clocks (" + where() + ")");
  }
}

// Runs in slices that end at the next flood byte or at the end. A slice can overshoot, since an
// active handler is finished first, so several bytes may be due at once.
void EmulatedMachine::run(uint64_t clocks) {
  pass_tick_hooks();
  const uint64_t end = chip_->clock() + clocks;
  while (true) {
    const std::optional<uint64_t> next_byte = next_flood_byte();
    const uint64_t until = next_byte ? std::min(end, *next_byte) : end;
    const StopReason reason = emulator_->run_until(until);
    if (reason == StopReason::HaltLoop) {
      throw FirmwareStopped(image_.name() + ": the firmware stopped in a fault loop after tick " +
                            std::to_string(ticks()) + " (" + where() + ")");
    }
    // Every frame due by now arrives, the next one a frame time after it.
    while (next_byte && flood_next_ && *flood_next_ <= chip_->clock()) {
      // The minus one leaves out the terminating NUL: the pattern has 18 characters, so byte 18
      // starts again at its first.
      chip_->uart_receive(kFloodPattern[flood_sent_++ % (sizeof kFloodPattern - 1)]);
      *flood_next_ += flood_frame_clocks_;
    }
    // Tested after delivery, so a byte due exactly at the end still arrives in this run.
    if (chip_->clock() >= end) break;
  }
}

std::optional<uint64_t> EmulatedMachine::next_flood_byte() {
  if (!rx_flood_) return std::nullopt;
  // One frame time of the line as UART0 is set up now; nothing arrives before it is set up.
  const sim::chip::UartPort& uart = chip_->uart0();
  // Multiplying before dividing keeps the divisor's fraction: 16 * 555 / 64 gives 138 clocks,
  // where 555 / 64 first would give 128.
  const uint64_t bit = uint64_t{uart.high_speed() ? 8u : 16u} * uart.divisor_64ths() / 64;
  flood_frame_clocks_ = bit * uart.frame_bits();
  // A zero frame time would also keep the delivery loop in run() from ever advancing.
  if (flood_frame_clocks_ == 0) return std::nullopt;
  // Set only once; from then on run() moves it forward frame by frame.
  if (!flood_next_) flood_next_ = chip_->clock() + flood_frame_clocks_;
  return flood_next_;
}

}  // namespace pil
