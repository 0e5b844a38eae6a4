/*
 * Opens a raw pseudo-terminal on request, then holds each send to its wall-clock time before
 * writing the bytes to the master end for a reader on the slave path.
 */
#include "sim/bench/cli/pty_output.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace sim::bench {

PtyOutput::PtyOutput(bool pty, bool realtime) : realtime_(realtime || pty) {
  if (!pty) return;
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    throw std::runtime_error(std::string("cannot open a pseudo-terminal: ") + std::strerror(errno));
  }
  const char* name = ptsname(master_);
  if (!name) throw std::runtime_error("cannot name the pseudo-terminal");
  path_ = name;
  slave_ = open(path_.c_str(), O_RDWR | O_NOCTTY);
  if (slave_ < 0) throw std::runtime_error("cannot open " + path_ + ": " + std::strerror(errno));
  termios raw{};
  tcgetattr(slave_, &raw);
  cfmakeraw(&raw);
  cfsetispeed(&raw, B115200);
  cfsetospeed(&raw, B115200);
  tcsetattr(slave_, TCSANOW, &raw);
  // With O_NONBLOCK a full terminal buffer makes write fall short or fail at once instead of
  // stalling the sender.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyOutput::~PtyOutput() {
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
}

void PtyOutput::send(const std::string& bytes, double time_s, double held_s) {
  // Waiting comes before the descriptor check, so pacing works without a terminal too.
  if (realtime_) pacer_.wait_until(time_s, held_s);
  if (master_ < 0) return;
  const ssize_t written = write(master_, bytes.data(), bytes.size());
  // If 60 of 100 bytes are taken, 40 are added; a failed write returns -1 and adds all 100.
  if (written < static_cast<ssize_t>(bytes.size())) {
    dropped_ += bytes.size() - static_cast<size_t>(written < 0 ? 0 : written);
  }
}

}  // namespace sim::bench
