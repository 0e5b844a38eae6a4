// What the end-to-end tests of the tool share: a scratch folder, telemetry lines to send, and
// reading back the CSV the tool wrote.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace telemetry_test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

 private:
  std::filesystem::path dir_;
};

// The n-th test value (n from 1): varied, both signs, and both ends of the 32-bit range.
int32_t Test_Value(int n);
// The lines of test values first..last as the firmware sends them.
std::string Telemetry_Lines(int first, int last);

struct CsvRow {
  std::string sample, time, wall_time, value, offset, malformed;
};
// The rows of a CSV written by the tool, the header checked (6 columns with malformed reports,
// else 4; the time column host_time_s or tick_time_s, whichever `time_column` names, else
// host_time_s for a device). Fails the test on a row that is not whole.
std::vector<CsvRow> Read_Csv(const std::string& path,
                             const std::string& time_column = "host_time_s");
// The values of the rows that carry one, checking that samples count from 0 and times do not
// go back.
std::vector<int32_t> Csv_Values(const std::vector<CsvRow>& rows);
// Waits until the CSV at `path` holds at least `rows` rows.
bool Wait_For_Rows(const std::string& path, size_t rows);

std::string Read_File(const std::string& path);
std::vector<int32_t> Values(int first, int last);

}  // namespace telemetry_test
