// Line-by-line reading of the bench's small CSV inputs, with the file and line every error
// message names.
#pragma once

#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sim::bench {

// A bad input: what() names the file, the line and the field.
struct InputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class CsvLines {
 public:
  // Opens the file and checks its header line; throws InputError when it can't.
  CsvLines(const std::string& path, std::string_view header);

  // The fields of the next non-empty line; false at the end of the file.
  bool next(std::vector<std::string>& fields);

  // "FILE:LINE: " for messages about the line last read.
  std::string where() const;
  [[noreturn]] void fail(const std::string& what) const;

 private:
  std::string path_;
  std::ifstream in_;
  unsigned line_ = 0;
};

}  // namespace sim::bench
