// Line-by-line reading of the bench's small CSV inputs, with the file and line every error
// message names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sim::bench {

// A bad input: what() names the file, the line and the field.
struct InputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The largest CSV input the bench reads, and the longest line in it: far above what a run of
// the longest allowed length needs, far below what would strain memory.
inline constexpr uint64_t kMaxCsvBytes = 64u << 20;
inline constexpr size_t kMaxCsvLine = 1024;

class CsvLines {
 public:
  // Reads the file (a regular file of at most kMaxCsvBytes) and checks its header line; throws
  // InputError when it can't.
  CsvLines(const std::string& path, std::string_view header);

  // The fields of the next non-empty line; false at the end of the file.
  bool next(std::vector<std::string>& fields);

  // "FILE:LINE: " for messages about the line last read.
  std::string where() const;
  [[noreturn]] void fail(const std::string& what) const;

 private:
  bool next_line(std::string_view& line);

  std::string path_;
  std::string text_;
  size_t at_ = 0;
  unsigned line_ = 0;
};

}  // namespace sim::bench
