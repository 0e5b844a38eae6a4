#include "tools/telemetry/output_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>

#include "tests/telemetry/tool_test_support.h"

namespace {

using telemetry::OutputError;
using telemetry::OutputFile;
using telemetry_test::Read_File;
using telemetry_test::ScratchDir;

// Opening touches nothing: an existing file keeps its content until begin(), and discard()
// removes only a file that the open created.
TEST(OutputFile, OpeningDestroysNothingUntilTheRunBegins) {
  ScratchDir dir;
  const std::string existing = dir.path("existing.csv");
  std::ofstream(existing) << "earlier\n";
  OutputFile kept = OutputFile::open(existing);
  OutputFile fresh = OutputFile::open(dir.path("fresh.csv"));
  EXPECT_EQ(Read_File(existing), "earlier\n");
  kept.discard();
  fresh.discard();
  EXPECT_EQ(Read_File(existing), "earlier\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path("fresh.csv")));

  OutputFile begun = OutputFile::open(existing);
  begun.begin();
  begun.append("new\n");
  begun.close();
  EXPECT_EQ(Read_File(existing), "new\n");
  EXPECT_THROW(OutputFile::open(dir.path("no/such/folder.csv")), OutputError);
}

// A write that fails half-way is cut back, so the file ends at the last whole flush.
TEST(OutputFile, FailedWriteIsCutBackToWholeRecords) {
  ScratchDir dir;
  const std::string path = dir.path("rows.csv");
  OutputFile file = OutputFile::open(path);
  file.begin();

  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  const auto previous = signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{100, saved.rlim_max};
  setrlimit(RLIMIT_FSIZE, &limit);
  const std::string record(30, 'r');
  std::string error;
  for (int n = 0; n < 4 && error.empty(); n++) {
    file.append(record.substr(0, 29) + "\n");
    try {
      file.flush();
    } catch (const OutputError& e) {
      error = e.what();
    }
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous);

  EXPECT_NE(error.find("cannot write " + path + ": File too large"), std::string::npos) << error;
  EXPECT_EQ(file.written(), 90u);
  EXPECT_EQ(Read_File(path).size(), 90u) << "the 10 bytes of the fourth record are cut off";
  file.append("more\n");
  file.close();
  EXPECT_EQ(Read_File(path).substr(90), "more\n") << "writing goes on after the cut";
}

}  // namespace
