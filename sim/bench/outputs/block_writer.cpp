#include "sim/bench/outputs/block_writer.h"

#include <unistd.h>

#include <cerrno>

#include "common/threads/helper_thread.h"

namespace sim::bench {

BlockWriter::BlockWriter(int fd)
    : fd_(fd), thread_(Start_Helper_Thread("output write", [this] { run(); })) {}

BlockWriter::~BlockWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  thread_.join();
}

void BlockWriter::write(std::string& block) {
  std::unique_lock lock(mutex_);
  room_.wait(lock, [&] { return queue_.size() < kWaiting || error() != 0; });
  if (error() != 0) {
    block.clear();
    return;
  }
  queue_.push_back(std::move(block));
  block.clear();
  if (!spare_.empty()) {
    block.swap(spare_.back());
    spare_.pop_back();
  }
  lock.unlock();
  work_.notify_one();
}

void BlockWriter::drain() {
  std::unique_lock lock(mutex_);
  room_.wait(lock, [&] { return (queue_.empty() && !writing_) || error() != 0; });
}

void BlockWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    std::string block = std::move(queue_.front());
    queue_.pop_front();
    writing_ = true;
    lock.unlock();
    int failure = 0;
    for (size_t done = 0; done < block.size() && failure == 0;) {
      const ssize_t n = ::write(fd_, block.data() + done, block.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failure = n < 0 ? errno : EIO;
      } else {
        done += static_cast<size_t>(n);
      }
    }
    block.clear();
    lock.lock();
    writing_ = false;
    if (failure != 0) {
      error_.store(failure, std::memory_order_release);
      queue_.clear();
    }
    spare_.push_back(std::move(block));
    room_.notify_all();
  }
}

}  // namespace sim::bench
