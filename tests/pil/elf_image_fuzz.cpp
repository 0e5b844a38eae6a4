// libFuzzer target of the ELF reader (--elf IMAGE): any bytes as the file. It is taken or
// refused with an ElfError whose message names the file and stays short and printable; an image
// taken has segments no larger than the file allows and finds each of its symbols by name.
#include <cstdint>
#include <span>

#include "pil/elf_image.h"
#include "tests/fuzz_support/fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const pil::ElfImage image = pil::ElfImage::parse(std::span(data, size), "fuzz.elf");
    for (const pil::ElfSegment& segment : image.segments()) {
      if (segment.bytes.size() > size || segment.bytes.size() > segment.memsz) {
        fuzz_support::Broken("a segment larger than the file or its memory size", "");
      }
    }
    for (const pil::ElfSymbol& symbol : image.symbols()) {
      if (image.symbol(symbol.name) == nullptr) {
        fuzz_support::Broken("a symbol not found by its name", symbol.name);
      }
      if (symbol.type == pil::SymbolType::Function) image.function_containing(symbol.address());
    }
  } catch (const pil::ElfError& e) {
    fuzz_support::Check_Message(e.what(), "fuzz.elf");
  }
  return 0;
}
