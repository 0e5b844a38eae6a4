// Incremental parser of the bench's telemetry stream.
//
// The firmware sends one line per tick: an optional "-", the decimal digits of a signed 32-bit
// velocity, then CR CR LF. The parser takes the bytes in chunks of any size and reports one Line
// per line of the stream; the result does not depend on how the stream was split into chunks.
//
// Grammar. A line is every byte up to and including the next LF (0x0A). It is a value when it is
//   ["-"] 1 to 10 digits, value within -2147483648 .. 2147483647, then CR CR LF, CR LF or LF.
// Leading zeros and "-0" are accepted (the grammar allows them; the firmware never sends them).
// Anything else is a malformed line, never a value; the parser always resynchronises at the next
// LF. The kind of a malformed line is the first fault met reading it left to right, except that
// a line that grows past 32 bytes without its LF is "too long" whatever else is wrong with it
// (and is reported at its 33rd byte, so that endless garbage without an LF still shows up).
// "\r\r\r\n" (three CRs) and a CR followed by anything but CR or LF are "bad line end"; a line of
// nothing but CR CR LF, CR LF or LF is "empty".
//
// Every byte of the stream belongs to exactly one reported line (or to the line still open), and
// each Line carries the stream offset of its first byte, so offsets strictly increase.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace telemetry {

enum class LineEnd : uint8_t { kCrCrLf, kCrLf, kLf };
inline constexpr size_t kLineEndKinds = 3;

enum class Malformed : uint8_t {
  kBadByte,     // a byte that is not a sign, digit, CR or LF where it stands ("1-2", "12a")
  kEmpty,       // a line end with nothing before it
  kSignOnly,    // "-" without a digit
  kOutOfRange,  // more than 10 digits, or a value outside the signed 32-bit range
  kTooLong,     // more than 32 bytes without a line end
  kBadLineEnd,  // more than two CRs, or a CR followed by something other than CR or LF
  kLeading,     // the bytes up to the first line end after opening a device mid-stream
  kCut,         // a line cut short by a reconnect or by the end of the input
};
inline constexpr size_t kMalformedKinds = 8;

// Short names for machine-readable outputs ("bad_byte") and phrases for people.
std::string_view name(LineEnd end);
std::string_view name(Malformed kind);
std::string_view describe(Malformed kind);

struct Line {
  uint64_t offset = 0;             // stream offset of the line's first byte
  std::optional<Malformed> fault;  // empty for a value
  int32_t value = 0;               // meaningful only without a fault
  LineEnd end = LineEnd::kCrCrLf;  // meaningful only without a fault

  bool ok() const { return !fault.has_value(); }
};

// Where the bytes that follow begin: at the start of a line (a file, a pipe, a stream whose
// sender started after us), or somewhere inside the stream (a device that was already sending
// when it was opened, so its first line may be the tail of a cut one).
enum class StreamStart : uint8_t { kLineStart, kMidStream };

class LineParser {
 public:
  static constexpr uint32_t kMaxLineBytes = 32;  // bytes before the LF

  explicit LineParser(StreamStart start = StreamStart::kLineStart);

  // Parses `bytes` and appends a Line to `out` for every line completed (or found too long).
  void feed(std::span<const uint8_t> bytes, std::vector<Line>& out);

  // The stream was interrupted (the device went away) and continues with new bytes from
  // `next`: a line still open is reported as cut, never merged with what follows. Offsets go on
  // counting, so they stay offsets into everything read (the raw capture).
  void reset_line(StreamStart next, std::vector<Line>& out);

  // The input has ended: a line still open is reported as cut.
  void finish(std::vector<Line>& out) { reset_line(StreamStart::kLineStart, out); }

  // Bytes fed so far.
  uint64_t offset() const { return offset_; }

 private:
  enum class State : uint8_t { kStart, kSign, kDigits, kCr, kFault, kReported };

  void take(uint8_t byte, std::vector<Line>& out);
  void end_line(std::vector<Line>& out);
  void fail(Malformed kind);
  void report(Malformed kind, std::vector<Line>& out);
  void open_line(StreamStart start);

  uint64_t offset_ = 0;
  uint64_t line_offset_ = 0;
  uint32_t line_bytes_ = 0;  // bytes of the open line, its LF not counted
  State state_ = State::kStart;
  Malformed fault_ = Malformed::kBadByte;
  bool leading_ = false;
  bool negative_ = false;
  uint8_t digits_ = 0;
  uint8_t crs_ = 0;
  uint64_t magnitude_ = 0;
};

}  // namespace telemetry
