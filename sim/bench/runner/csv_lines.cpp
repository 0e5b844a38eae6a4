/*
 * Loads a whole CSV file, checks its header and hands out rows as split fields. Lines pass through
 * next_line(), which keeps the position and line number that error messages use.
 */
#include "sim/bench/runner/csv_lines.h"

#include "sim/input/input_file.h"
#include "sim/input/quoted_text.h"

namespace sim::bench {
namespace {

// Empty fields are kept, also at the end: "a,,b," gives four fields. There is no quoting, so each
// comma separates.
std::vector<std::string> Split(std::string_view line) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    const size_t comma = line.find(',', start);
    fields.emplace_back(line.substr(start, comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return fields;
}

}  // namespace

CsvLines::CsvLines(const std::string& path, std::string_view header) : path_(path) {
  try {
    text_ = sim::input::Read_Input_File(path, kMaxCsvBytes, "a CSV file");
  } catch (const sim::input::InputFileError& e) {
    throw InputError(e.what());
  }
  std::string_view first;
  if (!next_line(first)) {
    throw InputError(path + ": empty file, expected the header '" + std::string(header) + "'");
  }
  // The match is exact, including spaces and column order.
  if (first != header) {
    fail("missing header: expected '" + std::string(header) + "', found " +
         sim::input::Quoted(first));
  }
}

bool CsvLines::next_line(std::string_view& line) {
  // After a last line without a newline, at_ is one past the size, hence >=. A final newline adds
  // no extra empty line.
  if (at_ >= text_.size()) return false;
  size_t end = text_.find('\n', at_);
  if (end == std::string::npos) end = text_.size();
  line = std::string_view(text_).substr(at_, end - at_);
  at_ = end + 1;
  // Counted before the length check, so that fail() names this line.
  line_++;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.size() > kMaxCsvLine) {
    fail("the line is " + std::to_string(line.size()) + " bytes long; a line may have at most " +
         std::to_string(kMaxCsvLine) + ": " + sim::input::Quoted(line));
  }
  return true;
}

bool CsvLines::next(std::vector<std::string>& fields) {
  std::string_view line;
  while (next_line(line)) {
    // Blank lines are skipped but still counted, so where() matches the file.
    if (line.empty()) continue;
    fields = Split(line);
    return true;
  }
  return false;
}

std::string CsvLines::where() const {
  return path_ + ":" + std::to_string(line_) + ": ";
}

void CsvLines::fail(const std::string& what) const {
  throw InputError(where() + what);
}

}  // namespace sim::bench
