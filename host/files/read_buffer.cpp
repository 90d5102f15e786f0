/*
 * Holds a window of a stream that ends at endPosition: filling appends there, taking and seeking
 * move only start, and other positions are counted back from it.
 */
#include "host/files/read_buffer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

int readFromHandle(int handle, char* out, int size) {
  for (;;) {
    ssize_t n = ::read(handle, out, size_t(size));
    if (n >= 0) return int(n);
    if (errno != EINTR) return -1;
  }
}

int fillReadBuffer(ReadBuffer* b, int handle, int64_t keepFrom) {
  // What lies before the first byte still needed goes.
  int64_t first = b->endPosition - b->end;
  int64_t keep = keepFrom < bufferedPosition(*b) ? keepFrom : bufferedPosition(*b);
  // With endPosition 100, end 40, start 30 and keepFrom 70, first is 60 and the next byte is at
  // 90, so 10 bytes go.
  int drop = keep <= first ? 0 : int(keep - first);
  if (drop > 0) {
    std::memmove(b->bytes.data(), b->bytes.data() + drop, size_t(b->end - drop));
    b->start -= drop;
    b->end -= drop;
  }
  if (b->bytes.size() < size_t(b->end) + ReadBufferBlock)
    b->bytes.resize(size_t(b->end) + ReadBufferBlock);
  int n = readFromHandle(handle, b->bytes.data() + b->end, ReadBufferBlock);
  if (n > 0) {
    b->end += n;
    b->endPosition += n;
  }
  return n;
}

void dropReadBuffer(ReadBuffer* b, int64_t position) {
  b->start = b->end = 0;
  b->endPosition = position;
}

bool seekReadBuffer(ReadBuffer* b, int64_t position) {
  int64_t first = b->endPosition - b->end;
  // endPosition itself is accepted: start then equals end, and the next read has to refill.
  if (position < first || position > b->endPosition) return false;
  b->start = int(position - first);
  return true;
}

int takeBufferedBytes(ReadBuffer* b, char* out, int room, bool line, bool* ended) {
  *ended = false;
  int n = bufferedCount(*b) < room ? bufferedCount(*b) : room;
  const char* from = b->bytes.data() + b->start;
  if (line) {
    for (int i = 0; i < n; i++) {
      if (from[i] == '\n' || from[i] == '\r') {
        n = i + 1;
        *ended = true;
        break;
      }
    }
  }
  std::memcpy(out, from, size_t(n));
  // Only the copy changes; the buffer keeps a CR, which readFile looks for just before start.
  if (*ended) out[n - 1] = '\n';
  b->start += n;
  return n;
}
