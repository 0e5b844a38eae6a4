#include "tools/telemetry/output_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/files/symlink_target.h"

namespace telemetry {

namespace {

std::string failure(const std::string& what, const std::string& path, int err) {
  return "cannot " + what + " " + path + ": " + std::strerror(err);
}

}  // namespace

OutputFile OutputFile::open(const std::string& path) {
  if (path == "-") return OutputFile(STDOUT_FILENO, path, false);
  // A symlink is followed to the file it names, also one not there yet.
  const std::string target = files::Symlink_Target(path);
  // O_EXCL first, to learn whether the file is ours to remove if the run cannot start.
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  bool created = fd >= 0;
  if (fd < 0 && errno == EEXIST) fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) throw OutputError(failure("open", path, errno));
  OutputFile file(fd, path, created);
  file.target_ = target;
  // A file, locked for the run: a second run writing it at the same time is refused before it
  // empties it.
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    file.created_ = false;  // the other run's
    if (err == EWOULDBLOCK) {
      throw OutputError(path +
                        " is being written by another run: wait for it to end, or give "
                        "this run another path");
    }
    throw OutputError(failure("lock", path, err));
  }
  return file;
}

OutputFile::OutputFile(OutputFile&& other) noexcept {
  *this = std::move(other);
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    if (fd_ > STDOUT_FILENO) ::close(fd_);
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    target_ = std::move(other.target_);
    created_ = other.created_;
    pending_ = std::move(other.pending_);
    written_ = other.written_;
    other.fd_ = -1;
  }
  return *this;
}

OutputFile::~OutputFile() {
  if (fd_ > STDOUT_FILENO) ::close(fd_);
}

void OutputFile::begin() {
  if (fd_ == STDOUT_FILENO) return;
  // Character devices and pipes cannot be truncated and need not be.
  if (ftruncate(fd_, 0) != 0 && errno != EINVAL) throw OutputError(failure("empty", path_, errno));
}

void OutputFile::discard() {
  if (fd_ > STDOUT_FILENO) ::close(fd_);
  fd_ = -1;
  if (created_) ::unlink(target_.c_str());
}

void OutputFile::flush() {
  size_t done = 0;
  while (done < pending_.size()) {
    const ssize_t n = ::write(fd_, pending_.data() + done, pending_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = n < 0 ? errno : EIO;
      // Cut the partial records off again; a device that cannot be truncated has nothing to cut.
      if (fd_ != STDOUT_FILENO && ftruncate(fd_, static_cast<off_t>(written_)) == 0) {
        lseek(fd_, static_cast<off_t>(written_), SEEK_SET);
      }
      pending_.clear();
      throw OutputError(failure("write", path_, err));
    }
    done += static_cast<size_t>(n);
  }
  written_ += pending_.size();
  pending_.clear();
}

void OutputFile::close() {
  if (fd_ < 0) return;
  flush();
  const int fd = fd_;
  fd_ = -1;
  if (fd > STDOUT_FILENO && ::close(fd) != 0) throw OutputError(failure("close", path_, errno));
}

}  // namespace telemetry
