// The text buffer of the value display: the free space of the data stack,
// flushed to the descriptor when it nears its end and at every line end.
// Used only by the display code; every writer takes a DisplayOutput and
// records the first failing status in it, so the walkers test it at row ends.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// Bytes kept free in front of each element so that a field is never cut.
constexpr int DisplayFlushMargin = 30;
// Smallest buffer the display works with; less gives the data overflow code.
constexpr int DisplayMinimumBuffer = 64;
// Below this a container is not shown: its summary needs more.
constexpr int DisplaySummaryMinimum = 100;

struct DisplayOutput {
  EngineContext* ctx;
  int fd;
  char* buffer;
  int capacity;
  int position;
  int status;  // first failure: a stream status or 501
};

// Takes the free data-stack space as buffer; 3 when it is too small.
int beginDisplayOutput(EngineContext* ctx, int fd, DisplayOutput* out);

// Writes the buffered text to the descriptor and polls for an interrupt.
void flushDisplayText(DisplayOutput* out);
// Flushes first when fewer than `room` bytes (and the margin) remain.
void reserveDisplayRoom(DisplayOutput* out, int room);
// Flushes and writes a line end, then polls for an interrupt.
void endDisplayLine(DisplayOutput* out);

void putDisplayText(DisplayOutput* out, const char* text, int length);
void putDisplayChar(DisplayOutput* out, char c);
// A 16-bit character: through the context's encode callback when one is
// installed and the code is 128 or above, else its low byte.
void putDisplayCharUnit(DisplayOutput* out, uint16_t unit);
// Decimal integer, no padding.
void putDisplayInteger(DisplayOutput* out, int64_t value);
