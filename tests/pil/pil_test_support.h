// Shared by the PIL tests: where the ARM test images are, and a core on a fresh virtual chip.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "pil/chip_bus.h"
#include "pil/elf_image.h"
#include "pil/emulator.h"
#include "sim/chip/chip.h"

namespace pil_test {

inline std::string Fixture(const std::string& name) {
  return std::string(PIL_FIXTURE_DIR) + "/" + name;
}

// Skips the test when the cross compiler was missing and the image could not be built.
#define PIL_REQUIRE_IMAGE(path)                                         \
  do {                                                                  \
    if (!PIL_HAVE_FIXTURES || !std::filesystem::exists(path)) {         \
      GTEST_SKIP() << "no ARM test image " << (path)                    \
                   << " (arm-none-eabi-gcc missing at configure time)"; \
    }                                                                   \
  } while (0)

// The target preset's image, or a skip when it has not been built.
#define PIL_REQUIRE_TARGET_IMAGE(path)                                                    \
  do {                                                                                    \
    if (!std::filesystem::exists(path)) {                                                 \
      GTEST_SKIP() << "no target image " << (path) << " (build the target preset first)"; \
    }                                                                                     \
  } while (0)

inline std::string Target_Image(const std::string& name) {
  return std::string(MOTORCTL_TARGET_DIR) + "/" + name;
}

// An image on the emulated core with the virtual chip as its bus.
struct Core {
  Core(const std::string& path, pil::Emulator::Options options)
      : image(pil::ElfImage::load(path)),
        bus(chip),
        emulator(std::make_unique<pil::Emulator>(image, bus, std::move(options))) {}

  uint32_t address(const std::string& symbol) const {
    const pil::ElfSymbol* found = image.symbol(symbol);
    if (!found) throw std::runtime_error("test image has no symbol " + symbol);
    return found->address();
  }
  // Reset, then start at `function` instead of the reset handler.
  void start(const std::string& function) {
    emulator->reset();
    emulator->set_core_register(pil::kDebugPc, address(function));
  }
  uint32_t word(const std::string& symbol, unsigned index = 0) {
    uint8_t bytes[4];
    EXPECT_TRUE(emulator->read_memory(address(symbol) + 4 * index, bytes));
    uint32_t value;
    std::memcpy(&value, bytes, 4);
    return value;
  }
  void set_word(const std::string& symbol, uint32_t value) {
    uint8_t bytes[4];
    std::memcpy(bytes, &value, 4);
    ASSERT_TRUE(emulator->write_memory(address(symbol), bytes));
  }
  pil::StopReason run_for(uint64_t clocks) { return emulator->run_until(chip.clock() + clocks); }

  pil::ElfImage image;
  sim::chip::Chip chip;
  pil::ChipBus bus;
  std::unique_ptr<pil::Emulator> emulator;
};

}  // namespace pil_test
