#include "sim/input/quoted_text.h"

namespace sim::input {

std::string Quoted(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string shown = "'";
  size_t characters = 0;
  size_t n = 0;
  for (; n < text.size() && characters < kQuotedMax; n++, characters++) {
    const unsigned char c = static_cast<unsigned char>(text[n]);
    if (c == '\\') {
      shown += "\\\\";
    } else if (c == '\'') {
      shown += "\\'";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c < 0x20 || c >= 0x7F) {
      shown += "\\x";
      shown += kHex[c >> 4];
      shown += kHex[c & 0xF];
    } else {
      shown += static_cast<char>(c);
    }
  }
  shown += '\'';
  if (n < text.size()) {
    shown.insert(shown.size() - 1, "...");
    shown += " (" + std::to_string(text.size()) + " bytes)";
  }
  return shown;
}

}  // namespace sim::input
