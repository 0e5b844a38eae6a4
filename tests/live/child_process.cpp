#include "tests/live/child_process.h"

#include <cstdlib>

namespace live_test {

uint16_t Live_View_Port(const std::string& err) {
  const std::string prefix = "live view on http://";
  const size_t at = err.find(prefix);
  if (at == std::string::npos) return 0;
  const size_t colon = err.find(':', at + prefix.size());
  return colon == std::string::npos
             ? 0
             : static_cast<uint16_t>(std::strtoul(err.c_str() + colon + 1, nullptr, 10));
}

}  // namespace live_test
