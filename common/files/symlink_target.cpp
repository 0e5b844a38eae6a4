#include "common/files/symlink_target.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace files {

std::string Symlink_Target(const std::string& path) {
  namespace fs = std::filesystem;
  constexpr int kMaxLinks = 40;  // the kernel's own limit on a path's symlinks
  fs::path at = path;
  for (int links = 0; links < kMaxLinks; links++) {
    struct stat st {};
    if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at.string();
    std::error_code error;
    const fs::path next = fs::read_symlink(at, error);
    if (error) return at.string();
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
  return path;
}

}  // namespace files
