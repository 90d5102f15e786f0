/*
 * Sends output through stdout, keeps the errno of the first failure in one shared variable, and at
 * the end turns a success status into 1 if one occurred.
 */
#include "host/files/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// errno of the first failed write; stdio keeps only that one failed.
int standardOutputError = 0;

// An errno of 0 is stored as EIO, since 0 here means no failure yet.
void noteStandardOutputError(int error) {
  if (standardOutputError == 0) standardOutputError = error != 0 ? error : EIO;
}

}  // namespace

void writeStandardOutput(const char* bytes, size_t length) {
  if (length > 0 && std::fwrite(bytes, 1, length, stdout) != length) noteStandardOutputError(errno);
}

bool flushStandardOutput() {
  errno = 0;
  if (std::fflush(stdout) == 0) return true;
  noteStandardOutputError(errno);
  return false;
}

int finishStandardOutput(const char* tool, int status) {
  errno = 0;
  // ferror still reports an earlier failure when this flush succeeds.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) noteStandardOutputError(errno);
  if (standardOutputError == 0) return status;
  std::fprintf(stderr, "%s: cannot write the standard output: %s\n", tool,
               std::strerror(standardOutputError));
  return status == 0 ? 1 : status;
}
