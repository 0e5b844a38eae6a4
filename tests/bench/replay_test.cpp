// Replay of hand-made encoder fixtures: traces whose values follow from the firmware's rules.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "board/state_table.h"
#include "sim/bench/machine/host_machine.h"
#include "sim/bench/machine/variable_values.h"
#include "sim/bench/runner/session.h"
#include "tests/bench/trace_lines.h"

int motorctl_main();
extern "C" void SysTickIntHandler();
extern "C" void UART0IntHandler();

std::string Json_Of(double value) {
  return sim::bench::Json_Double(value);
}

namespace {

using sim::bench::EncoderReading;

class Replay : public ::testing::Test {
 protected:
  Replay()
      : machine({motorctl_main, SysTickIntHandler, UART0IntHandler, state_table::entries(),
                 state_table::restore_start_values}) {}

  std::vector<TraceLine> Run(std::vector<EncoderReading> rows, std::vector<std::string> sets = {}) {
    sim::bench::SessionConfig config;
    config.replay = rows;
    config.trace_path = trace_path;
    for (const std::string& s : sets) config.writes.push_back(sim::bench::Parse_Set(machine, s));
    sim::bench::Run_Session(machine, config);
    return Read_Trace(trace_path);
  }

  ~Replay() override { std::remove(trace_path.c_str()); }

  sim::bench::HostMachine machine;
  // One file per process: ctest runs these cases side by side.
  std::string trace_path =
      ::testing::TempDir() + "replay_trace_" + std::to_string(::getpid()) + ".jsonl";
};

TEST_F(Replay, StartValues) {
  const auto trace = Run({{0, 1, 0}, {0, 1, 0}, {0, 1, 0}});
  ASSERT_EQ(trace.size(), 3u);
  for (size_t n = 0; n < trace.size(); n++) {
    const TraceLine& t = trace[n];
    EXPECT_EQ(t.at("tick"), std::to_string(n + 1));
    EXPECT_EQ(t.at("Controller"), "0");
    EXPECT_EQ(t.at("Forgetting_Type"), "1");
    EXPECT_EQ(t.at("Velocity_Model"), "1");
    EXPECT_EQ(t.at("out"), "0.0");
    EXPECT_EQ(t.at("lamda"), "0.98");
    EXPECT_EQ(t.at("lamda_predict"), "100.0");
    EXPECT_EQ(t.at("trace_P"), "4000.0");
    EXPECT_EQ(t.at("theta"), "[-0.63,0.3,0.3,0.3,0.0,0.0]");
    EXPECT_EQ(t.at("P").substr(0, 34), "[[1000.0,0.0,0.0,0.0,0.0,0.0],[0.0");
    EXPECT_EQ(t.at("PD2"), "1");
    EXPECT_EQ(t.at("PD3"), "1");
    EXPECT_EQ(t.at("compare"), "0");
    EXPECT_EQ(t.at("line"), "\"0\\r\\r\\n\"");
  }
  EXPECT_EQ(trace[0].size(), 1u + 41 + 2 + 4);  // tick, the scalars, theta, P, pins, compare, line
}

TEST_F(Replay, ModeSwitchAndTheEstimatorsFirstTwoUpdates) {
  // PID velocity for two ticks, then the adaptive velocity loop from tick 3 on.
  const auto trace = Run({{5, 1, 0}, {5, 1, 0}, {10, 1, 0}, {12, 1, 0}}, {"Controller=1@3"});
  ASSERT_EQ(trace.size(), 4u);
  // PID ticks: out grows by 0.02 x (0 - 5) each, the estimator stands still.
  EXPECT_EQ(trace[0].at("out"), Json_Of(0.0 + ((-5.0 * 0.02 + 0.0) + 0.0)));
  EXPECT_EQ(trace[1].at("pre_Frequency"), "0");
  EXPECT_EQ(trace[1].at("PD2"), "0");
  EXPECT_EQ(trace[1].at("line"), "\"5\\r\\r\\n\"");
  // First adaptive tick: designed from the start estimate; zero histories, so phi = 0 and the
  // update only divides P by lamda (0.98: the variable factor is floored).
  const TraceLine& a = trace[2];
  EXPECT_EQ(a.at("Controller"), "1");
  EXPECT_EQ(a.at("r1"), "1.0");
  EXPECT_EQ(a.at("s1"), "-1.0");
  EXPECT_EQ(a.at("epsilon"), "10.0");
  EXPECT_EQ(a.at("lamda"), "0.98");
  EXPECT_EQ(a.at("theta"), "[-0.63,0.3,0.3,0.3,0.0,0.0]");
  const double p1 = 1000.0 / 0.98;
  EXPECT_EQ(a.at("P").substr(0, 2 + Json_Of(p1).size()), "[[" + Json_Of(p1));
  EXPECT_EQ(a.at("trace_P"), Json_Of(((p1 + p1) + p1) + p1));
  EXPECT_EQ(a.at("pre_Frequency"), "10");
  EXPECT_EQ(a.at("pre_out"), a.at("out"));
  EXPECT_EQ(a.at("out_real"), a.at("out"));  // inside the limits
  EXPECT_EQ(a.at("line"), "\"10\\r\\r\\n\"");
  // Second adaptive tick: phi = (-10, 0, u1, 0); theta moves, lamda just below 1.
  const TraceLine& b = trace[3];
  EXPECT_NE(b.at("theta"), a.at("theta"));
  EXPECT_EQ(b.at("pre_pre_Frequency"), "10");
  EXPECT_EQ(b.at("pre_pre_out"), a.at("out"));
  const double lamda = std::stod(b.at("lamda"));
  EXPECT_GT(lamda, 0.98);
  EXPECT_LT(lamda, 1.0);
}

TEST_F(Replay, PositionLoopFromAStartValueAndWrappedCounter) {
  const auto trace =
      Run({{0, -1, 0xFFFFFFFD}, {0, -1, 4294967293u}}, {"Velocity_Position=1", "Set_Position=7"});
  ASSERT_EQ(trace.size(), 2u);
  EXPECT_EQ(trace[0].at("theta"), "[-1.0,0.5,0.5,1.0,0.5,0.5]");  // position start values
  EXPECT_EQ(trace[0].at("trace_P"), "6000.0");
  EXPECT_EQ(trace[0].at("Position"), "-3");
  EXPECT_EQ(trace[0].at("Error_value"), "10.0");
  EXPECT_EQ(trace[0].at("D_part"), Json_Of((10.0 - 0.0) * 0.075 * 100.0));
  EXPECT_EQ(trace[1].at("D_part"), "0.0");
}

}  // namespace
