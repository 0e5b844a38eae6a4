// Where a server of the bench's listens (the live view, the emulator's gdb stub): "[ADDRESS:]PORT",
// loopback unless an address is given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace live {

struct Endpoint {
  std::string host = "127.0.0.1";  // loopback unless asked otherwise
  uint16_t port = 0;               // 0: any free port (the server says which)
};

// "PORT", ":PORT" or "ADDRESS:PORT" with a dotted IPv4 address or "localhost"; throws
// std::invalid_argument naming `option` and the bad value.
Endpoint parse_endpoint(std::string_view text, std::string_view option);

}  // namespace live
