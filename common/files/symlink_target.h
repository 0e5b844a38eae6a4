// Where a path leads once every symlink on it is followed, also when the last link dangles.
#pragma once

#include <string>

namespace files {

// The path a chain of symlinks ends at: `path` itself when it is no symlink, else the target of
// each link in turn (a relative target is taken from the link's folder). A dangling chain ends
// at the path its last link names, which is not there yet. A chain that does not end (a loop,
// or more than 40 links) is returned as given, for the open that follows to report.
std::string Symlink_Target(const std::string& path);

}  // namespace files
