#include "tools/telemetry/input.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "tools/telemetry/baud_rate.h"
#include "tools/telemetry/options.h"

namespace telemetry {

namespace {

std::string errno_text(int err) {
  return std::strerror(err);
}

// Errors of a device that is not (yet) there: unplugged, its node not created again yet, a
// pseudo-terminal whose other side is closed, or a node whose permissions are still being set.
bool device_absent(int err) {
  return err == ENOENT || err == ENXIO || err == ENODEV || err == EIO || err == EACCES ||
         err == ENOTDIR;
}

// Raw 8N1 at `speed`, no flow control, no echo, no line editing, no translation of CR or LF.
void configure_terminal(int fd, const std::string& path, speed_t speed, uint32_t baud) {
  termios settings{};
  if (tcgetattr(fd, &settings) != 0) {
    const int err = errno;
    throw InputError(device_absent(err) ? InputError::Cause::kAbsent : InputError::Cause::kFailure,
                     path + ": cannot read the terminal settings: " + errno_text(err));
  }
  cfmakeraw(&settings);
  settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | CRTSCTS);
  settings.c_cflag |= CS8 | CREAD | CLOCAL;
  settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  if (cfsetispeed(&settings, speed) != 0 || cfsetospeed(&settings, speed) != 0 ||
      tcsetattr(fd, TCSANOW, &settings) != 0) {
    const int err = errno;
    throw InputError(
        device_absent(err) ? InputError::Cause::kAbsent : InputError::Cause::kFailure,
        path + ": cannot set " + std::to_string(baud) + " baud 8N1: " + errno_text(err));
  }
  // tcsetattr succeeds when any part of the request was taken; check that the rate and frame
  // were, so a port that silently kept another rate is not read as garbage.
  termios applied{};
  if (tcgetattr(fd, &applied) != 0 || cfgetispeed(&applied) != speed ||
      (applied.c_cflag & (CSIZE | CSTOPB | PARENB | CRTSCTS)) != CS8) {
    throw InputError(InputError::Cause::kFailure,
                     path + ": the device did not take " + std::to_string(baud) + " baud 8N1");
  }
  // Bytes that came in before the settings took hold were received at the wrong rate or framing.
  tcflush(fd, TCIFLUSH);
  // Keep other programs from opening the port too and taking bytes away from this one.
  ioctl(fd, TIOCEXCL);
}

std::string resolve(const std::string& path) {
  char buffer[PATH_MAX];
  if (realpath(path.c_str(), buffer) == nullptr) return {};
  std::string resolved = buffer;
  return resolved == path ? std::string() : resolved;
}

}  // namespace

Input Input::open(const std::string& path, std::optional<uint32_t> baud) {
  if (path == "-") {
    if (baud)
      throw InputError(InputError::Cause::kUsage, "--baud does not apply to standard input");
    struct stat info {};
    const bool file = fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode);
    return Input(STDIN_FILENO, file ? InputKind::kFile : InputKind::kStream, path);
  }
  // Non-blocking, so that opening a serial port does not wait for a carrier; no controlling
  // terminal, so a hang-up of the device sends no signal.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    throw InputError(device_absent(err) ? InputError::Cause::kAbsent : InputError::Cause::kFailure,
                     "cannot open " + path + ": " + errno_text(err));
  }
  Input input(fd, InputKind::kStream, path);
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    throw InputError(InputError::Cause::kFailure, path + ": " + errno_text(errno));
  }
  if (S_ISDIR(info.st_mode)) {
    throw InputError(InputError::Cause::kFailure, path + ": is a directory, not a device or file");
  }
  input.resolved_ = resolve(path);
  if (isatty(fd)) {
    input.kind_ = InputKind::kTerminal;
    input.device_ = info.st_rdev;
    input.baud_ = baud.value_or(kDefaultBaud);
    configure_terminal(fd, path, *termios_speed(input.baud_), input.baud_);
    return input;
  }
  if (baud) {
    throw InputError(InputError::Cause::kUsage,
                     "--baud " + std::to_string(*baud) + ": " + path +
                         " is not a terminal (serial device or pseudo-terminal); the rate "
                         "applies to terminals only");
  }
  input.kind_ = S_ISREG(info.st_mode) ? InputKind::kFile : InputKind::kStream;
  // A file or pipe is read after poll() says so; it need not be non-blocking.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return input;
}

Input::Input(Input&& other) noexcept {
  *this = std::move(other);
}

Input& Input::operator=(Input&& other) noexcept {
  if (this != &other) {
    close_fd();
    fd_ = other.fd_;
    kind_ = other.kind_;
    path_ = std::move(other.path_);
    resolved_ = std::move(other.resolved_);
    baud_ = other.baud_;
    device_ = other.device_;
    other.fd_ = -1;
  }
  return *this;
}

Input::~Input() {
  close_fd();
}

void Input::close_fd() {
  if (fd_ >= 0 && fd_ != STDIN_FILENO) ::close(fd_);
  fd_ = -1;
}

ReadResult Input::read(std::span<uint8_t> buffer) {
  ReadResult result;
  const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
  if (n > 0) {
    result.status = ReadResult::Status::kData;
    result.bytes = static_cast<size_t>(n);
  } else if (n == 0) {
    if (kind_ == InputKind::kTerminal) {
      result.status = ReadResult::Status::kLost;
      result.reason = "the device reported end of file (hung up)";
    } else {
      result.status = ReadResult::Status::kEnd;
    }
  } else if (errno == EAGAIN || errno == EINTR) {
    result.status = ReadResult::Status::kNothing;
  } else {
    result.status = ReadResult::Status::kLost;
    result.reason = "read error: " + errno_text(errno);
  }
  return result;
}

bool Input::path_still_names_device(std::string& reason) const {
  if (kind_ != InputKind::kTerminal) return true;
  struct stat info {};
  if (stat(path_.c_str(), &info) != 0) {
    reason = "the path " + path_ + " is gone (" + errno_text(errno) + ")";
    return false;
  }
  if (!S_ISCHR(info.st_mode) || info.st_rdev != device_) {
    reason = "the path " + path_ + " now names another device";
    return false;
  }
  return true;
}

}  // namespace telemetry
