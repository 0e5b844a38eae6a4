// motorctl-telemetry run as a child process, as an engineer runs it: arguments, standard input,
// its standard error read while it runs, signals, and its exit status.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace telemetry_test {

using test_support::kSafetySeconds;

// The tool, with these arguments. `stdin_bytes` given: standard input is a pipe carrying them,
// closed after; otherwise standard input is /dev/null. `file_size_limit` caps the size of any
// file it writes.
class ToolProcess : public test_support::ChildProcess {
 public:
  explicit ToolProcess(const std::vector<std::string>& args,
                       std::optional<std::string> stdin_bytes = std::nullopt,
                       std::optional<rlim_t> file_size_limit = std::nullopt);
};

// The files /dev/pts/N that process `pid` holds open.
std::vector<std::string> Open_Terminals(pid_t pid);

}  // namespace telemetry_test
