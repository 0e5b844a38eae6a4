#include "tests/live/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/live/http_client.h"

namespace live_test {

ChildProcess::ChildProcess(const std::vector<std::string>& argv_text,
                           const std::string& working_dir) {
  int err_pipe[2], out_pipe[2];
  if (pipe2(err_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe failed";
    return;
  }
  std::vector<std::string> copy = argv_text;
  std::vector<char*> argv;
  for (std::string& arg : copy) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    if (!working_dir.empty() && chdir(working_dir.c_str()) != 0) _exit(126);
    dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(err_pipe[1]);
  close(out_pipe[1]);
  err_fd_ = err_pipe[0];
  out_fd_ = out_pipe[0];
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (err_fd_ >= 0) close(err_fd_);
  if (out_fd_ >= 0) close(out_fd_);
}

bool ChildProcess::pump(double timeout_seconds) {
  pollfd fds[2] = {{err_fd_, POLLIN, 0}, {out_fd_, POLLIN, 0}};
  if (err_fd_ < 0 && out_fd_ < 0) return false;
  poll(fds, 2, static_cast<int>(timeout_seconds * 1000));
  for (int n = 0; n < 2; n++) {
    int& fd = n == 0 ? err_fd_ : out_fd_;
    if (fd < 0 || !(fds[n].revents & (POLLIN | POLLHUP))) continue;
    char buffer[65536];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      (n == 0 ? err_ : out_).append(buffer, static_cast<size_t>(got));
    } else {
      close(fd);
      fd = -1;
    }
  }
  return err_fd_ >= 0 || out_fd_ >= 0;
}

bool ChildProcess::wait_for_stderr(const std::string& text) {
  const double give_up = Now_Seconds() + kSafetySeconds;
  while (err_.find(text) == std::string::npos) {
    if (Now_Seconds() > give_up || !pump(0.1)) return err_.find(text) != std::string::npos;
  }
  return true;
}

void ChildProcess::signal(int number) {
  if (pid_ > 0 && !status_) kill(pid_, number);
}

int ChildProcess::wait() {
  if (status_) return *status_;
  const double give_up = Now_Seconds() + kSafetySeconds;
  while (pump(0.1) && Now_Seconds() < give_up) {
  }
  int raw = 0;
  while (waitpid(pid_, &raw, WNOHANG) == 0) {
    if (Now_Seconds() > give_up) {
      ADD_FAILURE() << "the program did not end in time";
      kill(pid_, SIGKILL);
      waitpid(pid_, &raw, 0);
      break;
    }
    usleep(10000);
  }
  status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return *status_;
}

uint16_t Live_View_Port(const std::string& err) {
  const std::string prefix = "live view on http://";
  const size_t at = err.find(prefix);
  if (at == std::string::npos) return 0;
  const size_t colon = err.find(':', at + prefix.size());
  return colon == std::string::npos
             ? 0
             : static_cast<uint16_t>(std::strtoul(err.c_str() + colon + 1, nullptr, 10));
}

}  // namespace live_test
