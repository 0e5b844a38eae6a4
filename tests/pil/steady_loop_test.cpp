// The steady background loop: a loop that leaves everything as it found it is counted in time
// instead of emulated, with exactly the figures of emulating every iteration; a loop that
// changes something, or reads a register that moves by itself, is emulated throughout.
#include <gtest/gtest.h>

#include "pil/idle_loop.h"
#include "pil_test_support.h"

namespace {

using pil_test::Core;
using pil_test::Fixture;

struct Outcome {
  pil::RunStats stats;
  pil::TickStats tick;
  uint64_t clock = 0;
  uint32_t ticks = 0, copy = 0;
  uint32_t stack_used = 0;
};

// Runs `loop` in uneven slices, as the bench does, with or without looking for a steady loop.
Outcome Run_Loop(const std::string& loop, bool skip) {
  const std::string path = Fixture("steady_loops.elf");
  pil::ElfImage probe = pil::ElfImage::load(path);
  pil::Emulator::Options options;
  if (skip) options.loop_edge = probe.symbol(loop + "_edge")->address();
  Core core(path, options);
  core.start(loop + "_start");
  for (uint64_t slice : {1234u, 50000u, 99999u, 5000u, 77777u, 200000u}) core.run_for(slice);
  Outcome out;
  out.stats = core.emulator->stats();
  out.tick = core.emulator->tick_stats();
  out.clock = core.chip.clock();
  out.ticks = core.word("ticks");
  out.copy = core.word("copy");
  out.stack_used = core.emulator->stack_use()->bytes_used();
  return out;
}

TEST(SteadyLoop, SkipsOnlyALoopThatChangesNothingAndChangesNoFigure) {
  PIL_REQUIRE_IMAGE(Fixture("steady_loops.elf"));
  // "enter" repeats its registers and memory from its first pass, which the loop enters by a
  // jump: a pass is the next one's model only when the timing state is the same too.
  const struct {
    const char* loop;
    bool steady;
  } cases[] = {{"copy", true}, {"count", false}, {"poll", false}, {"enter", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.loop);
    const Outcome emulated = Run_Loop(c.loop, false);
    const Outcome skipped = Run_Loop(c.loop, true);
    EXPECT_EQ(emulated.stats.steady_loop_clocks, 0u);
    if (c.steady) {
      // Most of the time is the loop's: nearly all of it is counted, not emulated.
      EXPECT_GT(skipped.stats.steady_loop_clocks, skipped.clock / 2);
    } else {
      EXPECT_EQ(skipped.stats.steady_loop_clocks, 0u);
    }
    EXPECT_EQ(skipped.clock, emulated.clock);
    EXPECT_EQ(skipped.stats.instructions, emulated.stats.instructions);
    EXPECT_EQ(skipped.stats.cycles, emulated.stats.cycles);
    EXPECT_EQ(skipped.stats.it_skipped, emulated.stats.it_skipped);
    EXPECT_EQ(skipped.stats.exceptions, emulated.stats.exceptions);
    EXPECT_EQ(skipped.stats.max_systick_latency, emulated.stats.max_systick_latency);
    EXPECT_EQ(skipped.tick.total_cycles, emulated.tick.total_cycles);
    EXPECT_EQ(skipped.ticks, emulated.ticks);
    EXPECT_GT(emulated.ticks, 80u);  // 433,010 clocks at 5000 per tick
    EXPECT_EQ(skipped.copy, emulated.copy);
    EXPECT_EQ(skipped.stack_used, emulated.stack_used);
  }
}

// The LED demonstration, whose background loop copies SysTick's reload value: its blinking and
// its figures are those of emulating every iteration.
TEST(SteadyLoop, TickblinkBlinksAsWhenEveryIterationRuns) {
  const std::string path = pil_test::Target_Image("tickblink.elf");
  PIL_REQUIRE_TARGET_IMAGE(path);
  struct Blink {
    std::vector<std::pair<uint64_t, bool>> edges;
    pil::RunStats stats;
  };
  auto run = [&](bool skip) {
    pil::ElfImage probe = pil::ElfImage::load(path);
    pil::Emulator::Options options;
    if (skip) options.loop_edge = pil::Find_Loop_Back_Edge(probe, *probe.symbol("main"));
    Core core(path, options);
    core.run_for(30'000'000);  // 0.375 s at 80 MHz: 37 ticks
    Blink blink;
    for (const sim::chip::PinEvent& e : core.chip.pin_events()) {
      if (e.port == 'F' && e.pin == 1) blink.edges.emplace_back(e.clock, e.level);
    }
    blink.stats = core.emulator->stats();
    return blink;
  };
  const Blink emulated = run(false), skipped = run(true);
  EXPECT_GT(skipped.stats.steady_loop_clocks, 29'000'000u);
  EXPECT_GT(emulated.edges.size(), 30u);
  EXPECT_EQ(skipped.edges, emulated.edges);
  EXPECT_EQ(skipped.stats.instructions, emulated.stats.instructions);
  EXPECT_EQ(skipped.stats.cycles, emulated.stats.cycles);
  EXPECT_EQ(skipped.stats.max_systick_latency, emulated.stats.max_systick_latency);
}

}  // namespace
