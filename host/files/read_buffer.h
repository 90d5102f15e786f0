// The read-ahead of the host's stream providers: bytes read from a system
// descriptor in large blocks and handed out by the calls of the "+read"
// hook, whole or one line at a time, so that a line read costs no system
// call of its own. A provider that cannot seek its descriptor keeps the
// bytes from a given position on, so that it can still go back to it.
#pragma once

#include <cstdint>
#include <vector>

struct ReadBuffer {
  std::vector<char> bytes;  // allocated at the first read
  int start = 0;            // the next byte to hand out
  int end = 0;              // the bytes held
  int64_t endPosition = 0;  // stream position of bytes[end]
};

// Bytes asked of the system per read.
constexpr int ReadBufferBlock = 1 << 16;

inline int bufferedCount(const ReadBuffer& b) { return b.end - b.start; }
// Stream position of the next byte to hand out.
inline int64_t bufferedPosition(const ReadBuffer& b) { return b.endPosition - bufferedCount(b); }

// Reads the next block from handle after the bytes held, first dropping
// those before the next byte and before keepFrom (a stream position).
// Returns the bytes read, 0 at the end, -1 on an error (EINTR retried).
int fillReadBuffer(ReadBuffer* b, int handle, int64_t keepFrom);

// Forgets what is held; the stream is then at `position` (the handle's).
void dropReadBuffer(ReadBuffer* b, int64_t position);

// Moves to a stream position among the bytes held; false when it is not.
bool seekReadBuffer(ReadBuffer* b, int64_t position);

// Copies at most room bytes from the buffer to out. In line mode the copy
// stops after the first CR or LF, which is written as LF and sets *ended
// (false otherwise). Returns the bytes copied.
int takeBufferedBytes(ReadBuffer* b, char* out, int room, bool line, bool* ended);

// Reads up to size bytes straight from handle, retrying EINTR: the count,
// 0 at the end, -1 on an error.
int readFromHandle(int handle, char* out, int size);
