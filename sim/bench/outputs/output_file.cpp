#include "sim/bench/outputs/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "common/files/file_identity.h"
#include "common/files/symlink_target.h"
#include "sim/bench/outputs/stop_signals.h"

namespace sim::bench {
namespace {

// A file is written out once this much has gathered: a few hundred trace lines per system
// call. A stream (a pipe, a terminal) also whenever its oldest bytes have waited this long, so a
// reader following the run live is never far behind.
constexpr size_t kBlockBytes = 256 * 1024;
constexpr auto kStreamDelay = std::chrono::milliseconds(100);
// How often a write to a stream nobody reads looks at the stop signals.
constexpr int kStalledLookMs = 50;

std::string Failure(const std::string& what, const std::string& where, const std::string& doing,
                    int err) {
  return "cannot " + doing + " " + what + " " + where + ": " + std::strerror(err);
}

// A socket path is written as a stream connection to whoever listens there.
int Connect_Socket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int err = errno;
    close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

// A FIFO opens once a reader has it open; say so rather than hang without a word.
int Open_Fifo(const std::string& path, const std::string& what) {
  int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && errno == ENXIO) {
    std::fprintf(stderr, "%s: waiting for a reader of the FIFO %s\n", what.c_str(), path.c_str());
    fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  }
  if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// Opens and empties the temporary file of an output, locked (flock) for the whole run: every
// run writing the same output writes the same temporary name, so a second one finds it locked
// and is refused (errno EWOULDBLOCK) instead of leaving a file of one run beside a file of the
// other. -1 with errno on failure.
int Open_Locked(const char* temp) {
  for (int attempt = 0; attempt < 100; attempt++) {
    const int fd = open(temp, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      close(fd);
      errno = err;
      return -1;
    }
    // The run that held the lock may have renamed its file into place just before: then the
    // file locked is no longer the one at the name, and the name is tried again.
    struct stat held {
    }, named{};
    if (fstat(fd, &held) == 0 && lstat(temp, &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      if (ftruncate(fd, 0) == 0) return fd;
      const int err = errno;
      close(fd);
      errno = err;
      return -1;
    }
    close(fd);
  }
  errno = EWOULDBLOCK;
  return -1;
}

}  // namespace

OutputFile::OutputFile(std::string what, const std::string& path)
    : what_(std::move(what)), path_(path) {
  if (path == "-") {
    fd_ = STDOUT_FILENO;
    return;
  }
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) throw OutputError(Failure(what_, path_, "write", EISDIR));
    if (S_ISSOCK(st.st_mode)) {
      fd_ = Connect_Socket(path);
    } else if (S_ISFIFO(st.st_mode)) {
      fd_ = Open_Fifo(path, what_);
    } else {
      fd_ = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    }
    if (fd_ < 0) throw OutputError(Failure(what_, path_, "open", errno));
    // Its own open file: writes that find no room return, so a stop signal is seen meanwhile.
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    return;
  }
  // A symlink keeps being a symlink: the file it names is the one replaced, or made when the
  // link dangles.
  target_ = files::Symlink_Target(path);
  const std::string where = target_ == path_ ? path_ : path_ + " (a symlink to " + target_ + ")";
  const std::string temp = target_ + ".part";
  temp_path_ = std::make_unique<char[]>(temp.size() + 1);
  std::memcpy(temp_path_.get(), temp.c_str(), temp.size() + 1);
  fd_ = Open_Locked(temp_path_.get());
  if (fd_ < 0) {
    const int err = errno;
    temp_path_.reset();
    if (err == EWOULDBLOCK) {
      throw OutputError(what_ + " " + where +
                        " is being written by another run: wait for it to end, or give this "
                        "run another path");
    }
    throw OutputError(Failure(what_, where, "write", err));
  }
  lock_fd_ = dup(fd_);  // holds the lock from the close that checks the writes to the rename
  Register_Temporary(temp_path_.get());
  writer_ = std::make_unique<BlockWriter>(fd_);
}

OutputFile::OutputFile(OutputFile&& other) noexcept {
  *this = std::move(other);
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    release();
    what_ = std::move(other.what_);
    path_ = std::move(other.path_);
    target_ = std::move(other.target_);
    temp_path_ = std::move(other.temp_path_);
    fd_ = other.fd_;
    lock_fd_ = other.lock_fd_;
    writer_ = std::move(other.writer_);
    pending_ = std::move(other.pending_);
    waiting_since_ = other.waiting_since_;
    error_ = std::move(other.error_);
    other.fd_ = -1;
    other.lock_fd_ = -1;
  }
  return *this;
}

OutputFile::~OutputFile() {
  release();
}

void OutputFile::release() {
  writer_.reset();  // before the descriptor it writes to is closed
  if (fd_ > STDOUT_FILENO) close(fd_);
  fd_ = -1;
  if (temp_path_) {
    unlink(temp_path_.get());
    Forget_Temporary(temp_path_.get());
    temp_path_.reset();
  }
  if (lock_fd_ >= 0) close(lock_fd_);  // after the unlink: the file removed was this run's
  lock_fd_ = -1;
}

std::string OutputFile::where() const {
  return path_ == "-" ? "standard output" : path_;
}

void OutputFile::fail(const std::string& doing, int err) {
  if (error_.empty()) {
    error_ = Failure(what_, path_ == "-" ? "to standard output" : path_, doing, err);
  }
  pending_.clear();
}

void OutputFile::fail_stalled(size_t unwritten) {
  if (error_.empty()) {
    error_ = "cannot write " + what_ + " " + (path_ == "-" ? "to standard output" : path_) +
             ": a stop signal came while its reader took nothing (" + std::to_string(unwritten) +
             " bytes not written)";
  }
  pending_.clear();
}

void OutputFile::flush(bool now) {
  if (fd_ < 0 || failed()) return;
  if (writer_) {
    if (const int err = writer_->error()) return fail("write", err);
    if (pending_.size() >= kBlockBytes || (now && !pending_.empty())) writer_->write(pending_);
    if (now) writer_->drain();
    if (const int err = writer_->error()) fail("write", err);
    return;
  }
  if (pending_.empty()) return;
  if (!now && pending_.size() < kBlockBytes) {
    const auto clock = std::chrono::steady_clock::now();
    if (!waiting_since_) waiting_since_ = clock;
    if (clock - *waiting_since_ < kStreamDelay) return;
  }
  waiting_since_.reset();
  size_t done = 0;
  while (done < pending_.size()) {
    // A write only starts once there is room: then it takes some bytes at once, and a stop
    // signal that comes while it waits for more ends it with what it took (standard output
    // blocks; the streams the bench opens itself do not). Meanwhile the stop signals are looked
    // at: once one has come, a stream whose reader takes nothing more must not keep the run.
    const bool stopping = StopSignals::received() != 0;
    pollfd room{fd_, POLLOUT, 0};
    const int ready = poll(&room, 1, stopping ? 0 : kStalledLookMs);
    if (ready < 0 && errno != EINTR) return fail("write", errno);
    if (ready <= 0) {
      if (stopping) return fail_stalled(pending_.size() - done);
      continue;
    }
    size_t size = pending_.size() - done;
    if (stopping) size = std::min<size_t>(size, PIPE_BUF);  // what a pipe with room takes at once
    const ssize_t n = write(fd_, pending_.data() + done, size);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n == 0) {
      return fail("write", EIO);
    } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
      return fail("write", errno);
    }
  }
  pending_.clear();
}

void OutputFile::commit() {
  if (fd_ < 0) return;
  flush(true);
  writer_.reset();
  const int fd = fd_;
  fd_ = -1;
  if (fd > STDOUT_FILENO && close(fd) != 0) fail("write", errno);
  if (!failed() && temp_path_ && rename(temp_path_.get(), target_.c_str()) != 0) {
    fail("write", errno);
  }
  if (temp_path_) {
    if (failed()) unlink(temp_path_.get());
    Forget_Temporary(temp_path_.get());
    temp_path_.reset();
  }
  if (lock_fd_ >= 0) close(lock_fd_);
  lock_fd_ = -1;
  if (failed()) throw OutputError(error_);
}

void Check_Outputs_Apart(const std::vector<NamedOutput>& inputs,
                         const std::vector<NamedOutput>& outputs) {
  std::vector<files::NamedPath> read, written;
  for (const auto& [option, path] : inputs) read.push_back({option, path});
  for (const auto& [option, path] : outputs) written.push_back({option, path});
  const std::optional<files::Clash> clash = files::Find_Clash(read, written);
  if (!clash) return;
  const files::NamedPath& output = clash->output;
  const files::NamedPath& other = clash->other;
  if (clash->other_is_input) {
    const std::string spelt = other.path == output.path ? "" : " (" + other.path + ")";
    throw OutputError(output.option + " " + output.path + " is the file " + other.option +
                      " reads" + spelt +
                      ": writing it would destroy the input; give the output another name");
  }
  const std::string where = output.path == "-" ? "standard output" : "the same file " + output.path;
  throw OutputError(output.option + " and " + other.option + " both name " + where +
                    ": give each output its own");
}

}  // namespace sim::bench
