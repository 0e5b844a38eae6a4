// An output the bench writes while it runs.
//
// A regular file (or a path not there yet) is written under a temporary name beside it and
// renamed into place only when the run completes, so a failed run never leaves a partial file
// that looks complete. The temporary file is locked for the run: a second run writing the same
// output at the same time is refused. A symlink is followed to the file it names, there or not.
// Anything else a path can name (a FIFO, a terminal, a device, a socket) is opened and written in
// place: it is never replaced by a file. "-" is standard output.
//
// Writes are collected and written out in large blocks, a regular file's on a thread of its own
// (block_writer.h). A failed write is kept, not thrown: the session sees failed() at the next
// tick boundary after it (for a file written behind the run: after the session's next flush
// learns of it) and stops there, so the other outputs stay complete up to that tick.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/bench/outputs/block_writer.h"

namespace sim::bench {

struct OutputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class OutputFile {
 public:
  OutputFile() = default;
  // `what` names the output in messages ("trace"). Opens now, so a bad path fails before a long
  // run; throws OutputError naming the output and the path.
  OutputFile(std::string what, const std::string& path);
  ~OutputFile();
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool is_open() const { return fd_ >= 0; }
  // Written under a temporary name and renamed into place: a regular file, read once complete.
  bool is_regular_file() const { return temp_path_ != nullptr; }
  const std::string& path() const { return path_; }
  // "standard output" or the path.
  std::string where() const;

  // The bytes waiting to be written; append to it directly.
  std::string& buffer() { return pending_; }
  void append(std::string_view bytes) { pending_.append(bytes); }
  // Writes out what is waiting once a block has gathered (on a stream: or once it has waited a
  // moment), or always when `now`.
  void flush(bool now = false);
  // A write failed: the message names the output, the path and the reason.
  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }

  // Writes what is waiting and moves the file into place; throws OutputError on failure (and
  // removes the temporary file).
  void commit();

 private:
  void fail(const std::string& doing, int err);
  // A stop signal came while the reader of a stream took nothing.
  void fail_stalled(size_t unwritten);
  // Closes, and removes the temporary file of an output never committed.
  void release();

  std::string what_;
  std::string path_;
  std::string target_;  // where a renamed file lands: the path, or the file a symlink names
  // The temporary name, on the heap so that its address survives a move: a second stop signal
  // removes it (stop_signals.h).
  std::unique_ptr<char[]> temp_path_;
  int fd_ = -1;
  int lock_fd_ = -1;                     // a regular file's: the temporary file, locked for the run
  std::unique_ptr<BlockWriter> writer_;  // a regular file's
  std::string pending_;
  std::optional<std::chrono::steady_clock::time_point> waiting_since_;
  std::string error_;
};

// An output option and its path, as the command line gave them ("--trace", "run.jsonl").
using NamedOutput = std::pair<std::string, std::string>;

// An output naming an input would destroy what the run reads; two outputs naming one file (or
// both standard output) would interleave into one mixed file. Throws OutputError naming both
// options. Paths compare by the file they lead to (through ".", "..", symlinks, hard links);
// paths not there yet by their folder and name.
void Check_Outputs_Apart(const std::vector<NamedOutput>& inputs,
                         const std::vector<NamedOutput>& outputs);

}  // namespace sim::bench
