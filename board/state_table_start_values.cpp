#include <cstring>
#include <vector>

#include "board/state_table.h"

namespace state_table {
namespace {

size_t Bytes_Of(const Entry& entry) {
  const size_t element = entry.type == Type::U8 ? 1 : entry.type == Type::F64 ? 8 : 4;
  return element * entry.rows * entry.cols;
}

// Taken while the program starts, before any firmware code can have run: the variables then
// hold exactly the start values of the image's data section.
std::vector<std::vector<unsigned char>> Capture() {
  std::vector<std::vector<unsigned char>> values;
  for (const Entry& entry : entries()) {
    const auto* first = static_cast<const unsigned char*>(entry.address);
    values.emplace_back(first, first + Bytes_Of(entry));
  }
  return values;
}

const std::vector<std::vector<unsigned char>> kStartValues = Capture();

}  // namespace

void restore_start_values() {
  size_t n = 0;
  for (const Entry& entry : entries()) {
    std::memcpy(entry.address, kStartValues[n++].data(), Bytes_Of(entry));
  }
}

}  // namespace state_table
