// The golden scenarios (scenarios/README.md): encoder readings and operator writes whose traces
// and telemetry bytes a second model of the control code, written apart from these sources,
// worked out. Each is replayed on the host build and on the ARM image in the emulator, and
// every value of every tick must equal the expected one bit for bit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>

#include "sim/bench/runner/session.h"
#include "tests/firmware/motorctl_host.h"
#include "tests/golden/golden_compare.h"
#if defined(GOLDEN_WITH_EMULATOR)
#include "pil/emulated_machine.h"
#include "sim/bench/machine/motorctl_variables.h"
#endif

namespace {

namespace fs = std::filesystem;

enum class Build { Host, Emulated };

struct Case {
  Build build;
  const char* scenario;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << (c.build == Build::Host ? "host build, " : "emulated image, ") << c.scenario;
}

std::unique_ptr<sim::bench::Machine> Make_Machine(Build build) {
#if defined(GOLDEN_WITH_EMULATOR)
  if (build == Build::Emulated) {
    return std::make_unique<pil::EmulatedMachine>(MOTORCTL_ELF, sim::bench::Motorctl_Variables());
  }
#endif
  (void)build;
  return std::make_unique<sim::bench::HostMachine>(Motorctl_Image());
}

std::string Unpacked(const fs::path& gz, const fs::path& to) {
  std::ofstream(to, std::ios::binary) << golden::Read_Gzip_File(gz.string());
  return to.string();
}

class GoldenReplay : public ::testing::TestWithParam<Case> {};

TEST_P(GoldenReplay, TraceAndTelemetryEqualTheExpectedBitForBit) {
  const Case c = GetParam();
  const fs::path from = fs::path(GOLDEN_SCENARIOS) / c.scenario;
  const fs::path dir =
      fs::path(::testing::TempDir()) / ("golden_" + std::to_string(::getpid()) + "_" + c.scenario);
  fs::create_directories(dir);

  std::unique_ptr<sim::bench::Machine> machine = Make_Machine(c.build);
  sim::bench::SessionConfig config;
  config.replay = sim::bench::Load_Encoder_File(Unpacked(from / "ENC.csv.gz", dir / "ENC.csv"));
  config.writes =
      sim::bench::Load_Writes(*machine, Unpacked(from / "WRITES.csv.gz", dir / "W.csv"));
  config.trace_path = (dir / "trace.jsonl").string();
  config.telemetry_path = (dir / "telemetry.bin").string();
  sim::bench::Run_Session(*machine, config);

  const auto trace =
      golden::First_Trace_Difference(golden::Read_Gzip_File((from / "expected.jsonl.gz").string()),
                                     golden::Read_Gzip_File(config.trace_path));
  EXPECT_FALSE(trace) << c.scenario << ": " << trace.value_or("");
  const auto bytes =
      golden::First_Byte_Difference(golden::Read_Gzip_File((from / "expected.bin.gz").string()),
                                    golden::Read_Gzip_File(config.telemetry_path));
  EXPECT_FALSE(bytes) << c.scenario << " telemetry: " << bytes.value_or("");
  fs::remove_all(dir);
}

constexpr const char* kScenarios[] = {"s01", "s02", "s03", "s04", "s05", "s06", "s07", "s08",
                                      "s09", "s10", "s11", "s12", "s13", "s14", "s15", "s16"};

std::vector<Case> On(Build build) {
  std::vector<Case> cases;
  for (const char* s : kScenarios) cases.push_back({build, s});
  return cases;
}

std::string Case_Name(const ::testing::TestParamInfo<Case>& info) {
  return info.param.scenario;
}

INSTANTIATE_TEST_SUITE_P(Host, GoldenReplay, ::testing::ValuesIn(On(Build::Host)), Case_Name);
#if defined(GOLDEN_WITH_EMULATOR)
INSTANTIATE_TEST_SUITE_P(Emulated, GoldenReplay, ::testing::ValuesIn(On(Build::Emulated)),
                         Case_Name);
#endif

}  // namespace
