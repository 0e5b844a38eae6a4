// An output the bench writes while it runs: written under a temporary name beside the target and
// renamed into place only when the run completes, so a failed run never leaves a partial file
// that looks complete. "-" is standard output.
#pragma once

#include <fstream>
#include <memory>
#include <ostream>
#include <string>

namespace sim::bench {

class OutputFile {
 public:
  OutputFile() = default;
  explicit OutputFile(const std::string& path, bool binary = false);
  ~OutputFile();
  OutputFile(OutputFile&&) = default;
  OutputFile& operator=(OutputFile&&) = default;

  bool is_open() const { return out_ != nullptr; }
  std::ostream& stream() { return *out_; }
  const std::string& path() const { return path_; }

  // Flushes and moves the file into place; throws std::runtime_error naming the path on failure.
  void commit();

 private:
  std::string path_;
  std::string temp_path_;
  std::unique_ptr<std::ofstream> file_;
  std::ostream* out_ = nullptr;
  bool committed_ = false;
};

}  // namespace sim::bench
