// What every fuzz target of a user-fed parser checks besides "no crash, no sanitizer report":
// the message of a refused input stays short and printable (the bad text quoted, never echoed
// whole or cut at a NUL), and inputs that a parser reads from a file are handed to it as one.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz_support {

// A message is at most the file's name plus this many bytes: the quoted bad text (60
// characters, each at most 4 bytes escaped), its length, the line and field named.
inline constexpr size_t kMaxMessageOverName = 600;

[[noreturn]] inline void Broken(const std::string& what, std::string_view message) {
  std::fprintf(stderr, "%s\nmessage (%zu bytes): %.*s\n", what.c_str(), message.size(),
               static_cast<int>(message.size() > 2000 ? 2000 : message.size()), message.data());
  std::abort();
}

// Aborts (so that libFuzzer keeps the input) when `message` is not a usable error message about
// the input named `name`.
inline void Check_Message(std::string_view message, std::string_view name) {
  if (message.empty()) Broken("an empty error message", message);
  if (!name.empty() && message.find(name) == std::string_view::npos) {
    Broken("the error message does not name '" + std::string(name) + "'", message);
  }
  if (message.size() > name.size() + kMaxMessageOverName) {
    Broken("the error message is too long", message);
  }
  for (const char c : message) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) Broken("the error message holds a control byte", message);
  }
}

// A file in a folder of this process's own, rewritten with each input.
class ScratchFile {
 public:
  explicit ScratchFile(const char* name) {
    char folder[] = "/tmp/bench_fuzz_XXXXXX";
    if (mkdtemp(folder) == nullptr) Broken("cannot create a scratch folder", "");
    folder_ = folder;
    path_ = folder_ + "/" + name;
  }
  ~ScratchFile() {
    unlink(path_.c_str());
    rmdir(folder_.c_str());
  }
  const std::string& write(const uint8_t* data, size_t size) {
    const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) Broken("cannot write the scratch file", path_);
    size_t done = 0;
    while (done < size) {
      const ssize_t n = ::write(fd, data + done, size - done);
      if (n <= 0) Broken("cannot write the scratch file", path_);
      done += static_cast<size_t>(n);
    }
    close(fd);
    return path_;
  }

 private:
  std::string folder_;
  std::string path_;
};

}  // namespace fuzz_support
