// A command of the build's own set-up, run by the shell with its output kept.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace build_setup {

struct Outcome {
  int status;  // the exit status, -1 when it did not exit
  std::string output;
};

// Runs `command` with standard output and error into `log`, and reads them back.
inline Outcome Shell(const std::string& command, const std::filesystem::path& log) {
  const int status = std::system((command + " >" + log.string() + " 2>&1").c_str());
  std::ifstream in(log);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
          std::string((std::istreambuf_iterator<char>(in)), {})};
}

}  // namespace build_setup
