// The HTTP library's task queue for the live view: one thread per connection, at most `limit` at
// once. A connection over the limit runs at once on the accepting thread, marked so, and is only
// told that the server is busy: an event stream holds its thread for as long as the page watches,
// so a fixed pool would leave new pages waiting without a word.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace live {

class ConnectionThreads : public httplib::TaskQueue {
 public:
  explicit ConnectionThreads(unsigned limit) : limit_(limit) {}
  ~ConnectionThreads() override { shutdown(); }

  void enqueue(std::function<void()> fn) override;
  // Waits for every connection to end.
  void shutdown() override;

  // True on the thread of a connection that came over the limit.
  static bool over_limit();

 private:
  void reap(std::unique_lock<std::mutex>& lock);

  const unsigned limit_;
  std::mutex mutex_;
  std::condition_variable idle_;
  unsigned active_ = 0;
  std::list<std::thread> threads_;
  std::vector<std::list<std::thread>::iterator> finished_;
};

}  // namespace live
