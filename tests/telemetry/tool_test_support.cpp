#include "tests/telemetry/tool_test_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <climits>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/telemetry/tool_process.h"

namespace telemetry_test {

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "telemetry-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  dir_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

int32_t Test_Value(int n) {
  if (n % 50 == 3) return INT32_MIN;
  if (n % 50 == 4) return INT32_MAX;
  return (n * 7919) % 40001 - 20000;
}

std::string Telemetry_Lines(int first, int last) {
  std::string text;
  for (int n = first; n <= last; n++) text += std::to_string(Test_Value(n)) + "\r\r\n";
  return text;
}

std::vector<int32_t> Values(int first, int last) {
  std::vector<int32_t> out;
  for (int n = first; n <= last; n++) out.push_back(Test_Value(n));
  return out;
}

std::string Read_File(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

namespace {

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, ',')) fields.push_back(field);
  if (!line.empty() && line.back() == ',') fields.push_back("");
  return fields;
}

}  // namespace

std::vector<CsvRow> Read_Csv(const std::string& path, const std::string& time_column) {
  const std::string text = Read_File(path);
  std::vector<CsvRow> rows;
  if (text.empty()) {
    ADD_FAILURE() << path << " is empty";
    return rows;
  }
  EXPECT_EQ(text.back(), '\n') << path << " does not end with a whole row";
  std::stringstream in(text);
  std::string line;
  std::getline(in, line);
  const std::string head = "sample," + time_column + ",wall_time_utc,value";
  const bool wide = line == head + ",byte_offset,malformed";
  if (!wide) {
    EXPECT_EQ(line, head);
  }
  const std::regex wall(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z)");
  while (std::getline(in, line)) {
    const std::vector<std::string> f = Split(line);
    if (f.size() != (wide ? 6u : 4u)) {
      ADD_FAILURE() << "row of " << f.size() << " fields: " << line;
      continue;
    }
    EXPECT_TRUE(std::regex_match(f[2], wall)) << "wall time " << f[2];
    rows.push_back({f[0], f[1], f[2], f[3], wide ? f[4] : "", wide ? f[5] : ""});
  }
  return rows;
}

std::vector<int32_t> Csv_Values(const std::vector<CsvRow>& rows) {
  std::vector<int32_t> out;
  double last_time = 0;
  for (const CsvRow& row : rows) {
    const double time = std::stod(row.time);
    EXPECT_GE(time, last_time) << "time goes back at sample " << row.sample;
    last_time = time;
    if (row.value.empty()) continue;
    EXPECT_EQ(row.sample, std::to_string(out.size()));
    out.push_back(static_cast<int32_t>(std::stoll(row.value)));
  }
  return out;
}

bool Wait_For_Rows(const std::string& path, size_t rows) {
  const auto give_up =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(kSafetySeconds);
  while (std::chrono::steady_clock::now() < give_up) {
    const std::string text = Read_File(path);
    const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    if (lines >= rows + 1) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace telemetry_test
