#include "tools/live/connection_threads.h"

namespace live {

namespace {
thread_local bool t_over_limit = false;
}  // namespace

bool ConnectionThreads::over_limit() {
  return t_over_limit;
}

void ConnectionThreads::enqueue(std::function<void()> fn) {
  std::unique_lock lock(mutex_);
  reap(lock);
  if (active_ >= limit_) {
    lock.unlock();
    t_over_limit = true;
    fn();
    t_over_limit = false;
    return;
  }
  active_++;
  // The lock is held while the thread is made, so it finds its own entry in the list.
  const auto entry = threads_.emplace(threads_.end());
  *entry = std::thread([this, entry, fn = std::move(fn)]() mutable {
    fn();
    fn = nullptr;
    std::lock_guard done(mutex_);
    finished_.push_back(entry);
    active_--;
    idle_.notify_all();
  });
}

void ConnectionThreads::shutdown() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return active_ == 0; });
  reap(lock);
}

void ConnectionThreads::reap(std::unique_lock<std::mutex>& lock) {
  std::vector<std::list<std::thread>::iterator> finished;
  finished.swap(finished_);
  lock.unlock();
  for (auto entry : finished) entry->join();
  lock.lock();
  for (auto entry : finished) threads_.erase(entry);
}

}  // namespace live
