// Without the chart library the live view needs, the host build still configures: the live view
// and the programs that offer it are left out with a warning that names the package, and the
// firmware, the bench's rooms below the command line and their tests are still there to build.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/build_setup/shell.h"

namespace {

namespace fs = std::filesystem;

TEST(HostConfigure, WithoutTheChartLibraryTheLiveViewIsLeftOutAndTheRestConfigures) {
  const fs::path dir = fs::path(::testing::TempDir()) / ("live_cfg_" + std::to_string(getpid()));
  const fs::path no_chart = dir / "no_chart", build = dir / "build";
  fs::create_directories(no_chart);
  const build_setup::Outcome configure = build_setup::Shell(
      std::string(CMAKE_COMMAND) + " -S " + SOURCE_DIR + " -B " + build.string() +
          " -G Ninja -DCMAKE_MAKE_PROGRAM=" + NINJA + " -DLIVE_CHART_DIR=" + no_chart.string(),
      dir / "configure.log");
  ASSERT_EQ(configure.status, 0) << configure.output;
  EXPECT_NE(configure.output.find("Debian package libjs-dygraphs"), std::string::npos)
      << configure.output;

  const build_setup::Outcome targets = build_setup::Shell(
      std::string(NINJA) + " -C " + build.string() + " -t targets all", dir / "targets.log");
  ASSERT_EQ(targets.status, 0) << targets.output;
  auto has = [&](const std::string& target) {
    return targets.output.find(target + ": ") != std::string::npos;
  };
  for (const char* kept :
       {"tests/firmware/motorctl_firmware_tests", "tests/bench/bench_tests",
        "tests/golden/golden_tests", "tests/plant/plant_tests", "bin/tickblink-sim"}) {
    EXPECT_TRUE(has(kept)) << kept << " is not in the build";
  }
  for (const char* left_out : {"bin/motorctl-sim", "bin/motorctl-telemetry", "bin/motorctl-pil",
                               "tests/live/live_tests"}) {
    EXPECT_FALSE(has(left_out)) << left_out << " is built without the live view";
  }
  fs::remove_all(dir);
}

}  // namespace
