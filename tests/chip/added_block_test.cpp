// A block added to the bus table is reached the way the chip's own are: its registers through the
// bus, its interrupt line in the NVIC and the line pending, its next event in the chip's, and
// the reset pin. What a new peripheral needs besides its model is its row.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "sim/chip/chip.h"

namespace chip_test {
namespace {

constexpr uint32_t kBase = 0x40038000;  // ADC0's block, which the chip does not model
constexpr unsigned kLine = 14;          // ADC0 sample sequencer 0
constexpr uint32_t kStart = 0x000;      // write 1: convert
constexpr uint32_t kStatus = 0x004;     // 1 once the conversion is done
constexpr uint64_t kConversionClocks = 1000;
constexpr uint32_t kIspr0 = 0xE000E200;

// A converter that takes kConversionClocks per conversion, counting time as the chip's counting
// blocks do: it catches up from the chip's clock when looked at.
class Converter final : public sim::chip::BusPeripheral {
 public:
  explicit Converter(const sim::chip::Chip& chip) : chip_(chip) {}
  uint32_t read(uint32_t offset) override {
    catch_up();
    return offset == kStatus ? done_ : 0;
  }
  void write(uint32_t offset, sim::chip::RegisterWrite w) override {
    catch_up();
    if (offset == kStart && (w.ones() & 1)) {
      converting_ = true;
      left_ = kConversionClocks;
    }
  }
  void power_on_reset() override {
    at_ = chip_.clock();
    converting_ = false;
    done_ = 0;
  }
  void catch_up() const override {
    const uint64_t passed = chip_.clock() - at_;
    at_ = chip_.clock();
    if (!converting_) return;
    if (passed < left_) {
      left_ -= passed;
      return;
    }
    converting_ = false;
    done_ = 1;
  }
  bool has_events() const override { return true; }
  uint64_t clocks_to_next_event() const override {
    catch_up();
    return converting_ ? left_ : UINT64_MAX;
  }
  bool asserting(unsigned) const override {
    catch_up();
    return done_ != 0;
  }

 private:
  const sim::chip::Chip& chip_;
  mutable uint64_t at_ = chip_.clock();
  mutable bool converting_ = false;
  mutable uint64_t left_ = 0;
  mutable uint32_t done_ = 0;
};

sim::chip::PeripheralSlot Row(int line = static_cast<int>(kLine)) {
  return {kBase, 0x1000, "ADC0", std::nullopt, nullptr, nullptr, {line, sim::chip::kNoLine}};
}

TEST(AddedBlock, IsReachedByTheBusItsLineItsEventsAndTheReset) {
  sim::chip::Chip chip;
  chip.add_block(Row(), std::make_unique<Converter>(chip));
  chip.write32(kBase + kStart, 1);
  chip.advance(10);
  EXPECT_EQ(chip.clocks_to_next_event(), kConversionClocks - 10);
  EXPECT_FALSE(chip.irq_pending(kLine));

  chip.advance(chip.clocks_to_next_event());
  EXPECT_EQ(chip.read32(kBase + kStatus), 1u);
  EXPECT_TRUE(chip.irq_pending(kLine));
  EXPECT_EQ(chip.read32(kIspr0), 1u << kLine) << "the NVIC shows its source";
  EXPECT_EQ(chip.clocks_to_next_event(), UINT64_MAX);

  chip.power_on_reset();
  EXPECT_EQ(chip.read32(kBase + kStatus), 0u);
  EXPECT_FALSE(chip.irq_pending(kLine));
}

TEST(AddedBlock, ARowOutsideTheAperturesOrOnATakenLineIsRefused) {
  sim::chip::Chip chip;
  sim::chip::PeripheralSlot outside = Row();
  outside.base = 0x20000000;
  EXPECT_THROW(chip.add_block(outside, std::make_unique<Converter>(chip)), std::invalid_argument);
  EXPECT_THROW(chip.add_block(Row(static_cast<int>(sim::chip::Chip::kUart0Line)),
                              std::make_unique<Converter>(chip)),
               std::invalid_argument);
}

}  // namespace
}  // namespace chip_test
