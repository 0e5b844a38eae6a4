// The bench serving its telemetry on a pseudo-terminal in real time, read by motorctl-telemetry
// exactly as from a board: the values the reader logs are the lines the trace says were sent, in
// order, with none lost.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/bench/trace_lines.h"

namespace {

namespace fs = std::filesystem;

TEST(Pty, TelemetryToolReadsTheBenchWithoutLoss) {
  const fs::path dir = fs::path(::testing::TempDir()) / ("pty_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string trace = (dir / "trace.jsonl").string(), log = (dir / "sim.log").string(),
                    csv = (dir / "tool.csv").string();

  const pid_t sim = fork();
  ASSERT_GE(sim, 0);
  if (sim == 0) {
    freopen(log.c_str(), "w", stderr);
    execl(MOTORCTL_SIM, MOTORCTL_SIM, "run", "--pty", "--seconds", "3", "--quiet", "--set",
          "Set_Frequency=150@0.2s", "--trace", trace.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string path;
  for (int wait = 0; wait < 100 && path.empty(); wait++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream in(log);
    std::string word;
    while (in >> word) {
      if (word.rfind("/dev/", 0) == 0) path = word;
    }
  }
  ASSERT_FALSE(path.empty()) << "the bench printed no pseudo-terminal";
  const std::string tool = std::string(MOTORCTL_TELEMETRY) + " --duration 1.5 --csv " + csv +
                           " " + path + " 2>/dev/null";
  EXPECT_EQ(std::system(tool.c_str()), 0);
  int status = 0;
  waitpid(sim, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  std::vector<std::string> sent;
  for (const TraceLine& t : Read_Trace(trace)) {
    std::string line = t.at("line");  // "\"150\\r\\r\\n\""
    sent.push_back(line.substr(1, line.find('\\') - 1));
  }
  std::vector<std::string> logged;
  std::ifstream in(csv);
  std::string row;
  std::getline(in, row);  // header
  while (std::getline(in, row)) logged.push_back(row.substr(row.rfind(',') + 1));
  ASSERT_GT(logged.size(), 200u);  // 1.5 s at 200 lines a second, less the first line
  // The logged values are one unbroken run of the sent lines.
  bool found = false;
  for (size_t start = 0; start + logged.size() <= sent.size() && !found; start++) {
    found = std::equal(logged.begin(), logged.end(), sent.begin() + static_cast<long>(start));
  }
  EXPECT_TRUE(found);
  fs::remove_all(dir);
}

}  // namespace
