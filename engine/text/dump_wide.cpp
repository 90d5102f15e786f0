// 16-bit text buffers of the dumper: widening 8-bit text into them and
// sending them to a descriptor.
#include <cstring>

#include "engine/core/status.h"
#include "engine/text/dump.h"
#include "engine/text/streams.h"
#include "engine/text/utf8.h"

void widenBytes(uint16_t* out, const char* bytes, int n) {
  for (int i = 0; i < n; i++) {
    uint16_t u = uint8_t(bytes[i]);
    std::memcpy(out + i, &u, 2);
  }
}

void appendCStringToWideBuffer(uint16_t* buffer, int* position, const char* text, int capacity) {
  for (; *text != 0 && *position + 1 < capacity; text++) {
    uint16_t u = uint8_t(*text);
    std::memcpy(buffer + (*position)++, &u, 2);
  }
}

void widenFormattedBytes(uint16_t* buffer, int* position, int count, int capacity) {
  if (count <= 0 || *position + count > capacity) return;
  // Backwards, so that no byte is overwritten before it is read.
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(buffer + *position);
  for (int i = count - 1; i >= 0; i--) {
    uint16_t u = bytes[i];
    std::memcpy(buffer + *position + i, &u, 2);
  }
  *position += count;
}

int writeWideBufferToStream(EngineContext* ctx, int fd, const uint16_t* buffer, int count,
                            int capacity) {
  (void)capacity;
  char bytes[256];
  int n = 0;
  uint16_t previous = 0;
  for (int i = 0; i < count; i++) {
    uint16_t u;
    std::memcpy(&u, buffer + i, 2);
    // The two halves of a surrogate pair are encoded in one piece, where
    // they join into one character.
    const bool pairEnd = isLowSurrogate(u) && isHighSurrogate(previous);
    previous = u;
    if (n > int(sizeof bytes) - 8 && !pairEnd) {
      int st = writeStreamText(ctx, fd, bytes, n);
      if (st != 0) return st;
      n = 0;
    }
    int before = n;
    if (ctx->charEncoder == nullptr ||
        !ctx->charEncoder(u, reinterpret_cast<uint8_t*>(bytes), &n, int(sizeof bytes))) {
      n = before;
      bytes[n++] = char(uint8_t(u));
    }
  }
  return n > 0 ? writeStreamText(ctx, fd, bytes, n) : StatusOk;
}
