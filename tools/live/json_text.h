// The little JSON the live view sends: numbers that read back to the same double (NaN and the
// infinities as null, which the chart shows as a break), escaped strings, and the counters' text.
#pragma once

#include <string>
#include <string_view>

namespace live {

void append_json(std::string& out, double value);
void append_json(std::string& out, std::string_view text);

// A counter of the status panel as the page shows it: `decimals` places after the point.
std::string fixed_text(double value, int decimals);

}  // namespace live
