// The last thing a program does: make sure what it wrote to standard output and standard error
// got there. A full disk or a closed pipe shows only when the buffered bytes are written out,
// after the program has otherwise finished, so a run whose summary or help text was lost would
// still end with status 0.
#pragma once

#include <cstdio>
#include <string_view>

namespace files {

// Writes `text` to `stream` (a long help text, say, which stdio writes out at once, past its
// buffer) and keeps the reason of a failed write for Checked_Exit_Status to report: by exit time
// the stream knows only that it failed.
void Put(std::FILE* stream, std::string_view text);

// Writes out standard output and standard error and checks that both took every byte (and
// that their descriptors close without an error). Returns `status`, or 1 where it was 0 and
// something was lost; a loss on standard output is reported on standard error, naming
// `program`.
int Checked_Exit_Status(const char* program, int status);

}  // namespace files
