// The exception engine on a test image whose handlers record what the core handed them.
#include <gtest/gtest.h>

#include <vector>

#include "pil_test_support.h"

namespace {

using pil_test::Core;

constexpr uint32_t kStackTop = 0x20001800;
constexpr uint32_t kKnown[6] = {0x10101010, 0x11111111, 0x12121212,
                                0x13131313, 0x1C1C1C1C, 0x1E1E1E1E};  // r0-r3, r12, lr
constexpr uint64_t kPeriod = 10000;                                   // reload 9999

class ExceptionEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    PIL_REQUIRE_IMAGE(path);
    pil::Emulator::Options options;
    options.irq_lines = {5, 6};
    core = std::make_unique<Core>(path, options);
  }
  std::string path = pil_test::Fixture("exceptions.elf");
  std::unique_ptr<Core> core;
};

TEST_F(ExceptionEngine, SysTickFiresEveryReloadPlusOneClocks) {
  core->start("thread_plain");
  std::vector<uint64_t> entries;
  core->emulator->on_systick_entry = [&](uint64_t) { entries.push_back(core->chip.clock()); };
  core->run_for(20 * kPeriod);
  ASSERT_GE(entries.size(), 19u);
  for (size_t n = 1; n < entries.size(); n++) {
    EXPECT_EQ(entries[n] - entries[n - 1], kPeriod) << "between entries " << n - 1 << " and " << n;
  }
  EXPECT_EQ(core->emulator->systick_entries(), entries.size());
  EXPECT_EQ(core->word("systick_count"), entries.size());
}

struct FrameCase {
  const char* thread;
  uint32_t thread_sp;
  uint32_t exc_return;
  bool realigned;
  bool extended;
};

class ExceptionFrame : public ExceptionEngine, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(ExceptionFrame, IsStackedAsTheCoreDoesAndUnstackedOnReturn) {
  const FrameCase& c = GetParam();
  core->start(c.thread);
  core->run_for(kPeriod + kPeriod / 2);
  ASSERT_EQ(core->word("systick_count"), 1u);

  const uint32_t size = c.extended ? 104 : 32;
  EXPECT_EQ(core->word("systick_sp"), (c.thread_sp - size) & ~7u);
  EXPECT_EQ(core->word("systick_lr"), c.exc_return);
  EXPECT_EQ(core->word("systick_ipsr"), 15u);
  for (unsigned n = 0; n < 6; n++) EXPECT_EQ(core->word("systick_frame", n), kKnown[n]) << n;
  EXPECT_EQ(core->word("systick_frame", 6), core->address("idle_loop"));
  const uint32_t xpsr = core->word("systick_frame", 7);
  EXPECT_EQ(xpsr & 0x1FF, 0u) << "interrupted thread mode";
  EXPECT_NE(xpsr & (1u << 24), 0u) << "Thumb state";
  EXPECT_EQ((xpsr >> 9) & 1, c.realigned ? 1u : 0u) << "realignment flag";
  if (c.extended) {
    EXPECT_EQ(core->word("systick_frame", 8), 0x3F800000u) << "s0 = 1.0f";
  }

  // Back in thread mode: the handler's clobbering undone, the stack where it was.
  pil::Emulator& e = *core->emulator;
  EXPECT_TRUE(e.active_exceptions().empty());
  EXPECT_EQ(e.core_register(13), c.thread_sp);
  for (unsigned n = 0; n < 4; n++) EXPECT_EQ(e.core_register(n), kKnown[n]) << "r" << n;
  EXPECT_EQ(e.core_register(12), kKnown[4]);
  EXPECT_EQ(e.core_register(pil::kDebugXpsr) & 0x1FF, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Threads, ExceptionFrame,
    ::testing::Values(FrameCase{"thread_plain", kStackTop, 0xFFFFFFF9, false, false},
                      FrameCase{"thread_misaligned", kStackTop - 4, 0xFFFFFFF9, true, false},
                      FrameCase{"thread_fp", kStackTop, 0xFFFFFFE9, false, true}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.thread); });

TEST_F(ExceptionEngine, SysTickPreemptsTheLowerPriorityUartHandler) {
  core->start("thread_pend_uart");
  core->set_word("uart_waits_for_systick", 1);  // the UART handler spins until a tick
  core->run_for(kPeriod + kPeriod / 2);         // one tick: the handlers keep its records
  EXPECT_EQ(core->word("uart_count"), 1u);
  EXPECT_EQ(core->word("systick_count"), 1u);
  EXPECT_EQ(core->word("uart_lr"), 0xFFFFFFF9u);
  EXPECT_EQ(core->word("uart_ipsr"), 21u);
  // SysTick came in on top of the UART handler: return to handler mode, IPSR 21 stacked.
  EXPECT_EQ(core->word("systick_lr"), 0xFFFFFFF1u);
  EXPECT_EQ(core->word("systick_frame", 7) & 0x1FF, 21u);
  const pil::ElfSymbol* uart = core->image.symbol("uart_handler");
  const uint32_t resume_at = core->word("systick_frame", 6);
  EXPECT_GE(resume_at, uart->address());
  EXPECT_LT(resume_at, uart->address() + uart->size);
}

TEST_F(ExceptionEngine, UartPendedInSysTickWaitsAndTailChains) {
  core->start("thread_plain");
  core->set_word("pend_uart_in_systick", 1);
  core->run_for(kPeriod + kPeriod / 2);
  EXPECT_EQ(core->word("systick_count"), 1u);
  EXPECT_EQ(core->word("uart_count"), 1u);
  // No pre-emption (the UART handler returns to thread mode) and no second frame: the UART
  // handler runs on the frame SysTick was entered with.
  EXPECT_EQ(core->word("uart_lr"), 0xFFFFFFF9u);
  EXPECT_EQ(core->word("uart_sp"), core->word("systick_sp"));
  for (unsigned n = 0; n < 8; n++) {
    EXPECT_EQ(core->word("uart_frame", n), core->word("systick_frame", n)) << n;
  }
  EXPECT_EQ(core->emulator->stats().tail_chains, 1u);
  EXPECT_EQ(core->emulator->stats().exceptions, 2u);
}

TEST_F(ExceptionEngine, PrimaskKeepsSysTickPendingAndTheChipInformed) {
  core->start("thread_masked");
  core->run_for(5 * kPeriod);
  EXPECT_EQ(core->word("systick_count"), 0u);
  EXPECT_TRUE(core->emulator->primask());
  EXPECT_TRUE(core->chip.primask());
  EXPECT_TRUE(core->chip.systick_pending());
}

TEST_F(ExceptionEngine, IdleLoopIsSkippedInTimeAndTicksAreMeasured) {
  core->start("thread_plain");
  core->run_for(1000 * kPeriod);
  const pil::Emulator& e = *core->emulator;
  EXPECT_NEAR(static_cast<double>(e.systick_entries()), 1000.0, 1.0);
  const pil::TickStats& t = e.tick_stats();
  EXPECT_EQ(t.runs, e.systick_entries());
  EXPECT_GT(t.min_instructions, 100u);  // the handler copies a 26-word frame
  EXPECT_EQ(t.min_instructions, t.max_instructions) << "the handler takes one path";
  EXPECT_EQ(t.total_instructions, t.runs * t.min_instructions);
  EXPECT_GT(t.min_cycles, t.min_instructions);
  // Between ticks only the idle loop runs, and it is not emulated iteration by iteration.
  EXPECT_LT(e.stats().instructions, t.total_instructions + 100);
  EXPECT_GT(e.stats().idle_clocks, 900 * kPeriod);
}

TEST_F(ExceptionEngine, RunToIdleStopsAtTheFirstIdleLoopWithNothingToTake) {
  core->start("thread_plain");
  EXPECT_EQ(core->emulator->run_to_idle(core->chip.clock() + 100 * kPeriod),
            pil::StopReason::IdleReached);
  EXPECT_EQ(core->emulator->core_register(pil::kDebugPc) & ~1u, core->address("idle_loop"));
  EXPECT_EQ(core->emulator->systick_entries(), 0u);
}

TEST_F(ExceptionEngine, StackHighWaterIsTheDeepestFrame) {
  core->start("thread_plain");
  core->run_for(3 * kPeriod);
  const auto use = core->emulator->stack_use();
  ASSERT_TRUE(use.has_value());
  EXPECT_EQ(use->top, kStackTop);
  EXPECT_EQ(use->bytes_used(), 32u) << "one basic frame, nothing else pushed";
}

}  // namespace
