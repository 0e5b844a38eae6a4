#include "common/names/option_args.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What a walk over `args` reads: each option with the value its kind takes, or the error.
std::string Walk(const std::vector<std::string>& args) {
  names::OptionArgs options(args);
  std::string read;
  try {
    while (options.next()) {
      const std::string& option = options.option();
      if (option == "--csv") {
        read += "csv=" + options.file() + " ";
      } else if (option == "--seconds") {
        read += "seconds=" + options.value() + " ";
      } else if (option == "--console") {
        read += "console=" + options.optional_file().value_or("(stdin)") + " ";
      } else {
        read += option + " ";  // a flag
      }
    }
  } catch (const names::OptionError& e) {
    read += std::string("error: ") + e.what();
  }
  return read;
}

TEST(OptionArgs, TakesValuesEitherWayAndNeverAnOption) {
  const struct {
    std::vector<std::string> args;
    std::string read;
  } cases[] = {
      {{"--csv", "a.csv", "--seconds", "2"}, "csv=a.csv seconds=2 "},
      {{"--csv=a.csv", "--seconds=2"}, "csv=a.csv seconds=2 "},
      {{"--csv=x=y"}, "csv=x=y "},           // split at the first '='
      {{"--csv", "-"}, "csv=- "},            // standard output
      {{"--csv=-name"}, "csv=-name "},       // attached: meant as given
      {{"--seconds", "-2"}, "seconds=-2 "},  // a negative number is a value, for its parser
      {{"--seconds", "-.5"}, "seconds=-.5 "},
      {{"--seconds="}, "seconds= "},
      {{"--csv", "--quiet"},
       "error: --csv needs a FILE; to name a file that starts with '-', write ./-name"},
      {{"--csv", "-5"},
       "error: --csv needs a FILE; to name a file that starts with '-', write ./-name"},
      {{"--csv="}, "error: --csv needs a FILE"},
      {{"--quiet", "--csv"}, "--quiet error: --csv needs a FILE"},
      {{"--seconds", "--quiet"},
       "error: --seconds needs a value; to give one that starts with '-', write --seconds=VALUE"},
      {{"--quiet=1"}, "--quiet error: --quiet takes no value; write --quiet alone"},
      {{"--console", "--quiet"}, "console=(stdin) --quiet "},
      {{"--console", "run.sock"}, "console=run.sock "},
      {{"--console=run.sock"}, "console=run.sock "},
      {{"--console"}, "console=(stdin) "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Walk(c.args), c.read) << testing::PrintToString(c.args);
  }
}

TEST(OptionArgs, PassesAnArgumentOnWhole) {
  names::OptionArgs options({"--elf=x.elf", "--trace", "t.jsonl"});
  ASSERT_TRUE(options.next());
  EXPECT_EQ(options.pass_on(), "--elf=x.elf");
  EXPECT_EQ(options.rest(), (std::vector<std::string>{"--trace", "t.jsonl"}));
  ASSERT_TRUE(options.next());
  EXPECT_EQ(options.option(), "--trace");
}

}  // namespace
