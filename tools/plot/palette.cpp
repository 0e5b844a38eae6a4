#include "tools/plot/palette.h"

#include <array>

namespace plot {

Color palette_color(size_t i) {
  // Saturated, mutually distinct hues that stay readable on white; blue and orange first, the
  // two an engineer most often compares (setpoint and measurement).
  static constexpr std::array<Color, 10> kPalette{{
      {31, 119, 180},
      {255, 127, 14},
      {44, 160, 44},
      {214, 39, 40},
      {148, 103, 189},
      {140, 86, 75},
      {227, 119, 194},
      {127, 127, 127},
      {188, 189, 34},
      {23, 190, 207},
  }};
  return kPalette[i % kPalette.size()];
}

}  // namespace plot
