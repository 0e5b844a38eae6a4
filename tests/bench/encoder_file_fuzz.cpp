// libFuzzer target of the replay's encoder file (ENC.csv): any bytes as the file. It is read or
// refused with an InputError whose message names the file and stays short and printable; every
// reading kept has a direction of +1 or -1.
#include <cstdint>

#include "sim/bench/runner/csv_lines.h"
#include "sim/bench/runner/encoder_file.h"
#include "tests/fuzz_support/fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz_support::ScratchFile file("enc.csv");
  const std::string& path = file.write(data, size);
  try {
    for (const sim::bench::EncoderReading& r : sim::bench::Load_Encoder_File(path)) {
      if (r.direction != 1 && r.direction != -1) fuzz_support::Broken("a direction kept", "");
    }
  } catch (const sim::bench::InputError& e) {
    fuzz_support::Check_Message(e.what(), path);
  }
  return 0;
}
