// A fresh virtual chip with the firmware's register primitive bound to it.
#pragma once

#include <gtest/gtest.h>

#include "sim/chip/chip.h"
#include "sim/chip/host_binding.h"

namespace chip_test {

class BoundChip : public ::testing::Test {
 protected:
  void SetUp() override { sim::chip::bind(&chip); }
  void TearDown() override { sim::chip::bind(nullptr); }

  uint32_t reg(uint32_t address) { return chip.read32(address); }

  sim::chip::Chip chip;
};

}  // namespace chip_test
