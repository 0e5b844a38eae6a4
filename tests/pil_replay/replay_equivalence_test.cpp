// The same replays through the host build and through the real ARM image in the emulator give
// traces identical bit for bit: every mode, both forgetting strategies, both reference models
// and switches between them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/bench/trace_lines.h"

namespace {

namespace fs = std::filesystem;

int Shell(const std::string& command) {
  const int status = std::system((command + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Encoder readings of a shaft that moves back and forth: the velocity count changes once every
// 200 ticks, the direction flips, the position passes through zero.
std::string Write_Encoder(const fs::path& path, int ticks) {
  std::ofstream out(path);
  out << "tick,velocity,direction,position\n";
  for (int n = 1; n <= ticks; n++) {
    const double angle = 0.013 * n;
    const long position = std::lround(600.0 * std::sin(angle) - 150.0);
    const int direction = std::cos(angle) >= 0 ? 1 : -1;
    const unsigned velocity = static_cast<unsigned>(40 + 37 * ((n / 200) % 5));
    out << n << ',' << velocity << ',' << direction << ',' << position << '\n';
  }
  return path.string();
}

struct Scenario {
  const char* name;
  const char* sets;
  // The variable forgetting factor 1 - q must meet q in [2^-33, 2^-32) on some tick: the
  // subtraction class the toolchain's own routine rounds wrongly.
  bool small_q = false;
};

class ReplayEquivalence : public ::testing::TestWithParam<Scenario> {};

TEST_P(ReplayEquivalence, HostAndEmulatorTracesAreIdentical) {
  const Scenario& s = GetParam();
  const fs::path dir =
      fs::path(::testing::TempDir()) / ("equiv_" + std::to_string(getpid()) + s.name);
  fs::create_directories(dir);
  const std::string encoder = Write_Encoder(dir / "enc.csv", 420);
  const std::string host = (dir / "host.jsonl").string(), arm = (dir / "arm.jsonl").string();
  const std::string args = std::string(" replay --encoder ") + encoder + " " + s.sets;
  ASSERT_EQ(Shell(std::string(MOTORCTL_SIM) + args + " --trace " + host), 0);
  ASSERT_EQ(Shell(std::string(MOTORCTL_PIL) + " replay --elf " + MOTORCTL_ELF + args.substr(7) +
                  " --trace " + arm),
            0);
  const auto a = Read_Trace(host), b = Read_Trace(arm);
  ASSERT_EQ(a.size(), 420u);
  if (s.small_q) {
    int ticks = 0;
    for (const auto& line : a) {
      const double q = 1.0 - std::stod(line.at("lamda"));  // exact: lamda is in [0.5, 1]
      if (q >= std::ldexp(1.0, -33) && q < std::ldexp(1.0, -32)) ticks++;
    }
    EXPECT_GT(ticks, 0) << s.name << ": no tick with q in [2^-33, 2^-32)";
  }
  ASSERT_EQ(b.size(), a.size());
  for (size_t n = 0; n < a.size(); n++) {
    ASSERT_EQ(b[n].size(), a[n].size()) << "tick " << n + 1;
    for (const auto& [key, value] : a[n]) {
      ASSERT_EQ(b[n].at(key), value) << s.name << ": tick " << n + 1 << ", key " << key;
    }
  }
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ReplayEquivalence,
    ::testing::Values(
        Scenario{"pid_velocity", "--set Set_Frequency=120"},
        Scenario{"pid_position", "--set Velocity_Position=1 --set Set_Position=300"},
        Scenario{"adaptive_velocity_variable_fast", "--set Controller=1 --set Set_Frequency=100"},
        Scenario{"adaptive_velocity_constant_slow",
                 "--set Controller=1 --set Forgetting_Type=0 --set Velocity_Model=2 "
                 "--set Set_Frequency=90"},
        Scenario{"adaptive_position_variable_fast",
                 "--set Velocity_Position=1 --set Controller=1 --set Set_Position=500"},
        Scenario{"adaptive_position_constant_slow",
                 "--set Velocity_Position=1 --set Controller=1 --set Forgetting_Type=2 "
                 "--set Position_Model=2 --set Set_Position=-200"},
        Scenario{"adaptive_velocity_small_q",
                 "--set Controller=1 --set Set_Frequency=100 --set lamda_predict=1e9", true},
        Scenario{"adaptive_position_small_q",
                 "--set Velocity_Position=1 --set Controller=1 --set Set_Position=500 "
                 "--set lamda_predict=3e10",
                 true},
        Scenario{"mode_switches",
                 "--set Set_Frequency=80 --set Controller=1@40 --set Velocity_Position=1@90 "
                 "--set Set_Position=250@90 --set Forgetting_Type=0@120 --set Position_Model=2@140 "
                 "--set Controller=2@180 --set Velocity_Position=255@230 --set Controller=1@260 "
                 "--set Velocity_Model=0@300 --set lamda=0.95@320 --set Velocity_Model=2@340 "
                 "--set I_part=nan@380 --set Controller=0@380"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
