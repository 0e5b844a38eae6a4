#include "tests/telemetry/tool_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

namespace telemetry_test {

namespace {

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) count++;
  return count;
}

}  // namespace

ToolProcess::ToolProcess(const std::vector<std::string>& args,
                         std::optional<std::string> stdin_bytes,
                         std::optional<rlim_t> file_size_limit) {
  int err_pipe[2], out_pipe[2], in_pipe[2] = {-1, -1};
  if (pipe2(err_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 ||
      (stdin_bytes && pipe2(in_pipe, O_CLOEXEC) != 0)) {
    ADD_FAILURE() << "pipe failed";
    return;
  }
  std::vector<std::string> argv_text = {TELEMETRY_TOOL};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);

  pid_ = fork();
  if (pid_ == 0) {
    const int in = stdin_bytes ? in_pipe[0] : open("/dev/null", O_RDONLY);
    dup2(in, STDIN_FILENO);
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    if (file_size_limit) {
      const rlimit limit{*file_size_limit, *file_size_limit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(err_pipe[1]);
  close(out_pipe[1]);
  err_fd_ = err_pipe[0];
  out_fd_ = out_pipe[0];
  if (stdin_bytes) {
    close(in_pipe[0]);
    // Small inputs only: the pipe takes them without the tool reading yet.
    EXPECT_EQ(write(in_pipe[1], stdin_bytes->data(), stdin_bytes->size()),
              static_cast<ssize_t>(stdin_bytes->size()));
    close(in_pipe[1]);
  }
}

ToolProcess::~ToolProcess() {
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (err_fd_ >= 0) close(err_fd_);
  if (out_fd_ >= 0) close(out_fd_);
}

bool ToolProcess::pump(double timeout_seconds) {
  pollfd fds[2] = {{err_fd_, POLLIN, 0}, {out_fd_, POLLIN, 0}};
  if (err_fd_ < 0 && out_fd_ < 0) return false;
  poll(fds, 2, static_cast<int>(timeout_seconds * 1000));
  char buffer[4096];
  int* fd_of[2] = {&err_fd_, &out_fd_};
  std::string* text_of[2] = {&err_, &out_};
  for (int n = 0; n < 2; n++) {
    if (*fd_of[n] < 0 || !(fds[n].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    const ssize_t got = read(*fd_of[n], buffer, sizeof buffer);
    if (got > 0) {
      text_of[n]->append(buffer, static_cast<size_t>(got));
    } else {
      close(*fd_of[n]);
      *fd_of[n] = -1;
    }
  }
  return err_fd_ >= 0 || out_fd_ >= 0;
}

bool ToolProcess::wait_for_stderr(const std::string& text, int times) {
  const double give_up = Now() + kSafetySeconds;
  while (Occurrences(err_, text) < static_cast<size_t>(times)) {
    if (Now() > give_up || !pump(0.05))
      return Occurrences(err_, text) >= static_cast<size_t>(times);
  }
  return true;
}

void ToolProcess::signal(int number) {
  kill(pid_, number);
}

int ToolProcess::wait() {
  if (status_) return *status_;
  const double give_up = Now() + kSafetySeconds;
  while (pump(0.05)) {
    if (Now() > give_up) {
      ADD_FAILURE() << "the tool did not end; stderr so far:\n" << err_;
      kill(pid_, SIGKILL);
      break;
    }
  }
  int status = 0;
  waitpid(pid_, &status, 0);
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return *status_;
}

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
