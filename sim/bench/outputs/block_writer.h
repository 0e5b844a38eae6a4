// Writes a file's blocks on a thread of its own, in the order they were handed over.
//
// A long trace is hundreds of megabytes, and copying them into the page cache costs the bench
// about as much as running the firmware: handed to this thread, that time overlaps the run.
// Only a regular file is written this way (output_file.h): what a stream's reader sees keeps
// following the run as it goes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sim::bench {

class BlockWriter {
 public:
  explicit BlockWriter(int fd);
  // Stops once the block being written is done; what still waits is not written.
  ~BlockWriter();
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  // Takes `block` (it comes back empty, holding a spare buffer). Waits while kWaiting blocks are
  // already waiting, so a slow disk holds back the run instead of filling memory.
  void write(std::string& block);
  // Waits until every block handed over is written (or a write failed).
  void drain();
  // The errno of the first write that failed, 0 while none has. After a failure the blocks still
  // waiting are dropped.
  int error() const { return error_.load(std::memory_order_acquire); }

 private:
  static constexpr size_t kWaiting = 2;
  void run();

  const int fd_;
  std::mutex mutex_;
  std::condition_variable work_, room_;
  std::deque<std::string> queue_;
  std::vector<std::string> spare_;
  bool writing_ = false;
  bool stopping_ = false;
  std::atomic<int> error_{0};
  std::thread thread_;
};

}  // namespace sim::bench
