// libFuzzer target of the motor file (--motor FILE): any bytes as its text. It is taken or
// refused with a MotorFileError whose message names the file and stays short and printable. A
// parameter set taken passes its own checks, prints each value as text that reads back to it,
// and either makes a plant or is refused by it with a ParamError (never a crash or a number
// overflowing on the way).
#include <cstdint>
#include <string_view>

#include "sim/plant/motor_file.h"
#include "sim/plant/motor_plant.h"
#include "tests/fuzz_support/fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  sim::plant::MotorParams params;
  try {
    params = sim::plant::parse_motor_text(text, "fuzz.motor");
  } catch (const sim::plant::MotorFileError& e) {
    fuzz_support::Check_Message(e.what(), "fuzz.motor");
    return 0;
  }
  try {
    params.validate();
    for (const std::string_view name : sim::plant::MotorParams::param_names()) {
      sim::plant::MotorParams again = params;
      const std::string shown = params.get_param(name);
      again.set_param(name, shown);
      if (again.get_param(name) != shown) {
        fuzz_support::Broken(std::string(name) + " does not read back", shown);
      }
    }
  } catch (const sim::plant::ParamError& e) {
    fuzz_support::Broken("a parameter set taken from the file fails its checks", e.what());
  }
  try {
    sim::plant::MotorPlant plant(params);
  } catch (const sim::plant::ParamError& e) {
    fuzz_support::Check_Message(e.what(), "");
  }
  return 0;
}
