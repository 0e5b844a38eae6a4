// A sweep's spec: what it refuses (naming file, line and key) and the cases it makes.
#include "sim/sweep/sweep_spec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "sim/bench/machine/host_machine.h"
#include "sim/sweep/case_metrics.h"
#include "sim/sweep/case_plan.h"
#include "tests/sweep/motorctl_image.h"

namespace {

namespace fs = std::filesystem;
using sim::sweep::SweepSpec;

class SweepSpecTest : public ::testing::Test {
 protected:
  SweepSpecTest() : machine_(Motorctl_Image()) {}
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("sweep_spec_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  SweepSpec Load(const std::string& text) {
    const std::string path = (dir_ / "spec.toml").string();
    std::ofstream(path) << text;
    std::vector<std::string> metrics;
    for (const auto& m : sim::sweep::Run_Metrics()) metrics.push_back(m.name);
    return sim::sweep::Load_Sweep_Spec(path, machine_, metrics, "test");
  }

  sim::bench::HostMachine machine_;
  fs::path dir_;
};

TEST_F(SweepSpecTest, RefusesABadSpecNamingLineAndKey) {
  const struct {
    const char* spec;
    const char* message;
  } cases[] = {
      {"combine = \"grid\"\nsaples = 3\n",
       "spec.toml:2: unknown key 'saples' (did you mean samples?)"},
      {"[run]\nsecnds = 2\n", "spec.toml:2: unknown key 'secnds' in [run] (did you mean seconds?)"},
      {"[[axis]]\nvariable = \"Set_Frequncy\"\nvalues = [1]\n",
       "spec.toml:2: unknown variable 'Set_Frequncy' (did you mean Set_Frequency?)"},
      {"[[axis]]\nmotor_param = \"inertia\"\nvalues = [1]\n",
       "spec.toml:2: unknown motor parameter 'inertia'"},
      {"[[axis]]\nmotor_param = \"inertia_load\"\nlinear = { from = 1, to = 1, count = 3 }\n",
       "spec.toml:3: linear from 1 to 1 is empty"},
      {"[[axis]]\nmotor_param = \"inertia_load\"\nlinear = { from = 2, to = 1, count = 3 }\n",
       "spec.toml:3: linear from 2 to 1 is inverted"},
      {"[[axis]]\nvariable = \"Set_Frequency\"\nlog = { from = -10, to = 10, count = 3 }\n",
       "spec.toml:3: log from -10 to 10 passes through zero"},
      {"[[axis]]\nvariable = \"Set_Frequency\"\nlinear = { from = 1, to = 10, count = 0 }\n",
       "spec.toml:3: count is 0: it must be at least 1"},
      {"[[axis]]\nvariable = \"Controller\"\nvalues = [300]\n", "spec.toml:3: Controller:"},
      {"[[axis]]\nvariable = \"Set_Frequency\"\nlinear = { from = 1, to = 9, count = 4000 }\n"
       "[[axis]]\nvariable = \"Set_Position\"\nlinear = { from = 1, to = 9, count = 4000 }\n",
       "the grid has 1.6e+07 cases, more than the 10000000"},
      {"combine = \"zip\"\n[[axis]]\nvariable = \"Set_Frequency\"\nvalues = [1, 2]\n"
       "[[axis]]\nvariable = \"Set_Position\"\nvalues = [1]\n",
       "zip needs axes of one length"},
      {"[metrics]\nnames = [\"rise\"]\n", "spec.toml:2: unknown metric 'rise'"},
      {"[run]\nmotor = \"missing.txt\"\n", "missing.txt: no such file"},
      {"combine = \"random\"\nsamples = 4\n[[axis]]\nvariable = \"Set_Frequency\"\n"
       "linear = { from = 1, to = 9, count = 3 }\n",
       "linear is for grid and zip sweeps"},
      {"[run]\nwrites = [\"Set_Frequency=abc\"]\n", "spec.toml:2: writes:"},
      {"name = = 3\n", "spec.toml:1: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spec);
    try {
      Load(c.spec);
      ADD_FAILURE() << "accepted";
    } catch (const sim::sweep::SpecError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST_F(SweepSpecTest, AGridCountsLikeNestedLoopsWithTheRangeEndsExact) {
  const SweepSpec spec = Load(
      "[[axis]]\nmotor_param = \"inertia_load\"\nlog = { from = 1e-4, to = 1e-2, count = 3 }\n"
      "[[axis]]\nmotor_param = \"encoder_lines\"\nlinear = { from = 16, to = 17, count = 3 }\n");
  ASSERT_EQ(spec.case_count, 9u);
  const std::vector<std::vector<std::string>> expected = {
      {"1e-04", "16"}, {"1e-04", "16"}, {"1e-04", "17"},  // 16.5 rounds to even
      {"0.001", "16"}, {"0.001", "16"}, {"0.001", "17"},
      {"0.01", "16"},  {"0.01", "16"},  {"0.01", "17"}};
  for (uint64_t k = 0; k < 9; k++) {
    EXPECT_EQ(sim::sweep::Case_Values(spec, k), expected[k]) << "case " << k;
  }
  EXPECT_EQ(sim::sweep::Case_Run_Arguments(spec, 5),
            (std::vector<std::string>{"--seconds", "5", "--motor-param", "inertia_load=0.001",
                                      "--motor-param", "encoder_lines=17"}));
}

TEST_F(SweepSpecTest, RandomSamplesAreThePureFunctionOfSeedAndCase) {
  const std::string text =
      "combine = \"random\"\nsamples = 500\nseed = 7\n"
      "[[axis]]\nmotor_param = \"inertia_rotor\"\nlog_uniform = { from = 1e-7, to = 1e-3 }\n"
      "[[axis]]\nvariable = \"Set_Frequency\"\nat = 40\nuniform = { from = -100, to = 100 }\n"
      "[[axis]]\nwhat_if = [\"none\", \"fresh-velocity\"]\n";
  const SweepSpec a = Load(text), b = Load(text);
  size_t below_1e5 = 0, fresh = 0;
  for (uint64_t k = 0; k < a.case_count; k++) {
    const std::vector<std::string> v = sim::sweep::Case_Values(a, k);
    EXPECT_EQ(v, sim::sweep::Case_Values(b, k));
    const double inertia = std::stod(v[0]), setpoint = std::stod(v[1]);
    EXPECT_TRUE(inertia >= 1e-7 && inertia <= 1e-3) << v[0];
    EXPECT_TRUE(setpoint >= -100 && setpoint <= 100 && setpoint == std::round(setpoint)) << v[1];
    below_1e5 += inertia < 1e-5;
    fresh += v[2] == "fresh-velocity";
  }
  // Log-uniform: half the samples in the lower two of four decades.
  EXPECT_NEAR(static_cast<double>(below_1e5) / 500.0, 0.5, 0.08);
  EXPECT_NEAR(static_cast<double>(fresh) / 500.0, 0.5, 0.08);
  const SweepSpec other =
      Load(text.substr(0, text.find("seed")) + "seed = 8" + text.substr(text.find("seed = 7") + 8));
  EXPECT_NE(sim::sweep::Case_Values(other, 0), sim::sweep::Case_Values(a, 0));
  EXPECT_NE(a.hash, other.hash);
  // The variable's write lands at its tick; the what-if is an option of its own.
  const std::vector<std::string> args = sim::sweep::Case_Run_Arguments(a, 0);
  const auto set = std::find(args.begin(), args.end(), "--set");
  ASSERT_NE(set, args.end());
  EXPECT_EQ(set[1], "Set_Frequency=" + sim::sweep::Case_Values(a, 0)[1] + "@40");
}

}  // namespace
