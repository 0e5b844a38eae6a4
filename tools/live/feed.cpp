#include "tools/live/feed.h"

#include <algorithm>
#include <stdexcept>

namespace live {

Feed::Feed(Layout layout) : layout_(std::move(layout)), width_(layout_.series.size()) {
  if (layout_.history == 0) throw std::invalid_argument("live feed: a history of no samples");
  for (const SeriesLayout& s : layout_.series) {
    if (s.panel >= layout_.panels.size()) {
      throw std::invalid_argument("live feed: series " + s.name + " names a missing panel");
    }
  }
  times_.resize(layout_.history);
  values_.resize(layout_.history * width_);
  marks_.resize(kMarksKept);
}

void Feed::add(double time, std::span<const double> values) {
  if (values.size() != width_) throw std::invalid_argument("live feed: wrong number of values");
  std::lock_guard lock(mutex_);
  const size_t slot = static_cast<size_t>(total_ % layout_.history);
  times_[slot] = time;
  std::copy(values.begin(), values.end(), values_.begin() + static_cast<long>(slot * width_));
  total_++;
}

void Feed::mark(Mark mark) {
  std::lock_guard lock(mutex_);
  marks_[static_cast<size_t>(marks_total_ % kMarksKept)] = std::move(mark);
  marks_total_++;
}

void Feed::set_status(Status status) {
  std::lock_guard lock(mutex_);
  if (status == status_) return;
  status_ = std::move(status);
  status_version_++;
}

Batch Feed::collect(Cursor& cursor) const {
  Batch batch;
  std::lock_guard lock(mutex_);
  const uint64_t oldest = total_ > layout_.history ? total_ - layout_.history : 0;
  if (cursor.sample < oldest) {
    if (cursor.started) batch.skipped = oldest - cursor.sample;
    cursor.sample = oldest;
  }
  cursor.started = true;
  batch.first = cursor.sample;
  const size_t count = static_cast<size_t>(total_ - cursor.sample);
  batch.times.reserve(count);
  batch.values.reserve(count * width_);
  for (uint64_t n = cursor.sample; n < total_; n++) {
    const size_t slot = static_cast<size_t>(n % layout_.history);
    batch.times.push_back(times_[slot]);
    const auto row = values_.begin() + static_cast<long>(slot * width_);
    batch.values.insert(batch.values.end(), row, row + static_cast<long>(width_));
  }
  cursor.sample = total_;

  const uint64_t oldest_mark = marks_total_ > kMarksKept ? marks_total_ - kMarksKept : 0;
  for (uint64_t n = std::max(cursor.mark, oldest_mark); n < marks_total_; n++) {
    batch.marks.push_back(marks_[static_cast<size_t>(n % kMarksKept)]);
  }
  cursor.mark = marks_total_;

  if (cursor.status != status_version_) {
    batch.status = status_;
    cursor.status = status_version_;
  }
  return batch;
}

}  // namespace live
