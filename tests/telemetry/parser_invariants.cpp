#include "tests/telemetry/parser_invariants.h"

#include <charconv>
#include <cstdint>
#include <string_view>
#include <vector>

#include "tools/telemetry/line_parser.h"

namespace telemetry_test {

namespace {

using telemetry::Line;
using telemetry::LineEnd;
using telemetry::LineParser;
using telemetry::Malformed;
using telemetry::StreamStart;

std::vector<Line> Parse(std::span<const uint8_t> data, StreamStart start, size_t chunk_seed) {
  LineParser parser(start);
  std::vector<Line> lines;
  // Chunk sizes from a small linear congruential sequence: 1 to 17 bytes, or all at once.
  uint32_t state = static_cast<uint32_t>(chunk_seed) * 2654435761u + 1;
  size_t at = 0;
  while (at < data.size()) {
    size_t size = data.size() - at;
    if (chunk_seed != 0) {
      state = state * 1103515245u + 12345u;
      size = std::min<size_t>(size, 1 + (state >> 16) % 17);
    }
    parser.feed(data.subspan(at, size), lines);
    at += size;
  }
  parser.finish(lines);
  return lines;
}

bool Same(const Line& a, const Line& b) {
  if (a.offset != b.offset || a.fault != b.fault) return false;
  return a.fault || (a.value == b.value && a.end == b.end);
}

std::string Describe(const Line& line) {
  std::string text = "line at " + std::to_string(line.offset) + ": ";
  if (line.fault) return text + std::string(telemetry::name(*line.fault));
  return text + std::to_string(line.value) + " " + std::string(telemetry::name(line.end));
}

std::string Compare(const std::vector<Line>& got, const std::vector<Line>& want,
                    const std::string& how) {
  if (got.size() != want.size()) {
    return how + ": " + std::to_string(got.size()) + " lines instead of " +
           std::to_string(want.size());
  }
  for (size_t n = 0; n < got.size(); n++) {
    if (!Same(got[n], want[n]))
      return how + ": " + Describe(got[n]) + ", expected " + Describe(want[n]);
  }
  return {};
}

struct Segment {
  uint64_t offset;
  std::string_view text;  // without its LF
  bool ended;             // has its LF
};

std::vector<Segment> Segments(std::span<const uint8_t> data) {
  std::vector<Segment> out;
  const std::string_view all(reinterpret_cast<const char*>(data.data()), data.size());
  size_t start = 0;
  while (start < all.size()) {
    const size_t lf = all.find('\n', start);
    const bool ended = lf != std::string_view::npos;
    const size_t end = ended ? lf : all.size();
    out.push_back({start, all.substr(start, end - start), ended});
    start = end + 1;
  }
  return out;
}

size_t Count_Leading(std::string_view text, auto predicate) {
  size_t n = 0;
  while (n < text.size() && predicate(text[n])) n++;
  return n;
}

// The plain reading of one line's text.
std::string Check_Segment(const Segment& segment, const Line& line) {
  const std::string_view text = segment.text;
  const size_t sign = !text.empty() && text[0] == '-' ? 1 : 0;
  const size_t digits =
      Count_Leading(text.substr(sign), [](char c) { return c >= '0' && c <= '9'; });
  const size_t crs = Count_Leading(text.substr(sign + digits), [](char c) { return c == '\r'; });
  const bool shape = sign + digits + crs == text.size() && crs <= 2;

  int64_t value = 0;
  bool valid = segment.ended && shape && digits >= 1 && digits <= 10;
  if (valid) {
    std::from_chars(text.data() + sign, text.data() + sign + digits, value);
    if (sign) value = -value;
    valid = value >= INT32_MIN && value <= INT32_MAX;
  }
  const std::string where = "line at " + std::to_string(segment.offset) + ": ";
  if (valid) {
    const LineEnd end = crs == 2 ? LineEnd::kCrCrLf : crs == 1 ? LineEnd::kCrLf : LineEnd::kLf;
    if (!line.ok() || line.value != value || line.end != end) {
      return where + "read as " + Describe(line) + ", expected the value " + std::to_string(value);
    }
    return {};
  }
  if (line.ok()) return where + "malformed text read as the value " + std::to_string(line.value);
  const auto expect_kind = [&](Malformed kind) -> std::string {
    if (*line.fault == kind) return {};
    return where + "kind " + std::string(telemetry::name(*line.fault)) + ", expected " +
           std::string(telemetry::name(kind));
  };
  if (text.size() > LineParser::kMaxLineBytes) return expect_kind(Malformed::kTooLong);
  if (!segment.ended) return {};  // cut, or its first fault
  if (shape && digits == 0) return expect_kind(sign ? Malformed::kSignOnly : Malformed::kEmpty);
  if (shape) return expect_kind(Malformed::kOutOfRange);
  return {};
}

}  // namespace

std::string Check_Parser_Invariants(std::span<const uint8_t> data) {
  const std::vector<Line> whole = Parse(data, StreamStart::kLineStart, 0);

  const std::vector<Segment> lines = Segments(data);
  if (whole.size() != lines.size()) {
    return std::to_string(whole.size()) + " lines reported for " + std::to_string(lines.size()) +
           " lines of input";
  }
  for (size_t n = 0; n < lines.size(); n++) {
    if (whole[n].offset != lines[n].offset) {
      return Describe(whole[n]) + " should start at " + std::to_string(lines[n].offset);
    }
    if (std::string fault = Check_Segment(lines[n], whole[n]); !fault.empty()) return fault;
  }

  const size_t seed = data.empty() ? 1 : data[0] + 1;
  for (size_t chunking : {seed, seed + 1, size_t{7}}) {
    std::string fault = Compare(Parse(data, StreamStart::kLineStart, chunking), whole,
                                "chunks of seed " + std::to_string(chunking));
    if (!fault.empty()) return fault;
  }

  std::vector<Line> mid = whole;
  if (!mid.empty()) mid[0].fault = Malformed::kLeading;
  if (std::string fault = Compare(Parse(data, StreamStart::kMidStream, seed), mid, "mid-stream");
      !fault.empty()) {
    return fault;
  }

  // A reconnect at `cut`: the first part ends (its open line is cut), the second starts afresh.
  const size_t cut =
      data.size() < 2 ? 0 : (data[data.size() / 2] * 31u + data.size()) % data.size();
  LineParser parser;
  std::vector<Line> reset;
  parser.feed(data.first(cut), reset);
  parser.reset_line(StreamStart::kLineStart, reset);
  parser.feed(data.subspan(cut), reset);
  parser.finish(reset);
  std::vector<Line> parts = Parse(data.first(cut), StreamStart::kLineStart, 0);
  for (Line line : Parse(data.subspan(cut), StreamStart::kLineStart, 0)) {
    line.offset += cut;
    parts.push_back(line);
  }
  return Compare(reset, parts, "reset_line at byte " + std::to_string(cut));
}

}  // namespace telemetry_test
