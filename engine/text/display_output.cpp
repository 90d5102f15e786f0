// The display's text buffer. The buffer is the free data-stack space, so the
// display allocates nothing; it is written out whenever it nears its end and
// at each line end, and the user interrupt is polled after each write.
#include "engine/text/display_output.h"

#include "engine/core/interrupts.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/text/bytestrings.h"
#include "engine/text/numformat.h"
#include "engine/text/streams.h"
#include "engine/text/utf8.h"

int beginDisplayOutput(EngineContext* ctx, int fd, DisplayOutput* out) {
  int bytes = 0;
  void* p = nullptr;
  getDataStackFreeSpace(ctx, &bytes, &p);
  if (bytes < DisplayMinimumBuffer) return ErrorDataOverflow;
  *out = DisplayOutput{ctx, fd, static_cast<char*>(p), bytes, 0, StatusOk};
  return StatusOk;
}

static void pollDisplayInterrupt(DisplayOutput* out) {
  if (out->status == StatusOk && pollUserInterrupt(out->ctx)) out->status = StatusHalted;
}

void flushDisplayText(DisplayOutput* out) {
  if (out->position > 0 && out->status == StatusOk)
    out->status = writeStreamText(out->ctx, out->fd, out->buffer, out->position);
  out->position = 0;
  pollDisplayInterrupt(out);
}

void reserveDisplayRoom(DisplayOutput* out, int room) {
  if (out->position > 0 && out->position + room + DisplayFlushMargin > out->capacity)
    flushDisplayText(out);
}

void endDisplayLine(DisplayOutput* out) {
  flushDisplayText(out);
  if (out->status == StatusOk) out->status = writeStreamNewline(out->ctx, out->fd);
  pollDisplayInterrupt(out);
}

void putDisplayText(DisplayOutput* out, const char* text, int length) {
  if (length < 0) length = byteStringLength(text);
  while (length > 0) {
    int room = out->capacity - DisplayFlushMargin - out->position;
    if (room <= 0) {
      flushDisplayText(out);
      room = out->capacity - DisplayFlushMargin;
    }
    int n = length < room ? length : room;
    appendBytes(out->buffer, &out->position, text, n, out->capacity);
    text += n;
    length -= n;
  }
}

void putDisplayChar(DisplayOutput* out, char c) { putDisplayText(out, &c, 1); }

void putDisplayCharUnit(DisplayOutput* out, uint16_t unit) {
  if (unit >= 128 && out->ctx->charEncoder) {
    // The room kept for a high surrogate holds the byte its low half adds,
    // so no flush comes between the two halves of a pair.
    reserveDisplayRoom(out, isLowSurrogate(unit) ? 4 : 8);
    int before = out->position;
    if (out->ctx->charEncoder(unit, reinterpret_cast<uint8_t*>(out->buffer), &out->position,
                              out->capacity - 1))
      return;
    out->position = before;
  }
  putDisplayChar(out, char(uint8_t(unit)));
}

void putDisplayInteger(DisplayOutput* out, int64_t value) {
  reserveDisplayRoom(out, 24);
  formatInt64Decimal(out->buffer, &out->position, value, false, 0, false, false, false, 1,
                     out->capacity);
}
