#include "host/files/standard_input.h"

#include <sys/ioctl.h>

#include "engine/core/status.h"
#include "engine/text/streams.h"

namespace {

// Reads the next block; false at the end or on an error (*status says).
bool fillStandardInput(StandardInput* in, int* status) {
  *status = StatusOk;
  if (in->handle < 0 || in->ended) return false;
  ReadBuffer& b = in->input;
  int64_t keep = in->mark >= 0 ? in->mark : bufferedPosition(b);
  int n = fillReadBuffer(&b, in->handle, keep);
  if (n < 0) *status = ErrorIo;
  if (n == 0) in->ended = true;
  return n > 0;
}

}  // namespace

int readStandardInput(StandardInput* in, char* buffer, int size, int* count) {
  bool line = size < 0;
  if (line) size = size == INT32_MIN ? INT32_MAX : -size;
  *count = 0;
  int n = 0, status = StatusOk;
  bool ended = false;
  while (n < size && !ended) {
    if (bufferedCount(in->input) == 0 && !fillStandardInput(in, &status)) break;
    n += takeBufferedBytes(&in->input, buffer + n, size - n, line, &ended);
  }
  if (status != StatusOk) return status;
  *count = n;
  return n > 0 || size == 0 ? StatusOk : ErrorEndOfFile;
}

int controlStandardInput(StandardInput* in, int command, int32_t* value) {
  ReadBuffer& b = in->input;
  int64_t at = bufferedPosition(b);
  int status = StatusOk;
  switch (command) {
    case StreamControlAtEnd:
      // Only a read can tell whether more is coming.
      *value = bufferedCount(b) == 0 && !fillStandardInput(in, &status) ? 1 : 0;
      return status;
    case StreamControlSeekStart:
    case StreamControlSeekCurrent: {
      int64_t to = command == StreamControlSeekStart ? *value : at + *value;
      return seekReadBuffer(&b, to) ? StatusOk : ErrorIo;
    }
    case StreamControlTell:
      if (at > INT32_MAX) return ErrorIo;
      *value = int32_t(at);
      in->mark = at;
      return StatusOk;
    case StreamControlFlush:
      return StatusOk;
    case StreamControlBytesAvailable: {
      // What is read ahead, and what the system holds for the next read.
      int waiting = 0;
      if (in->handle < 0 || in->ended || ::ioctl(in->handle, FIONREAD, &waiting) != 0) waiting = 0;
      int64_t count = int64_t(bufferedCount(b)) + waiting;
      *value = count > INT32_MAX ? INT32_MAX : int32_t(count);
      return StatusOk;
    }
    default:
      // The end of a stream that cannot seek is out of reach.
      return command == StreamControlSeekEnd ? ErrorIo : ErrorIllegal;
  }
}
