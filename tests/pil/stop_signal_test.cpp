// motorctl-pil ended by a stop signal, as the gdb recipe's long realtime run is ended: the same
// clean end as motorctl-sim's, with the report of what the run measured written too.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bench_clients.h"
#include "pil_test_support.h"
#include "tests/bench/stop_by_signal.h"

namespace {

TEST(PilStop, SigtermEndsTheRunAtATickWithEveryOutputAndTheReport) {
  const std::string image = pil_test::Target_Image("motorctl.elf");
  PIL_REQUIRE_TARGET_IMAGE(image);
  const std::filesystem::path dir =
      std::filesystem::path(testing::TempDir()) / ("pil_stop_" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string report = (dir / "report.txt").string();
  Check_Stop_By_Signal(MOTORCTL_PIL, {"--elf", image, "--report", report}, dir, SIGTERM);
  std::ifstream in(report);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("tick handler cycles (estimated): "), std::string::npos) << text.str();
  std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// A stop signal is acted on at once in every state a run can be in: the run ends at its next
// tick with its trace complete up to there, however the console, the debugger or the reader
// of an output hold it.
struct StopState {
  const char* name;
  bool on_pil;
  std::vector<std::string> options;  // after run --seconds 600 --trace FILE
  // Brings the run into the state; returns a descriptor to keep open until the end, or -1.
  int (*enter)(Child& bench, const fs::path& dir);
  int status;        // what the bench exits with
  const char* says;  // in its log, with the tick it stopped after
};

void PrintTo(const StopState& state, std::ostream* out) {
  *out << state.name;
}

int Just_Run(Child&, const fs::path&) {
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  return -1;
}

int Pause_On_The_Console(Child& bench, const fs::path& dir) {
  EXPECT_TRUE(bench.wait_for_log("console on"));
  const int fd = bench_clients::Connect_Console((dir / "console.sock").string());
  EXPECT_GE(fd, 0);
  EXPECT_EQ(send(fd, "pause\n", 6, MSG_NOSIGNAL), 6);
  EXPECT_NE(bench_clients::Read_Until(fd, "paused before tick").find("paused"), std::string::npos);
  return fd;
}

int Halt_From_Gdb(Child& bench, const fs::path&) {
  EXPECT_TRUE(bench.wait_for_log("gdb stub on"));
  const int fd = bench_clients::Connect_Gdb(bench_clients::Gdb_Port(bench.log()));
  EXPECT_GE(fd, 0);
  // The stub stops the core for a debugger that connects; the reply to '?' says it has.
  const std::string ask = bench_clients::Gdb_Packet("?");
  EXPECT_EQ(send(fd, ask.data(), ask.size(), MSG_NOSIGNAL), static_cast<ssize_t>(ask.size()));
  EXPECT_NE(bench_clients::Read_Until(fd, "#").find("$T"), std::string::npos);
  return fd;
}

int Wait_For_Gdb(Child& bench, const fs::path&) {
  EXPECT_TRUE(bench.wait_for_log("waiting for the debugger to connect"));
  return -1;
}

// Waits until the bench has stopped ticking on its stalled output: its trace (under its temporary
// name until the run ends) has grown and then kept its size for 300 ms. A fixed wait is not
// enough on a loaded machine or under a sanitizer, where the pipe may not be full yet when the
// signal comes.
bool Wait_Until_Stalled(const fs::path& trace) {
  std::error_code error;
  uintmax_t last = 0;
  auto since = std::chrono::steady_clock::now();
  const auto give_up = since + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const uintmax_t size = fs::file_size(trace, error);
    const auto now = std::chrono::steady_clock::now();
    if (error || size != last || size == 0) {
      last = error ? 0 : size;
      since = now;
    } else if (now - since >= std::chrono::milliseconds(300)) {
      return true;
    }
  }
  return false;
}

int Never_Read_The_Telemetry(Child& bench, const fs::path& dir) {
  // Open for reading before the bench opens it for writing, and never read: a 64 KiB pipe fills
  // within a few thousand ticks.
  const int fd = open((dir / "telemetry.fifo").string().c_str(), O_RDONLY | O_NONBLOCK);
  EXPECT_GE(fd, 0);
  EXPECT_TRUE(Wait_Until_Stalled(dir / "run.jsonl.part"));
  EXPECT_EQ(bench.wait_within(0), -1) << "the bench is held by its reader";
  return fd;
}

int Never_Read_Standard_Output(Child& bench, const fs::path& dir) {
  EXPECT_TRUE(Wait_Until_Stalled(dir / "run.jsonl.part"));
  EXPECT_EQ(bench.wait_within(0), -1) << "the bench is held by its standard output";
  return -1;
}

class StopInEveryState : public ::testing::TestWithParam<StopState> {};

TEST_P(StopInEveryState, ASignalEndsTheRunAtItsNextTickAtOnce) {
  const StopState& state = GetParam();
  const std::string image = pil_test::Target_Image("motorctl.elf");
  if (state.on_pil) PIL_REQUIRE_TARGET_IMAGE(image);
  const fs::path dir = fs::path(testing::TempDir()) /
                       ("stop_state_" + std::string(state.name) + "_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  ASSERT_EQ(mkfifo((dir / "telemetry.fifo").string().c_str(), 0600), 0);
  std::vector<std::string> args = {"run", "--seconds", "600", "--trace",
                                   (dir / "run.jsonl").string()};
  for (const std::string& option : state.options) {
    args.push_back(option.starts_with("DIR/") ? (dir / option.substr(4)).string() : option);
  }
  if (state.on_pil) args.insert(args.end(), {"--elf", image});
  // An output on standard output: a pipe that nobody reads.
  const bool on_stdout = std::find(args.begin(), args.end(), "-") != args.end();
  int output[2] = {-1, -1};
  if (on_stdout) {
    ASSERT_EQ(pipe(output), 0);
  }
  Child bench(state.on_pil ? MOTORCTL_PIL : MOTORCTL_SIM, args, (dir / "run.log").string(),
              output[1]);
  if (on_stdout) close(output[1]);
  const int held = state.enter(bench, dir);

  const auto signalled = std::chrono::steady_clock::now();
  bench.signal(SIGTERM);
  // Acted on within about a second; the bound leaves room for a loaded machine and still
  // catches a signal that waits for the client (or for ever).
  const int status = bench.wait_within(10);
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
  if (held >= 0) close(held);
  if (on_stdout) close(output[0]);
  ASSERT_NE(status, -1) << "the signal was not acted on\n" << bench.log();
  EXPECT_EQ(status, state.status) << bench.log();
  EXPECT_LT(took, 3.0);
  std::smatch match;
  const std::string log = bench.log();
  ASSERT_TRUE(std::regex_search(log, match, std::regex(std::string(state.says) + "(\\d+)"))) << log;
  const size_t tick = std::stoul(match[1]);
  const auto trace = Read_Trace((dir / "run.jsonl").string());
  EXPECT_EQ(trace.size(), tick) << "the trace holds every tick up to the stop";
  std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Bench, StopInEveryState,
    ::testing::Values(StopState{"running",
                                false,
                                {"--realtime"},
                                Just_Run,
                                128 + SIGTERM,
                                "stopped by SIGTERM after tick "},
                      StopState{"paused_by_the_console",
                                false,
                                {"--realtime", "--console", "DIR/console.sock"},
                                Pause_On_The_Console,
                                128 + SIGTERM,
                                "stopped by SIGTERM after tick "},
                      StopState{"halted_by_gdb",
                                true,
                                {"--realtime", "--gdb", "0"},
                                Halt_From_Gdb,
                                128 + SIGTERM,
                                "stopped by SIGTERM after tick "},
                      StopState{"waiting_for_gdb",
                                true,
                                {"--gdb", "0", "--gdb-wait"},
                                Wait_For_Gdb,
                                128 + SIGTERM,
                                "stopped by SIGTERM after tick "},
                      StopState{"stalled_on_an_output",
                                false,
                                {"--telemetry", "DIR/telemetry.fifo"},
                                Never_Read_The_Telemetry,
                                1,
                                "run stopped after tick "},
                      StopState{"stalled_on_standard_output",
                                false,
                                {"--telemetry", "-"},
                                Never_Read_Standard_Output,
                                1,
                                "run stopped after tick "}),
    [](const ::testing::TestParamInfo<StopState>& info) { return info.param.name; });

}  // namespace

namespace {

TEST(PausedBench, GoesOnWhenTheClientThatPausedItHasGone) {
  const fs::path dir = fs::path(testing::TempDir()) / ("paused_left_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string socket_path = (dir / "console.sock").string();
  Child bench(MOTORCTL_SIM,
              {"run", "--realtime", "--seconds", "1", "--trace", (dir / "run.jsonl").string(),
               "--console", socket_path},
              (dir / "run.log").string());
  ASSERT_TRUE(bench.wait_for_log("console on"));
  const int fd = bench_clients::Connect_Console(socket_path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(send(fd, "pause\n", 6, MSG_NOSIGNAL), 6);
  EXPECT_NE(bench_clients::Read_Until(fd, "paused before tick").find("paused"), std::string::npos);
  close(fd);  // and nobody is left to say resume
  const int status = bench.wait_within(30);
  ASSERT_NE(status, -1) << "the bench stayed paused for a client that had gone\n" << bench.log();
  EXPECT_EQ(status, 0) << bench.log();
  EXPECT_NE(bench.log().find("the client that paused the bench has gone: resumed before tick"),
            std::string::npos)
      << bench.log();
  // The whole second ran.
  std::smatch match;
  const std::string log = bench.log();
  ASSERT_TRUE(std::regex_search(log, match, std::regex("Summary: (\\d+) ticks due within 1 s")))
      << log;
  EXPECT_EQ(Read_Trace((dir / "run.jsonl").string()).size(), std::stoul(match[1]));
  fs::remove_all(dir);
}

}  // namespace

namespace {

// A second signal ends the program at once: its console socket goes with it, as its temporary
// files do, rather than stay behind for nobody.
TEST(SecondSignal, LeavesNoConsoleSocketBehind) {
  const fs::path dir = fs::path(testing::TempDir()) / ("second_signal_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string socket_path = (dir / "console.sock").string();
  Child bench(MOTORCTL_SIM,
              {"run", "--realtime", "--seconds", "60", "--trace", (dir / "run.jsonl").string(),
               "--console", socket_path},
              (dir / "run.log").string());
  ASSERT_TRUE(bench.wait_for_log("console on"));
  // Both signals reach it before it can finish anything.
  bench.signal(SIGSTOP);
  bench.signal(SIGINT);
  bench.signal(SIGTERM);
  bench.signal(SIGCONT);
  EXPECT_EQ(bench.wait_within(30), 128 + SIGTERM) << bench.log();
  EXPECT_EQ(bench.killed_by(), SIGTERM);
  EXPECT_FALSE(fs::exists(fs::symlink_status(socket_path))) << "the socket was left behind";
  EXPECT_FALSE(fs::exists(dir / "run.jsonl"));
  fs::remove_all(dir);
}

}  // namespace
