#include "common/names/option_args.h"

#include <cctype>
#include <string_view>

namespace names {
namespace {

bool Is_Number(const std::string& text) {
  return text.size() > 1 && text[0] == '-' &&
         (std::isdigit(static_cast<unsigned char>(text[1])) || text[1] == '.');
}

// Another option rather than a value: "-" alone is standard output, and a value may be a
// negative number.
bool Is_Option(const std::string& text, bool file) {
  if (text.size() < 2 || text[0] != '-') return false;
  return file || !Is_Number(text);
}

}  // namespace

OptionArgs::OptionArgs(std::vector<std::string> args, size_t first)
    : args_(std::move(args)), at_(first) {}

bool OptionArgs::next() {
  if (started_ && attached_ && !value_taken_) {
    throw OptionError(option_ + " takes no value; write " + option_ + " alone");
  }
  if (started_) at_++;
  started_ = true;
  attached_.reset();
  value_taken_ = false;
  if (at_ >= args_.size()) return false;
  const std::string& arg = args_[at_];
  const size_t equals = arg.find('=');
  if (arg.starts_with("--") && equals != std::string::npos) {
    option_ = arg.substr(0, equals);
    attached_ = arg.substr(equals + 1);
  } else {
    option_ = arg;
  }
  return true;
}

std::string OptionArgs::take(bool file, const char* name) {
  const bool vowel = std::string_view("AEIOU").find(name[0]) != std::string_view::npos;
  const std::string what =
      file ? std::string(vowel ? " needs an " : " needs a ") + name : " needs a value";
  if (attached_) {
    value_taken_ = true;
    // An empty file name would leave the output off unseen; an empty value is the parser's to
    // name.
    if (file && attached_->empty()) throw OptionError(option_ + what);
    return *attached_;
  }
  if (at_ + 1 >= args_.size()) throw OptionError(option_ + what);
  if (Is_Option(args_[at_ + 1], file)) {
    throw OptionError(option_ + what +
                      (file ? "; to name a file that starts with '-', write ./-name"
                            : "; to give one that starts with '-', write " + option_ + "=VALUE"));
  }
  return args_[++at_];
}

std::string OptionArgs::file(const char* what) {
  return take(true, what);
}

std::string OptionArgs::value() {
  return take(false, "");
}

std::optional<std::string> OptionArgs::optional_file() {
  if (attached_) return take(true, "PATH");
  if (at_ + 1 >= args_.size() || Is_Option(args_[at_ + 1], true)) return std::nullopt;
  return args_[++at_];
}

std::vector<std::string> OptionArgs::rest() const {
  const size_t from = started_ ? at_ + 1 : at_;
  if (from >= args_.size()) return {};
  return std::vector<std::string>(args_.begin() + static_cast<std::ptrdiff_t>(from), args_.end());
}

}  // namespace names
