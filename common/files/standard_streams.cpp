#include "common/files/standard_streams.h"

#include <stdio_ext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace files {
namespace {

// The reason of the first failed Put to standard output and to standard error, or 0.
int put_error[2] = {0, 0};

int& Put_Error(std::FILE* stream) {
  return put_error[stream == stderr ? 1 : 0];
}

// 0 when every byte written to `stream` reached its file; else the reason (EIO when the stream
// lost bytes earlier and the reason is gone).
int Stream_Loss(std::FILE* stream) {
  const bool pending = __fpending(stream) != 0;
  errno = 0;
  if (std::fflush(stream) != 0 || std::ferror(stream)) {
    if (errno != 0) return errno;
    return Put_Error(stream) != 0 ? Put_Error(stream) : EIO;
  }
  // A file system may report a failed write only when the file is closed: close a copy of the
  // descriptor, which leaves the stream usable for anything still to come. A stream closed
  // before the program started is no loss if nothing was written to it.
  const int copy = dup(fileno(stream));
  if (copy < 0) return errno == EBADF && !pending ? 0 : errno;
  return close(copy) == 0 ? 0 : errno;
}

}  // namespace

void Put(std::FILE* stream, std::string_view text) {
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stream) != text.size() && errno != 0 &&
      Put_Error(stream) == 0 && (stream == stdout || stream == stderr)) {
    Put_Error(stream) = errno;
  }
}

int Checked_Exit_Status(const char* program, int status) {
  if (const int err = Stream_Loss(stdout)) {
    std::fprintf(stderr, "%s: cannot write standard output: %s\n", program, std::strerror(err));
    if (status == 0) status = 1;
  }
  if (Stream_Loss(stderr) != 0 && status == 0) status = 1;
  return status;
}

}  // namespace files
