#include "common/endpoint/endpoint.h"

#include <arpa/inet.h>

#include <stdexcept>

namespace live {

Endpoint parse_endpoint(std::string_view text, std::string_view option) {
  const std::string quoted = std::string(option) + " '" + std::string(text) + "'";
  Endpoint endpoint;
  const size_t colon = text.rfind(':');
  const std::string_view port = colon == std::string_view::npos ? text : text.substr(colon + 1);
  if (colon != std::string_view::npos && colon > 0) {
    const std::string host(text.substr(0, colon));
    in_addr address{};
    if (host == "localhost") {
      endpoint.host = "127.0.0.1";
    } else if (inet_pton(AF_INET, host.c_str(), &address) == 1) {
      endpoint.host = host;
    } else {
      throw std::invalid_argument(quoted + ": '" + host +
                                  "' is not a dotted IPv4 address or localhost");
    }
  }
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != port.npos) {
    throw std::invalid_argument(quoted + ": expected [ADDRESS:]PORT with a decimal port");
  }
  const unsigned long number = std::stoul(std::string(port));
  if (number > 65535) {
    throw std::invalid_argument(quoted + ": port " + std::string(port) + " is above 65535");
  }
  endpoint.port = static_cast<uint16_t>(number);
  return endpoint;
}

}  // namespace live
