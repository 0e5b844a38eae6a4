// motorctl-pil against motorctl-sim: the real image in the emulator must give the host build's
// traces bit for bit, in a run with the motor plant and in a replay, with and without a flood on
// the serial receive line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pil_test_support.h"

extern char** environ;

namespace {

std::string Read_File(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs a program with its standard error in `log`; returns its exit status (-1 if it died).
int Run_Program(const std::string& program, const std::vector<std::string>& args,
                const std::string& log) {
  std::vector<std::string> all = {program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class PilAgainstHost : public ::testing::Test {
 protected:
  void SetUp() override { PIL_REQUIRE_TARGET_IMAGE(image); }
  std::string file(const std::string& name) { return dir + name; }
  int sim(std::vector<std::string> args) {
    return Run_Program(MOTORCTL_SIM, args, file("sim.log"));
  }
  int pil(std::vector<std::string> args) {
    args.insert(args.begin() + 1, {"--elf", image});
    return Run_Program(MOTORCTL_PIL, args, file("pil.log"));
  }
  const std::string image = pil_test::Target_Image("motorctl.elf");
  const std::string dir = testing::TempDir() + "pil_cli_" + std::to_string(getpid()) + "_";
  // A velocity setpoint, then the adaptive controller: the control law's double arithmetic.
  const std::vector<std::string> writes = {"--set", "Set_Frequency=2000", "--set",
                                           "Controller=1@100"};
};

TEST_F(PilAgainstHost, RunAndReplayTracesAreBitForBitTheHostBuilds) {
  std::vector<std::string> run = {"run", "--seconds", "2", "--quiet"};
  run.insert(run.end(), writes.begin(), writes.end());
  auto with = [](std::vector<std::string> args, std::initializer_list<std::string> more) {
    args.insert(args.end(), more);
    return args;
  };
  ASSERT_EQ(sim(with(run, {"--trace", file("host.jsonl"), "--record-encoder", file("enc.csv")})), 0)
      << Read_File(file("sim.log"));
  ASSERT_EQ(pil(with(run, {"--trace", file("pil.jsonl"), "--report", file("report.txt")})), 0)
      << Read_File(file("pil.log"));
  const std::string host = Read_File(file("host.jsonl"));
  ASSERT_GT(host.size(), 100000u);
  EXPECT_TRUE(host == Read_File(file("pil.jsonl"))) << "run traces differ";

  std::vector<std::string> replay = {"replay", "--encoder", file("enc.csv"), "--quiet"};
  replay.insert(replay.end(), writes.begin(), writes.end());
  ASSERT_EQ(sim(with(replay, {"--trace", file("host_replay.jsonl")})), 0)
      << Read_File(file("sim.log"));
  ASSERT_EQ(pil(with(replay, {"--trace", file("pil_replay.jsonl")})), 0)
      << Read_File(file("pil.log"));
  EXPECT_TRUE(Read_File(file("host_replay.jsonl")) == Read_File(file("pil_replay.jsonl")))
      << "replay traces differ";

  const std::string report = Read_File(file("report.txt"));
  for (const char* line : {"ticks: 399 (period 285714 clocks)", "tick handler cycles (estimated): ",
                           "systick latency (worst): 12 clocks", "stack high-water: "}) {
    EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
  }
}

TEST_F(PilAgainstHost, AReceiveFloodNeitherChangesTheTraceNorDelaysTheTick) {
  std::vector<std::string> run = {"run", "--seconds", "1", "--quiet", "--trace"};
  ASSERT_EQ(pil([&] {
              auto a = run;
              a.push_back(file("quiet_line.jsonl"));
              return a;
            }()),
            0)
      << Read_File(file("pil.log"));
  ASSERT_EQ(pil([&] {
              auto a = run;
              a.insert(a.end(), {file("flood.jsonl"), "--rx-flood", "--report", file("flood.txt")});
              return a;
            }()),
            0)
      << Read_File(file("pil.log"));
  EXPECT_TRUE(Read_File(file("quiet_line.jsonl")) == Read_File(file("flood.jsonl")));
  const std::string report = Read_File(file("flood.txt"));
  EXPECT_EQ(report.find("uart0 handler entries: 0\n"), std::string::npos) << report;
  EXPECT_NE(report.find(" 0 lost"), std::string::npos) << report;
  // SysTick pre-empts the UART0 handler at the next instruction: a few clocks past the entry.
  const size_t at = report.find("systick latency (worst): ");
  ASSERT_NE(at, std::string::npos) << report;
  EXPECT_LT(std::stoul(report.substr(at + 25)), 40u) << report;
}

TEST_F(PilAgainstHost, BadImageAndOptionsAreNamed) {
  EXPECT_EQ(Run_Program(MOTORCTL_PIL, {"run", "--elf", file("missing.elf")}, file("pil.log")), 1);
  EXPECT_NE(Read_File(file("pil.log")).find("missing.elf: cannot open the file"), std::string::npos)
      << Read_File(file("pil.log"));
  EXPECT_NE(pil({"run", "--gdb", "host:port"}), 0);
  EXPECT_NE(Read_File(file("pil.log")).find("gdb endpoint 'host:port'"), std::string::npos)
      << Read_File(file("pil.log"));
}

}  // namespace
