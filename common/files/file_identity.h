// Whether two paths name one file, however they are spelt: through ".", "..", another folder,
// a symlink or a hard link. An output that names an input, or another output, would destroy
// what the program reads or mix two outputs into one file.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace files {

// A file by its device and inode; a path not there yet by its folder's device and inode and
// its name in that folder. Standard input and output are their own identities.
struct FileIdentity {
  enum class Kind { kFile, kNewName, kStandardOutput, kUnknown };
  Kind kind = Kind::kUnknown;
  dev_t device = 0;
  ino_t inode = 0;
  std::string name;  // kNewName: the name in the folder; kUnknown: the path as given
  bool operator==(const FileIdentity&) const = default;
};

// What `path` names once every symlink is followed. "-" is standard output when `output`, else
// standard input (the file it was redirected from, if it is one).
FileIdentity Identify(const std::string& path, bool output);

// An option and the path it was given ("--trace", "run.jsonl").
struct NamedPath {
  std::string option;
  std::string path;
};

// Two paths found to name one file: an output and an input, or two outputs.
struct Clash {
  NamedPath output;
  NamedPath other;
  bool other_is_input = false;
};

// The first output that names an input or an earlier output, comparing outputs with inputs
// first; nothing when every output is a file of its own.
std::optional<Clash> Find_Clash(const std::vector<NamedPath>& inputs,
                                const std::vector<NamedPath>& outputs);

}  // namespace files
