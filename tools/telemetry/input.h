// The telemetry source: a serial device or pseudo-terminal (set to raw 8N1 at the chosen rate),
// a regular file, or a stream (standard input, a pipe).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

namespace telemetry {

enum class InputKind : uint8_t { kTerminal, kFile, kStream };

class InputError : public std::runtime_error {
 public:
  enum class Cause : uint8_t {
    kUsage,    // the path cannot take the options given (--baud on a file)
    kAbsent,   // the path does not name a usable device now; it may come back
    kFailure,  // anything else
  };
  InputError(Cause cause, const std::string& message)
      : std::runtime_error(message), cause_(cause) {}
  Cause cause() const { return cause_; }

 private:
  Cause cause_;
};

struct ReadResult {
  enum class Status : uint8_t { kData, kNothing, kEnd, kLost };
  Status status = Status::kNothing;
  size_t bytes = 0;
  std::string reason;  // why the device was lost
};

class Input {
 public:
  // Opens `path` ("-" is standard input). A terminal is set to raw mode, `baud` (115200 when not
  // given), 8 data bits, no parity, one stop bit, no flow control, then its pending input is
  // discarded. --baud on anything but a terminal is a usage error. Throws InputError.
  static Input open(const std::string& path, std::optional<uint32_t> baud);

  Input(Input&& other) noexcept;
  Input& operator=(Input&& other) noexcept;
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
  ~Input();

  int fd() const { return fd_; }
  InputKind kind() const { return kind_; }
  uint32_t baud() const { return baud_; }
  // What the path resolves to, when that differs from it (a link to /dev/pts/5).
  const std::string& resolved() const { return resolved_; }

  // Reads what is there without waiting. End of a file or stream is kEnd; a terminal that
  // reports end of file or a read error has gone away (kLost).
  ReadResult read(std::span<uint8_t> buffer);

  // For a terminal: whether its path still names the device that is open. A path that has
  // disappeared, or now points at another device, means the device has gone.
  bool path_still_names_device(std::string& reason) const;

 private:
  Input(int fd, InputKind kind, std::string path) : fd_(fd), kind_(kind), path_(std::move(path)) {}
  void close_fd();

  int fd_ = -1;
  InputKind kind_ = InputKind::kStream;
  std::string path_;
  std::string resolved_;
  uint32_t baud_ = 0;
  dev_t device_ = 0;
};

}  // namespace telemetry
