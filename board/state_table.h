// A table of a firmware image's globals by name, address and type, built into host programs only.
// The bench reaches the variables through it: an operator's write lands in the variable the
// firmware reads, and a trace reads exactly what the firmware holds. On the chip the debugger
// finds the same variables through the image's symbols. The type is shared by every image; each
// image defines entries() for its own globals (motorctl in core/, tickblink in demo/).
#pragma once

#include <cstdint>
#include <span>

namespace state_table {

enum class Type : uint8_t { U8, I32, U32, F64 };

struct Entry {
  const char* name;
  void* address;
  Type type;
  uint8_t rows;  // arrays are rows x cols, row-major; scalars 1 x 1
  uint8_t cols;
};

// Every global variable of the firmware image this program was built with.
std::span<const Entry> entries();

// Puts every variable back to its start value, as the chip's reset path does: the values are
// those the image held before any of its code ran in this program.
void restore_start_values();

}  // namespace state_table
