// A pseudo-terminal for the tests: the test writes telemetry bytes to its master side, the tool
// reads them from the slave path as it would read the bench's serial port.
#pragma once

#include <string>
#include <string_view>

namespace telemetry_test {

class Pty {
 public:
  Pty();  // opens a new pseudo-terminal; fails the test on error
  ~Pty() { close(); }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  const std::string& slave_path() const { return slave_path_; }
  void write(std::string_view bytes);
  void close();  // hangs up the slave side

 private:
  int master_ = -1;
  std::string slave_path_;
};

}  // namespace telemetry_test
