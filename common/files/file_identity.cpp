#include "common/files/file_identity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "common/files/symlink_target.h"

namespace files {
namespace {

FileIdentity Of_Stat(const struct stat& st) {
  FileIdentity id;
  id.kind = FileIdentity::Kind::kFile;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  return id;
}

}  // namespace

FileIdentity Identify(const std::string& path, bool output) {
  struct stat st {};
  if (path == "-") {
    if (output) return {FileIdentity::Kind::kStandardOutput, 0, 0, {}};
    if (fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode)) return Of_Stat(st);
    return {FileIdentity::Kind::kUnknown, 0, 0, "-"};
  }
  if (stat(path.c_str(), &st) == 0) return Of_Stat(st);
  // Not there yet (or behind a dangling symlink): the folder it would be made in, and its name.
  const std::filesystem::path target = Symlink_Target(path);
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  if (stat(folder.c_str(), &st) == 0) {
    FileIdentity id = Of_Stat(st);
    id.kind = FileIdentity::Kind::kNewName;
    id.name = target.filename().string();
    return id;
  }
  std::error_code ignored;
  const std::filesystem::path full =
      std::filesystem::weakly_canonical(std::filesystem::absolute(target), ignored);
  return {FileIdentity::Kind::kUnknown, 0, 0, ignored ? target.string() : full.string()};
}

std::optional<Clash> Find_Clash(const std::vector<NamedPath>& inputs,
                                const std::vector<NamedPath>& outputs) {
  std::vector<FileIdentity> read, written;
  for (const NamedPath& input : inputs) read.push_back(Identify(input.path, false));
  for (const NamedPath& output : outputs) written.push_back(Identify(output.path, true));
  for (size_t o = 0; o < outputs.size(); o++) {
    for (size_t i = 0; i < inputs.size(); i++) {
      if (written[o] == read[i]) return Clash{outputs[o], inputs[i], true};
    }
  }
  for (size_t o = 0; o < outputs.size(); o++) {
    for (size_t earlier = 0; earlier < o; earlier++) {
      if (written[o] == written[earlier]) return Clash{outputs[earlier], outputs[o], false};
    }
  }
  return std::nullopt;
}

}  // namespace files
