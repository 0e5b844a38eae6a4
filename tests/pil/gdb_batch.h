// gdb-multiarch as the gdb tests start it: batch mode, no init files, connected to the stub on
// loopback, then the test's script; standard output and error go to a log the test reads.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

extern char** environ;

namespace pil_test {

// The gdb's pid, or -1 when it could not be started.
inline pid_t Spawn_Gdb_Batch(const std::string& gdb, const std::string& image,
                             const std::string& script, uint16_t port, const std::string& log) {
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  const std::string target = "target remote 127.0.0.1:" + std::to_string(port);
  std::vector<std::string> args = {gdb,   "-nx",  "-batch", "-ex",  "set remotetimeout 30",
                                   "-ex", target, "-x",     script, image};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int error = posix_spawn(&pid, gdb.c_str(), &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  return error == 0 ? pid : -1;
}

}  // namespace pil_test
