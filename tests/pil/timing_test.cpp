// The timing model on short pieces of code (fixtures/timing.S): IT blocks, branch refill, the
// flash prefetch buffer, load/store pipelining, and exceptions at the end of an IT block.
#include <gtest/gtest.h>

#include <string>

#include "pil_test_support.h"

namespace {

using pil_test::Core;

constexpr uint64_t kLimit = 100000;

class Timing : public ::testing::Test {
 protected:
  void SetUp() override {
    PIL_REQUIRE_IMAGE(path);
    core = std::make_unique<Core>(path, pil::Emulator::Options{});
  }
  // Runs `function` up to `label`; the clock is then at `label`'s instruction.
  void run_to(const std::string& label) {
    ASSERT_EQ(core->emulator->run_to(core->address(label), core->chip.clock() + kLimit),
              pil::StopReason::AddressReached)
        << label;
  }
  std::string path = pil_test::Fixture("timing.elf");
  std::unique_ptr<Core> core;
};

struct Piece {
  const char* name;
  uint64_t cycles, instructions, skipped;
};

class TimedPiece : public Timing, public ::testing::WithParamInterface<Piece> {};

TEST_P(TimedPiece, CostsWhatTheModelSays) {
  const Piece& p = GetParam();
  core->start(p.name);
  run_to(std::string(p.name) + "_from");
  const pil::RunStats before = core->emulator->stats();
  run_to(std::string(p.name) + "_to");
  const pil::RunStats& after = core->emulator->stats();
  EXPECT_EQ(after.cycles - before.cycles, p.cycles);
  EXPECT_EQ(after.instructions - before.instructions, p.instructions);
  EXPECT_EQ(after.it_skipped - before.it_skipped, p.skipped);
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, TimedPiece,
    ::testing::Values(
        // IT 1, two slots executed, two skipped at 1 each.
        Piece{"it_alternate", 5, 3, 2},
        // IT 1 and four skipped slots, a 32-bit one among them.
        Piece{"it_all_fail", 5, 1, 4},
        // CMP 1, IT folded onto it, one slot executed and one skipped.
        Piece{"it_folded", 3, 3, 1},
        // 3 taken iterations of SUBS 1 + BNE 1 + P 1, the last BNE not taken; the line stays
        // in the buffer.
        Piece{"loop_one_line", 3 * 3 + 2, 8, 0},
        // 6 NOPs, SUBS, BNE: 8 + P per taken iteration; two lines, both buffered.
        Piece{"loop_two_lines", 2 * 9 + 8, 24, 0},
        // 10 NOPs, SUBS, BNE over three lines: every back edge waits for the flash.
        Piece{"loop_three_lines", 2 * (12 + 1 + 1) + 12, 36, 0},
        // B 1 + P 1 + 1 for the unaligned 32-bit target, then ADD.W 1.
        Piece{"wide_target", 4, 2, 0},
        // LDR 2, LDR 1, STR 1, LDR 1, LDR (address just loaded) 2, STR reg 1, LDR (after a
        // register-offset store) 2, literal LDR 1 + 1 flash wait.
        Piece{"loads", 12, 8, 0}),
    [](const ::testing::TestParamInfo<Piece>& info) { return std::string(info.param.name); });

TEST_F(Timing, ExceptionIsTakenWhereTheItBlockEnds) {
  pil::Emulator::Options options;
  options.irq_lines = {5};
  core = std::make_unique<Core>(path, options);
  core->start("it_then_pend");
  run_to("it_then_pend_to");
  EXPECT_EQ(core->emulator->entries(pil::kFirstInterrupt + 5), 1u);
  EXPECT_EQ(core->word("uart_return_address"), core->address("it_then_pend_after"))
      << "the interrupt pended in the block waits for its end, not for later instructions";
}

}  // namespace
