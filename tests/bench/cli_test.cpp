// motorctl-sim as a user runs it: bad inputs get a message naming the file, line and field, a
// non-zero exit, and no trace left behind that looks complete.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/bench/trace_lines.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status;
  std::string output;
};

Outcome Sim(const std::string& arguments) {
  const std::string command = std::string(MOTORCTL_SIM) + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::path(::testing::TempDir()) / ("cli_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string File(const std::string& name, const std::string& text) {
    const fs::path path = dir / name;
    std::ofstream(path) << text;
    return path.string();
  }
  std::string Trace() const { return (dir / "trace.jsonl").string(); }

  fs::path dir;
};

const char* kGoodEncoder = "tick,velocity,direction,position\n1,0,1,0\n2,0,1,0\n";

TEST_F(Cli, BadInputsAreNamedAndLeaveNoTrace) {
  struct Case {
    const char* what;
    std::string encoder, writes, sets;
    std::string says;
  };
  const Case cases[] = {
      {"missing header", "1,0,1,0\n", "", "", "enc.csv:1: missing header"},
      {"malformed row", "tick,velocity,direction,position\n1,0,1\n", "", "",
       "enc.csv:2: expected 4 fields"},
      {"tick out of sequence", "tick,velocity,direction,position\n1,0,1,0\n3,0,1,0\n", "", "",
       "enc.csv:3: field 'tick': expected tick 2"},
      {"bad direction", "tick,velocity,direction,position\n1,0,0,0\n", "", "",
       "enc.csv:2: field 'direction'"},
      {"velocity out of range", "tick,velocity,direction,position\n1,4294967296,1,0\n", "", "",
       "enc.csv:2: field 'velocity'"},
      {"unknown variable", kGoodEncoder, "tick,name,value\n0,Set_Speed,3\n", "",
       "writes.csv:2: field 'name': unknown variable 'Set_Speed'"},
      {"value out of range", kGoodEncoder, "tick,name,value\n1,Controller,256\n", "",
       "writes.csv:2: field 'value': value 256 is out of range for Controller"},
      {"element outside the array", kGoodEncoder, "tick,name,value\n1,theta[6][0],1\n", "",
       "writes.csv:2: field 'name': element 'theta[6][0]' is outside"},
      {"bad --set", kGoodEncoder, "", "--set Set_Position", "expected NAME=VALUE"},
      {"time in replay", kGoodEncoder, "", "--set Set_Position=3@1s", "not a tick number"},
  };
  for (const Case& c : cases) {
    std::string args = "replay --encoder " + File("enc.csv", c.encoder) + " --trace " + Trace();
    if (!c.writes.empty()) args += " --writes " + File("writes.csv", c.writes);
    args += " " + c.sets;
    const Outcome outcome = Sim(args);
    EXPECT_NE(outcome.status, 0) << c.what;
    EXPECT_NE(outcome.output.find(c.says), std::string::npos) << c.what << ": " << outcome.output;
    EXPECT_FALSE(fs::exists(Trace())) << c.what;
    fs::remove(dir / "writes.csv");
  }
  const Outcome unreadable =
      Sim("replay --encoder " + (dir / "nope.csv").string() + " --trace " + Trace());
  EXPECT_EQ(unreadable.status, 1);
  EXPECT_NE(unreadable.output.find("nope.csv: cannot open"), std::string::npos);
}

TEST_F(Cli, FilesAndValuesThatCannotBeUsedAreRefusedBeforeTheRun) {
  // {arguments, exit status, what the message says}; FILE stands for the temporary folder.
  const std::string d = dir.string();
  fs::create_directories(dir / "folder");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  File("header_only.csv", "tick,velocity,direction,position\n");
  File("nul.csv", std::string("tick,velocity,direction,position\n1,0\0zz,1,0\n", 45));
  File("long.csv",
       "tick,velocity,direction,position\n1," + std::string(20'000'000, '9') + ",1,0\n");
  File("bad_name.csv", "tick,name,value\n1,Set_P\x01osition,3\n");
  const std::string replay = "replay --trace " + Trace() + " --encoder ";
  struct Case {
    std::string args;
    int status;
    std::string says;
  };
  const Case cases[] = {
      {replay + d + "/header_only.csv", 1,
       "header_only.csv: no readings after the header: a replay needs at least one tick"},
      {replay + d + "/folder", 1, "folder: is a directory, not a CSV file"},
      {replay + d + "/fifo", 1, "fifo: is not a regular file"},
      {replay + d + "/nul.csv", 1, "nul.csv:2: field 'velocity': '0\\x00zz' is not"},
      {replay + d + "/long.csv", 1,
       "long.csv:2: the line is 20000006 bytes long; a line may have at most 1024: '1," +
           std::string(58, '9') + "...' (20000006 bytes)"},
      {"run --writes " + d + "/bad_name.csv", 1,
       "bad_name.csv:2: field 'name': unknown variable 'Set_P\\x01osition'"},
      {"run --motor " + d + "/folder", 1, "folder: is a directory, not a motor file"},
      {"run --seconds 1e12", 2, "--seconds '1e12': a run is at most 3600 seconds"},
      {"run --ticks 720001", 2, "--ticks '720001': a run is at most 720000 ticks"},
      {"run --motor-param supply_voltage=1e300", 2,
       "--motor-param 'supply_voltage=1e300': motor parameters too fast for the encoder: at full "
       "drive supply_voltage"},
      {"run --set Controler=1", 2, "--set 'Controler=1': unknown variable 'Controler'"},
      {"run --set Controller=300@2", 2, "--set 'Controller=300@2': value 300 is out of range"},
      {"run --set P[9][0]=1", 2, "--set 'P[9][0]=1': element 'P[9][0]' is outside"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = Sim(c.args);
    EXPECT_EQ(outcome.status, c.status) << c.args << ": " << outcome.output;
    EXPECT_NE(outcome.output.find(c.says), std::string::npos) << c.args << ": " << outcome.output;
    EXPECT_LT(outcome.output.size(), 400u) << c.args;
    EXPECT_FALSE(fs::exists(Trace())) << c.args;
  }
}

TEST_F(Cli, UsageErrors) {
  const char* cases[][2] = {
      {"fly", "unknown command 'fly'"},
      {"run --seconds -2", "--seconds '-2'"},
      {"run --ticks 3 --seconds 1", "not both"},
      {"run --motor-param inertia_load=-1", "inertia_load"},
      {"run --motor-param warp=1", "warp"},
      {"run --bogus", "unknown option '--bogus'"},
      {"replay --trace x.jsonl", "needs --encoder"},
  };
  for (auto& c : cases) {
    const Outcome outcome = Sim(c[0]);
    EXPECT_EQ(outcome.status, 2) << c[0];
    EXPECT_NE(outcome.output.find(c[1]), std::string::npos) << c[0] << ": " << outcome.output;
  }
}

TEST_F(Cli, RunAndReplayAgreeOnTheSameEncoderReadings) {
  // A run on the motor records what the encoder reads returned each tick; replaying that
  // recording gives the same trace, key by key.
  const std::string run_trace = (dir / "run.jsonl").string();
  const std::string recording = (dir / "seen.csv").string();
  const Outcome run =
      Sim("run --ticks 400 --set Velocity_Position=1 --set Set_Position=300@20 "
          "--set Controller=1@250 --trace " +
          run_trace + " --record-encoder " + recording + " --writes " +
          File("w.csv", "tick,name,value\n200,Set_Position,-100\n") + " --quiet");
  ASSERT_EQ(run.status, 0) << run.output;
  const Outcome replay = Sim("replay --encoder " + recording + " --trace " + Trace() +
                             " --set Velocity_Position=1 --set Set_Position=300@20 --set "
                             "Controller=1@250 --writes " +
                             (dir / "w.csv").string() + " --quiet");
  ASSERT_EQ(replay.status, 0) << replay.output;
  const auto a = Read_Trace(run_trace), b = Read_Trace(Trace());
  ASSERT_EQ(a.size(), 400u);
  ASSERT_EQ(b.size(), a.size());
  for (size_t n = 0; n < a.size(); n++) {
    for (const auto& [key, value] : a[n]) {
      ASSERT_EQ(b[n].at(key), value) << "tick " << n + 1 << " key " << key;
    }
  }
  EXPECT_NE(a.back().at("Position"), "0");  // the motor did move
}

}  // namespace
