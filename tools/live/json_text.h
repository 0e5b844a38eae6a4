// The little JSON the live view sends: numbers that read back to the same double (NaN and the
// infinities as null, which the chart shows as a break), and escaped strings.
#pragma once

#include <string>
#include <string_view>

namespace live {

void append_json(std::string& out, double value);
void append_json(std::string& out, std::string_view text);

}  // namespace live
