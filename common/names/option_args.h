// Walking a command line's options the same way in every program of the bench: an option takes
// its value as the next argument or after '=' (--seconds=2, --csv=run.csv), and a value that is
// missing is never taken from the option after it: `--csv --quiet` is refused, not a file named
// --quiet. Standard output's "-" is a value like any other.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace names {

// A missing or misplaced value; the message names the option.
struct OptionError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class OptionArgs {
 public:
  explicit OptionArgs(std::vector<std::string> args, size_t first = 0);

  // Moves to the next argument; false past the last. Throws OptionError when the one before was
  // a flag given a value (--quiet=1): nothing took the value.
  bool next();
  // The argument as typed, and its option's name: the part before '=' of an argument that
  // starts with "--", else the whole argument.
  const std::string& arg() const { return args_[at_]; }
  const std::string& option() const { return option_; }
  // The value after '=' (attached) or the next argument. A next argument that starts with '-'
  // (other than "-" alone, and for a value a negative number) is another option, and the value
  // is missing: OptionError "--csv needs a FILE; to name a file that starts with '-', write
  // ./-name", "--seconds needs a value".
  // `what` names the value in the message, as the usage writes it (FILE, DIR, IMAGE).
  std::string file(const char* what = "FILE");
  std::string value();
  // A value that may be left out (--console [PATH]): the attached one, or the next argument
  // when it is not an option; nullopt when there is none.
  std::optional<std::string> optional_file();
  // The current argument is kept whole, as typed, for another parser (its value with it).
  const std::string& pass_on() {
    value_taken_ = true;
    return arg();
  }
  // The arguments after the current one, untouched (a command line passed on).
  std::vector<std::string> rest() const;

 private:
  std::string take(bool file, const char* what);

  std::vector<std::string> args_;
  size_t at_;
  bool started_ = false;
  std::string option_;
  std::optional<std::string> attached_;
  bool value_taken_ = false;
};

}  // namespace names
