/*
 * Starts a program with its standard streams redirected and collects its output while a test waits
 * for a text or for the end. The constructor forks; after that pump() does all the reading, and
 * both waiting methods call it, so the collected text grows only while one of them runs. Once
 * wait() has reaped the child, status_ is set, and neither signal() nor the destructor touches the
 * process id again.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace test_support {

namespace {

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  // Moves on by one character, so overlapping matches count: "aa" occurs twice in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) count++;
  return count;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv_text, const Options& options) {
  int err_pipe[2], out_pipe[2], in_pipe[2] = {-1, -1};
  // Close-on-exec keeps spare pipe ends out of the new program; holding the write end of its own
  // input, it would never see the end of it. The copies made by dup2 do not inherit the flag.
  if (pipe2(err_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 ||
      (options.stdin_bytes && pipe2(in_pipe, O_CLOEXEC) != 0)) {
    ADD_FAILURE() << "pipe failed";
    return;
  }
  std::vector<std::string> copy = argv_text;
  std::vector<char*> argv;
  for (std::string& arg : copy) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    // _exit leaves the parent's exit handlers and buffered output alone.
    if (!options.working_dir.empty() && chdir(options.working_dir.c_str()) != 0) _exit(126);
    const int in = options.stdin_bytes ? in_pipe[0] : open("/dev/null", O_RDONLY);
    dup2(in, STDIN_FILENO);
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    if (options.file_size_limit) {
      const rlimit limit{*options.file_size_limit, *options.file_size_limit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  // With its own copies of the write ends open, the parent would never read an end of file.
  close(err_pipe[1]);
  close(out_pipe[1]);
  err_fd_ = err_pipe[0];
  out_fd_ = out_pipe[0];
  if (options.stdin_bytes) {
    close(in_pipe[0]);
    // Small inputs only: the pipe takes them without the child reading yet.
    EXPECT_EQ(write(in_pipe[1], options.stdin_bytes->data(), options.stdin_bytes->size()),
              static_cast<ssize_t>(options.stdin_bytes->size()));
    close(in_pipe[1]);
  }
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
  // poll ignores entries with a negative descriptor, so a closed stream can stay in the array.
  pollfd fds[2] = {{err_fd_, POLLIN, 0}, {out_fd_, POLLIN, 0}};
  if (err_fd_ < 0 && out_fd_ < 0) return false;
  poll(fds, 2, static_cast<int>(timeout_seconds * 1000));
  for (int n = 0; n < 2; n++) {
    int& fd = n == 0 ? err_fd_ : out_fd_;
    if (fd < 0 || !(fds[n].revents & (POLLIN | POLLHUP | POLLERR))) continue;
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

bool ChildProcess::wait_for_stderr(const std::string& text, int times) {
  const double give_up = Now() + kSafetySeconds;
  while (Occurrences(err_, text) < static_cast<size_t>(times)) {
    if (Now() > give_up || !pump(0.05)) {
      // The last pump may have brought the text just as the streams closed, hence the second
      // count.
      return Occurrences(err_, text) >= static_cast<size_t>(times);
    }
  }
  return true;
}

void ChildProcess::signal(int number) {
  if (pid_ > 0 && !status_) kill(pid_, number);
}

int ChildProcess::wait() {
  if (status_) return *status_;
  const double give_up = Now() + kSafetySeconds;
  bool killed = false;
  while (pump(0.05)) {
    if (Now() > give_up) {
      ADD_FAILURE() << "the program did not end in time; its standard error so far:\n" << err_;
      kill(pid_, SIGKILL);
      killed = true;
      break;
    }
  }
  int raw = 0;
  // Polls while the child may still be running; after a SIGKILL it can block, as the end is
  // certain.
  while (waitpid(pid_, &raw, killed ? 0 : WNOHANG) == 0) {
    if (Now() > give_up) {
      ADD_FAILURE() << "the program closed its output but did not end in time";
      kill(pid_, SIGKILL);
      killed = true;
    }
    usleep(10000);
  }
  // Follows the shell's convention: death by SIGKILL, signal 9, gives 137.
  status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return *status_;
}

}  // namespace test_support
