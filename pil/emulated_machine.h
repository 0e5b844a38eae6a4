// The target image as a bench machine: the real ARM code on the emulated core, its peripherals
// the virtual chip, its variables found by the image's symbols. The bench drives it exactly as
// it drives the host build's firmware.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "pil/chip_bus.h"
#include "pil/elf_image.h"
#include "pil/emulator.h"
#include "sim/bench/machine/machine.h"
#include "sim/chip/chip.h"

namespace pil {

// The bench's own (machine.h), by its short name here.
using sim::bench::FirmwareStopped;

class EmulatedMachine : public sim::bench::Machine {
 public:
  struct Options {
    // The function whose branch-to-self is the idle loop, and where start-up hands over.
    std::string main_function = "main";
    // How long start-up (reset to main, main to its idle loop) may take.
    uint64_t boot_clock_limit = 100'000'000;
  };

  // Every variable the bench asks for must be a symbol of the image of exactly its size;
  // otherwise std::runtime_error names the variable and what is wrong. Resets.
  EmulatedMachine(const std::string& elf_path, std::vector<sim::bench::VarInfo> variables);
  EmulatedMachine(const std::string& elf_path, std::vector<sim::bench::VarInfo> variables,
                  Options options);

  sim::chip::Chip& chip() override { return *chip_; }
  const std::vector<sim::bench::VarInfo>& variables() const override { return variables_; }
  uint64_t read_raw(const sim::bench::VarInfo& var, unsigned index) override;
  void write_raw(const sim::bench::VarInfo& var, unsigned index, uint64_t bits) override;

  // A fresh chip, the image loaded and the core reset; the reset path runs up to main's first
  // instruction, so start values are in place and writes made now land before main starts.
  void reset() override;
  // main's start-up, up to its idle loop: the first time the loop's back edge is reached
  // (idle_loop.h), as the host build stops at the first idle point.
  void boot() override;
  void run(uint64_t clocks) override;
  uint64_t ticks() const override { return emulator_->systick_entries(); }

  // The receive line of UART0 carries bytes back to back at the line rate the firmware set up,
  // for as long as the machine runs: a load on the UART0 interrupt that must not disturb the tick.
  void set_rx_flood(bool on) { rx_flood_ = on; }
  uint64_t rx_flood_bytes() const { return flood_sent_; }

  Emulator& emulator() { return *emulator_; }
  const ElfImage& image() const { return image_; }

 private:
  uint32_t element_address(const sim::bench::VarInfo& var, unsigned index) const;
  std::string where() const;
  // The bench's tick hooks, as they stand now, to the emulator.
  void pass_tick_hooks();
  // When the next flood byte arrives; empty without a flood or before UART0 is set up.
  std::optional<uint64_t> next_flood_byte();

  ElfImage image_;
  Options options_;
  std::vector<sim::bench::VarInfo> variables_;
  std::vector<uint32_t> addresses_;
  uint32_t main_address_ = 0;
  uint32_t idle_branch_ = 0;  // the back edge of main's endless loop
  std::unique_ptr<sim::chip::Chip> chip_;
  std::unique_ptr<ChipBus> bus_;
  std::unique_ptr<Emulator> emulator_;

  static constexpr char kFloodPattern[] = "flood 0123456789\r\n";
  bool rx_flood_ = false;
  std::optional<uint64_t> flood_next_;
  uint64_t flood_frame_clocks_ = 0;
  uint64_t flood_sent_ = 0;
};

}  // namespace pil
