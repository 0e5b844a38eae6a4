// The target images as flashed: the vector table at address 0 of each .bin, checked against
// the symbol addresses binutils reads from the .elf.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kTargetDir = MOTORCTL_TARGET_DIR;

std::vector<uint32_t> Words_Of(const std::string& bin, size_t count) {
  std::ifstream in(bin, std::ios::binary);
  std::vector<uint32_t> words(count);
  in.read(reinterpret_cast<char*>(words.data()), static_cast<std::streamsize>(count * 4));
  if (!in) words.clear();
  return words;
}

std::map<std::string, uint32_t> Symbols_Of(const std::string& elf) {
  std::map<std::string, uint32_t> symbols;
  FILE* pipe = popen(("arm-none-eabi-nm " + elf).c_str(), "r");
  if (!pipe) return symbols;
  char line[512];
  while (fgets(line, sizeof line, pipe)) {
    std::istringstream fields(line);
    std::string address, type, name;
    if (fields >> address >> type >> name) symbols[name] = std::stoul(address, nullptr, 16);
  }
  pclose(pipe);
  return symbols;
}

bool Unimplemented(unsigned entry) {
  return (entry >= 7 && entry <= 10) || entry == 13 || (entry >= 80 && entry <= 83) ||
         (entry >= 88 && entry <= 107) || entry == 131;
}

class Image : public ::testing::TestWithParam<const char*> {};

TEST_P(Image, VectorTableAtAddressZero) {
  const std::string name = GetParam();
  const std::vector<uint32_t> table = Words_Of(kTargetDir + "/" + name + ".bin", 155);
  ASSERT_EQ(table.size(), 155u) << "build the target preset first: " << kTargetDir;
  auto symbols = Symbols_Of(kTargetDir + "/" + name + ".elf");
  ASSERT_TRUE(symbols.count("g_pfnVectors"));
  EXPECT_EQ(symbols["g_pfnVectors"], 0u);
  EXPECT_EQ(symbols["__stack_top"] - symbols["__stack_base"], 512u);
  EXPECT_EQ(table[0], symbols["__stack_top"]);
  EXPECT_EQ(table[0], 0x20000200u);

  // Handlers are Thumb code: the address has bit 0 set.
  auto handler = [&](const char* symbol) { return symbols.at(symbol) | 1u; };
  const bool motorctl = name == "motorctl";
  for (unsigned entry = 1; entry < 155; entry++) {
    uint32_t expected = handler("IntDefaultHandler");
    if (Unimplemented(entry)) expected = 0;
    if (entry == 1) expected = handler("ResetISR");
    if (entry == 2) expected = handler("NmiSR");
    if (entry == 3) expected = handler("FaultISR");
    if (entry == 15) expected = handler("SysTickIntHandler");
    if (entry == 21 && motorctl) expected = handler("UART0IntHandler");
    EXPECT_EQ(table[entry], expected) << name << " entry " << entry;
  }
}

INSTANTIATE_TEST_SUITE_P(BothImages, Image, ::testing::Values("motorctl", "tickblink"));

TEST(ImageMemory, FitsTheChipAndKeepsTheStateByName) {
  auto symbols = Symbols_Of(kTargetDir + "/motorctl.elf");
  for (const char* name : {"Controller", "Set_Position", "theta", "P", "lamda", "out_int"}) {
    ASSERT_TRUE(symbols.count(name)) << name;
    EXPECT_GE(symbols[name], 0x20000200u) << name;  // in RAM, above the stack
    EXPECT_LT(symbols[name], 0x20008000u) << name;
  }
}

}  // namespace
