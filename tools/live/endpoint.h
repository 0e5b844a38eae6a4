// Where the live view listens: "[ADDRESS:]PORT", loopback unless an address is given, as for the
// emulator's gdb stub, which parses it the same way.
#pragma once

#include <string_view>

#include "sim/input/endpoint.h"

namespace live {

using Endpoint = sim::input::Endpoint;

inline Endpoint parse_endpoint(std::string_view text, std::string_view option) {
  return sim::input::Parse_Endpoint(text, option);
}

}  // namespace live
