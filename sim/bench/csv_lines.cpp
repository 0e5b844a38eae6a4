#include "sim/bench/csv_lines.h"

#include <cerrno>
#include <cstring>

namespace sim::bench {
namespace {

void Strip_Line_End(std::string& line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
}

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    const size_t comma = line.find(',', start);
    fields.push_back(line.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return fields;
}

}  // namespace

CsvLines::CsvLines(const std::string& path, std::string_view header) : path_(path), in_(path) {
  if (!in_) throw InputError(path + ": cannot read: " + std::strerror(errno));
  std::string first;
  if (!std::getline(in_, first))
    throw InputError(path + ": empty file, expected the header '" + std::string(header) + "'");
  line_ = 1;
  Strip_Line_End(first);
  if (first != header) {
    fail("missing header: expected '" + std::string(header) + "', found '" + first + "'");
  }
}

bool CsvLines::next(std::vector<std::string>& fields) {
  std::string line;
  while (std::getline(in_, line)) {
    line_++;
    Strip_Line_End(line);
    if (line.empty()) continue;
    fields = Split(line);
    return true;
  }
  if (in_.bad()) fail("read error");
  return false;
}

std::string CsvLines::where() const {
  return path_ + ":" + std::to_string(line_) + ": ";
}

void CsvLines::fail(const std::string& what) const {
  throw InputError(where() + what);
}

}  // namespace sim::bench
