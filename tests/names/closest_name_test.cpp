#include "common/names/closest_name.h"

#include <gtest/gtest.h>

namespace {

const std::vector<std::string> kVariables = {"Set_Frequency", "Frequency",  "pre_Frequency",
                                             "Set_Position",  "Controller", "theta"};

TEST(ClosestName, SuggestsWhatWasMeantAndNothingFarOff) {
  const struct {
    const char* typed;
    const char* meant;  // nullptr: no suggestion
  } cases[] = {
      {"Set_Freqency", "Set_Frequency"},   // a letter dropped
      {"set_frequency", "Set_Frequency"},  // case only
      {"SET_FREQUENCY", "Set_Frequency"},
      {"Set_Frequnecy", "Set_Frequency"},  // two letters swapped
      {"Controler", "Controller"},
      {"thetta", "theta"},
      {"Frequencyy", "Frequency"},  // not pre_Frequency or Set_Frequency
      {"Speed", nullptr},
      {"x", nullptr},
      {"Set_Speed", nullptr},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> got = names::closest_name(c.typed, kVariables);
    if (c.meant) {
      EXPECT_EQ(got, c.meant) << c.typed;
    } else {
      EXPECT_FALSE(got) << c.typed << " -> " << *got;
    }
  }
}

TEST(ClosestName, PhrasesTheSuggestion) {
  EXPECT_EQ(names::did_you_mean("--plto", {"--plot", "--csv"}), " (did you mean --plot?)");
  EXPECT_EQ(names::did_you_mean("--zzzz", {"--plot", "--csv"}), "");
  EXPECT_EQ(names::did_you_mean("a", {}), "");
}

}  // namespace
