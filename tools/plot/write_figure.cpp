// Writing a rendered figure to a file without ever leaving a partial one behind: the bytes go
// to a fresh temporary file in the target's folder, which is renamed over the target only
// once it is complete. A rename within one folder replaces the file in a single step. A target
// that is not a regular file (a FIFO, a terminal, a device) is written in place instead; a
// symlink is followed to the file it names.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/files/symlink_target.h"
#include "tools/plot/plot.h"

namespace plot {
namespace {

std::string lower_extension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

[[noreturn]] void io_error(const std::string& path, const std::string& what, int error) {
  throw std::runtime_error("plot " + path + ": " + what + ": " + std::strerror(error));
}

// Creates a temporary file next to `path` that no one else has; returns its descriptor.
int create_temporary(const std::string& path, std::string& temporary) {
  static std::atomic<unsigned> counter{0};
  std::filesystem::path target(path);
  std::filesystem::path folder = target.parent_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = "." + target.filename().string() + ".tmp-" + std::to_string(getpid()) + "-" +
                       std::to_string(counter++);
    temporary = (folder / name).string();
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) io_error(path, "creating a temporary file in its folder", errno);
  }
  io_error(path, "creating a temporary file in its folder", EEXIST);
}

// A FIFO, a terminal or a device named as the target is written in place, never replaced.
void write_in_place(const std::string& path, const uint8_t* data, size_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) io_error(path, "opening", errno);
  for (size_t done = 0; done < size;) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      ::close(fd);
      io_error(path, "writing", error);
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) io_error(path, "closing", errno);
}

void write_atomically(const std::string& path, const uint8_t* data, size_t size) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) io_error(path, "it is a folder", EISDIR);
    return write_in_place(path, data, size);
  }
  // A symlink stays one: the file it names, there or not yet, is the one written.
  const std::string target = files::Symlink_Target(path);
  std::string temporary;
  int fd = create_temporary(target, temporary);
  auto fail = [&](const char* what) {
    int error = errno;
    if (fd >= 0) ::close(fd);
    ::unlink(temporary.c_str());
    io_error(path, what, error);
  };
  for (size_t done = 0; done < size;) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("writing");
    }
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) fail("flushing to disk");
  int closed = ::close(fd);
  fd = -1;
  if (closed != 0) fail("closing");
  if (::rename(temporary.c_str(), target.c_str()) != 0) fail("renaming the temporary file onto it");
}

}  // namespace

Format format_for_path(const std::string& path) {
  std::string ext = lower_extension(path);
  if (ext == ".png") return Format::kPng;
  if (ext == ".svg") return Format::kSvg;
  if (ext == ".pdf") return Format::kPdf;
  throw std::invalid_argument("'" + path + "' has extension '" + ext +
                              "'; a plot is .png, .svg or .pdf");
}

void check_figure_path(const std::string& path) {
  format_for_path(path);
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) io_error(path, "checking the target", EISDIR);
  std::string temporary;
  ::close(create_temporary(files::Symlink_Target(path), temporary));
  ::unlink(temporary.c_str());
}

void write_figure(const Figure& figure, const std::string& path) {
  // Render first: a figure that cannot be drawn touches no file at all.
  std::vector<uint8_t> bytes = render(figure, format_for_path(path));
  write_atomically(path, bytes.data(), bytes.size());
}

}  // namespace plot
