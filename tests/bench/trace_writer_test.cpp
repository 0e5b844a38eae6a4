// The trace formatted behind the run, by worker threads in batches, is the trace formatted line
// by line as each tick ends: the same bytes, in tick order, the last partial batch included.
#include "sim/bench/outputs/trace_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "board/state_table.h"
#include "sim/bench/machine/host_machine.h"
#include "sim/bench/runner/session.h"

int motorctl_main();
extern "C" void SysTickIntHandler();
extern "C" void UART0IntHandler();

namespace {

TEST(TraceWriter, LinesFormattedBehindTheRunAreTheLinesFormattedInPlace) {
  sim::bench::HostMachine machine({motorctl_main, SysTickIntHandler, UART0IntHandler,
                                   state_table::entries(), state_table::restore_start_values});
  sim::bench::TraceWriter in_place(machine, 0), behind(machine, 3);
  std::string expected, got;
  sim::bench::SessionConfig config;
  config.ticks = 1100;  // four batches and a part of one
  for (const char* set : {"Controller=1", "Velocity_Position=1", "Set_Position=400@100"}) {
    config.writes.push_back(sim::bench::Parse_Set(machine, set));
  }
  config.at_tick_end = [&](uint64_t tick, std::string_view) {
    // Telemetry of changing length, escapes among it, so each line finds its own bytes.
    std::string telemetry = std::to_string(tick * tick);
    if (tick % 7 == 0) telemetry += "\"\\\r\n\x01";
    in_place.append(expected, tick, telemetry);
    behind.append(got, tick, telemetry);
  };
  sim::bench::Run_Session(machine, config);
  behind.finish(got);
  EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 1100);
  EXPECT_EQ(got, expected);
}

}  // namespace
