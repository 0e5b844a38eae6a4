// A bench run ended by a stop signal, as Ctrl-C ends one: the run is in progress (its telemetry
// is arriving on a FIFO) when the signal comes; the program must end with 128 + the signal,
// say after which tick it stopped, and leave every output complete up to that tick under its
// final name, with no temporary file behind.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/bench/child_process.h"
#include "tests/bench/trace_lines.h"

inline void Check_Stop_By_Signal(const std::string& program, std::vector<std::string> extra,
                                 const std::filesystem::path& dir, int signal) {
  namespace fs = std::filesystem;
  const std::string fifo = (dir / "telemetry.fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::vector<std::string> args = {"run",
                                   "--realtime",
                                   "--seconds",
                                   "30",
                                   "--set",
                                   "Set_Frequency=150@0.1s",
                                   "--telemetry",
                                   fifo,
                                   "--trace",
                                   (dir / "run.jsonl").string(),
                                   "--csv",
                                   (dir / "run.csv").string(),
                                   "--record-encoder",
                                   (dir / "enc.csv").string(),
                                   "--plot",
                                   (dir / "run.svg").string()};
  args.insert(args.end(), extra.begin(), extra.end());
  Child child(program, args, (dir / "run.log").string());

  const int fd = open(fifo.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  std::string telemetry;
  char buffer[4096];
  bool signalled = false;
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
    telemetry.append(buffer, static_cast<size_t>(n));
    if (!signalled) child.signal(signal);  // the run is under way: its first lines came
    signalled = true;
  }
  close(fd);
  EXPECT_EQ(child.wait(), 128 + signal);
  EXPECT_EQ(child.killed_by(), 0) << "it must exit with the status, not die of the signal";
  const std::string log = child.log();

  std::smatch match;
  const std::string name = signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "SIGHUP";
  ASSERT_TRUE(
      std::regex_search(log, match, std::regex("stopped by " + name + " after tick (\\d+)")))
      << log;
  const size_t tick = std::stoul(match[1]);
  EXPECT_GT(tick, 0u);
  EXPECT_LT(tick, 6000u);  // well before the end of the run

  const auto trace = Read_Trace((dir / "run.jsonl").string());
  ASSERT_EQ(trace.size(), tick);
  EXPECT_EQ(trace.back().at("tick"), std::to_string(tick));
  // One telemetry line per tick, all of them through the FIFO.
  EXPECT_EQ(static_cast<size_t>(std::count(telemetry.begin(), telemetry.end(), '\n')), tick);
  for (const char* csv : {"run.csv", "enc.csv"}) {
    std::ifstream in(dir / csv);
    std::string row, last;
    size_t rows = 0;
    while (std::getline(in, row)) rows++, last = row;
    EXPECT_EQ(rows, tick + 1) << csv;  // header and one row per tick
    EXPECT_EQ(last.substr(0, last.find(',')), std::to_string(tick)) << csv;
  }
  std::ifstream plot(dir / "run.svg");
  std::string first;
  std::getline(plot, first);
  EXPECT_EQ(first.rfind("<?xml", 0), 0u);
  for (const auto& entry : fs::directory_iterator(dir)) {
    EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
  }
}
