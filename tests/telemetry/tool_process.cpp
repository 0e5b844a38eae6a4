#include "tests/telemetry/tool_process.h"

#include <filesystem>
#include <utility>

namespace telemetry_test {

namespace {

std::vector<std::string> Tool_Argv(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {TELEMETRY_TOOL};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

}  // namespace

ToolProcess::ToolProcess(const std::vector<std::string>& args,
                         std::optional<std::string> stdin_bytes,
                         std::optional<rlim_t> file_size_limit)
    : ChildProcess(Tool_Argv(args), Options{"", std::move(stdin_bytes), file_size_limit}) {}

std::vector<std::string> Open_Terminals(pid_t pid) {
  std::vector<std::string> terminals;
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (target.starts_with("/dev/pts/")) terminals.push_back(target);
  }
  return terminals;
}

}  // namespace telemetry_test
