// A first configure of the target build before the cross compiler is installed fails, and leaves
// a cache whose build-type flags are empty; configuring that folder again once the compiler is
// there is refused with what to do, instead of building unoptimised images.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/build_setup/shell.h"

namespace {

namespace fs = std::filesystem;
using build_setup::Outcome;
using build_setup::Shell;

TEST(TargetConfigure, ACacheLeftWithoutTheCrossCompilerIsRefused) {
  if (std::system("command -v arm-none-eabi-gcc >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no cross compiler";
  }
  const fs::path dir = fs::path(::testing::TempDir()) / ("target_cfg_" + std::to_string(getpid()));
  const fs::path bin = dir / "bin", build = dir / "build";
  fs::create_directories(bin);
  fs::create_symlink(NINJA, bin / "ninja");
  const std::string configure = std::string(CMAKE_COMMAND) + " -S " + SOURCE_DIR + " -B " +
                                build.string() + " -G Ninja -DCMAKE_TOOLCHAIN_FILE=" + SOURCE_DIR +
                                "/cmake/arm-none-eabi.cmake -DCMAKE_BUILD_TYPE=MinSizeRel";
  // Only ninja on the path: no compiler to find.
  const Outcome without = Shell("PATH=" + bin.string() + " " + configure, dir / "first.log");
  ASSERT_NE(without.status, 0) << without.output;
  const Outcome again = Shell(configure, dir / "again.log");
  EXPECT_NE(again.status, 0) << again.output;
  // CMake wraps the message; its words are what count.
  std::string words;
  for (const char c : again.output) {
    if (c != '\n' && !(c == ' ' && !words.empty() && words.back() == ' ')) words += c;
  }
  EXPECT_NE(
      words.find("CMAKE_C_FLAGS_MINSIZEREL is empty in " + build.string() + "/CMakeCache.txt"),
      std::string::npos)
      << again.output;
  EXPECT_NE(words.find("Remove " + build.string() + " and configure again"), std::string::npos)
      << again.output;
  fs::remove_all(build);
  const Outcome fresh = Shell(configure, dir / "fresh.log");
  EXPECT_EQ(fresh.status, 0) << fresh.output;
  fs::remove_all(dir);
}

}  // namespace
