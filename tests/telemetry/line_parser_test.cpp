#include "tools/telemetry/line_parser.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/telemetry/parser_invariants.h"

namespace {

using telemetry::Line;
using telemetry::LineEnd;
using telemetry::LineParser;
using telemetry::Malformed;
using telemetry::StreamStart;

Line Value(uint64_t offset, int32_t v, LineEnd end = LineEnd::kCrCrLf) {
  Line line;
  line.offset = offset;
  line.value = v;
  line.end = end;
  return line;
}

Line Malformed(uint64_t offset, Malformed kind) {
  Line line;
  line.offset = offset;
  line.fault = kind;
  return line;
}

std::string Text(const std::vector<Line>& lines) {
  std::string out;
  for (const Line& line : lines) {
    out += "@" + std::to_string(line.offset) + " ";
    out += line.fault ? std::string(telemetry::name(*line.fault))
                      : std::to_string(line.value) + " " + std::string(telemetry::name(line.end));
    out += "; ";
  }
  return out;
}

std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Feeds `input` cut at the given positions, then ends the input.
std::vector<Line> Parse(const std::string& input, std::vector<size_t> cuts, StreamStart start) {
  LineParser parser(start);
  std::vector<Line> lines;
  size_t from = 0;
  cuts.push_back(input.size());
  for (size_t cut : cuts) {
    parser.feed(Bytes(input).subspan(from, cut - from), lines);
    from = cut;
  }
  parser.finish(lines);
  EXPECT_EQ(parser.offset(), input.size());
  return lines;
}

struct Case {
  std::string name;
  std::string input;
  std::vector<Line> expected;
  StreamStart start = StreamStart::kLineStart;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

const std::string k40Digits(40, '7');

const std::vector<Case> kCases = {
    {"zero", "0\r\r\n", {Value(0, 0)}},
    {"minus one", "-1\r\r\n", {Value(0, -1)}},
    {"largest", "2147483647\r\r\n", {Value(0, 2147483647)}},
    {"smallest", "-2147483648\r\r\n", {Value(0, INT32_MIN)}},
    {"one above the range", "2147483648\r\r\n", {Malformed(0, Malformed::kOutOfRange)}},
    {"one below the range", "-2147483649\r\r\n", {Malformed(0, Malformed::kOutOfRange)}},
    {"eleven digits", "12345678901\r\r\n", {Malformed(0, Malformed::kOutOfRange)}},
    {"leading zeros and minus zero", "0000000042\r\r\n-0\r\r\n", {Value(0, 42), Value(13, 0)}},
    {"empty", "\r\r\n", {Malformed(0, Malformed::kEmpty)}},
    {"bare line ends",
     "\n\r\n",
     {Malformed(0, Malformed::kEmpty), Malformed(1, Malformed::kEmpty)}},
    {"sign alone", "-\r\r\n", {Malformed(0, Malformed::kSignOnly)}},
    {"sign inside", "1-2\r\r\n", {Malformed(0, Malformed::kBadByte)}},
    {"two signs, plus, space",
     "--1\r\r\n+1\r\r\n 1\r\r\n",
     {Malformed(0, Malformed::kBadByte), Malformed(6, Malformed::kBadByte),
      Malformed(11, Malformed::kBadByte)}},
    {"alternate line ends",
     "12\n12\r\n12\r\r\n",
     {Value(0, 12, LineEnd::kLf), Value(3, 12, LineEnd::kCrLf), Value(7, 12)}},
    // Three CRs are not a line end of this stream; the line is malformed as a whole.
    {"three CRs",
     "\r\r\r\n1\r\r\r\n",
     {Malformed(0, Malformed::kBadLineEnd), Malformed(4, Malformed::kBadLineEnd)}},
    {"CR inside the digits",
     "1\r2\r\r\n5\r\r\n",
     {Malformed(0, Malformed::kBadLineEnd), Value(6, 5)}},
    {"40 digits, then a good line",
     k40Digits + "\r\r\n5\r\r\n",
     {Malformed(0, Malformed::kTooLong), Value(43, 5)}},
    // Without a line end the next line is part of the long one: it resynchronises at the LF.
    {"40 digits running into a line",
     k40Digits + "5\r\r\n9\r\r\n",
     {Malformed(0, Malformed::kTooLong), Value(44, 9)}},
    {"32 bytes is not too long",
     std::string(32, 'x') + "\n" + std::string(33, 'x') + "\n",
     {Malformed(0, Malformed::kBadByte), Malformed(33, Malformed::kTooLong)}},
    {"binary garbage, then resync",
     std::string("\x00\xff\x80\x0d\x0dzz\x01\n", 9) + "-123\r\r\n",
     {Malformed(0, Malformed::kBadByte), Value(9, -123)}},
    {"first fault wins",
     "99999999999x\r\r\n-x\r\r\n",
     {Malformed(0, Malformed::kOutOfRange), Malformed(15, Malformed::kBadByte)}},
    {"cut by the end of input", "12\r\r\n45\r", {Value(0, 12), Malformed(5, Malformed::kCut)}},
    {"faulty line cut by the end of input", "4x", {Malformed(0, Malformed::kBadByte)}},
    // Opened mid-stream, the first line may be the tail of a cut one: "45" of "12345".
    {"leading tail",
     "45\r\r\n12\r\r\n",
     {Malformed(0, Malformed::kLeading), Value(5, 12)},
     StreamStart::kMidStream},
    {"leading line end only",
     "\n7\r\r\n",
     {Malformed(0, Malformed::kLeading), Value(1, 7)},
     StreamStart::kMidStream},
    {"leading garbage, long",
     std::string(50, '\x7f') + "\n8\r\r\n",
     {Malformed(0, Malformed::kLeading), Value(51, 8)},
     StreamStart::kMidStream},
    {"nothing", "", {}, StreamStart::kMidStream},
};

class LineParserCase : public testing::TestWithParam<Case> {};

// Every case gives the same lines fed whole, cut at every single byte boundary, and byte by
// byte.
TEST_P(LineParserCase, SameLinesHoweverTheStreamIsCut) {
  const Case& c = GetParam();
  const std::string expected = Text(c.expected);
  EXPECT_EQ(Text(Parse(c.input, {}, c.start)), expected) << "fed whole";
  for (size_t cut = 1; cut < c.input.size(); cut++) {
    EXPECT_EQ(Text(Parse(c.input, {cut}, c.start)), expected) << "cut at " << cut;
  }
  std::vector<size_t> every_byte;
  for (size_t cut = 1; cut < c.input.size(); cut++) every_byte.push_back(cut);
  EXPECT_EQ(Text(Parse(c.input, every_byte, c.start)), expected) << "byte by byte";
}

INSTANTIATE_TEST_SUITE_P(Lines, LineParserCase, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                           std::string name;
                           for (char ch : info.param.name) name += std::isalnum(ch) ? ch : '_';
                           return name;
                         });

// A reconnect drops the line it cut; it is never merged with the first bytes that follow.
TEST(LineParser, ResetLineDropsTheCutLine) {
  struct ResetCase {
    std::string before, after;
    StreamStart next;
    std::string expected;
  };
  const ResetCase cases[] = {
      {"12\r", "5\r\r\n8\r\r\n", StreamStart::kLineStart, "@0 cut; @3 5 cr_cr_lf; @7 8 cr_cr_lf; "},
      {"12\r", "5\r\r\n8\r\r\n", StreamStart::kMidStream, "@0 cut; @3 leading; @7 8 cr_cr_lf; "},
      {"1\r\r\n", "2\r\r\n", StreamStart::kLineStart, "@0 1 cr_cr_lf; @4 2 cr_cr_lf; "},
      {"1x", "2\r\r\n", StreamStart::kLineStart, "@0 bad_byte; @2 2 cr_cr_lf; "},
      {k40Digits, "2\r\r\n", StreamStart::kLineStart, "@0 too_long; @40 2 cr_cr_lf; "},
  };
  for (const ResetCase& c : cases) {
    SCOPED_TRACE("before " + testing::PrintToString(c.before) + ", after " +
                 testing::PrintToString(c.after));
    LineParser parser;
    std::vector<Line> lines;
    parser.feed(Bytes(c.before), lines);
    parser.reset_line(c.next, lines);
    parser.feed(Bytes(c.after), lines);
    parser.finish(lines);
    EXPECT_EQ(Text(lines), c.expected);
  }
}

// The checks of the fuzz target, on inputs drawn from a fixed seed: runs under any compiler.
TEST(LineParser, RandomInputsKeepTheInvariants) {
  std::mt19937 random(20240501);
  const std::string alphabet = "0123456789-\r\n";
  for (int n = 0; n < 3000; n++) {
    std::string input(random() % 200, '\0');
    for (char& ch : input) {
      // Mostly the bytes of the line format, so that values, line ends and ranges are hit.
      ch = random() % 8 ? alphabet[random() % alphabet.size()] : static_cast<char>(random());
    }
    const std::string fault = telemetry_test::Check_Parser_Invariants(Bytes(input));
    ASSERT_EQ(fault, "") << "input " << testing::PrintToString(input);
  }
}

}  // namespace
