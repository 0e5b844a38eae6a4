// motorctl-pil ended by a stop signal, as the gdb recipe's long realtime run is ended: the same
// clean end as motorctl-sim's, with the report of what the run measured written too.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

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
