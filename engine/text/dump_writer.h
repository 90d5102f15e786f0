// The output of the source-text dumper: 16-bit text written either into a
// caller's buffer (buffer mode, descriptor negative) or into a local buffer
// that is sent to a descriptor whenever it fills (stream mode). Writers never
// pass the capacity: a buffer-mode writer that runs out of room latches 3 and
// drops the text, so the walk stops at its next check with nothing claimed
// complete. Used by the dumpers only.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// Smallest caller buffer, in code units.
constexpr int DumpMinimumBuffer = 50;
// Size of the stream-mode buffer, in code units.
constexpr int DumpStreamBuffer = 1024;
// Continuation: a row breaks once its line is this long.
constexpr int DumpLineBreakWidth = 60;

struct DumpWriter {
  EngineContext* ctx;
  int fd;  // < 0: buffer mode
  uint16_t* buffer;
  int capacity;  // code units
  int* position;
  int lineStart;  // where the current line began (negative after a flush)
  int status;     // first failure: 3 (buffer full), a stream status or 501
};

// The stream-mode buffer, and the position counter of a caller without one.
struct DumpLocalArea {
  uint16_t units[DumpStreamBuffer];
  int position;
};

// Opens the writer in the mode fd selects: buffer mode writes into the
// caller's buffer from *position on (position null: from 0), 3 when the
// buffer is null or has fewer than DumpMinimumBuffer units left; stream
// mode collects in the local area, with the descriptor's buffering on.
int openDump(DumpWriter* w, EngineContext* ctx, int fd, uint16_t* buffer, int capacity,
             int* position, DumpLocalArea* local);
// Sends what is left (stream mode) and switches buffering off again.
int closeDump(DumpWriter* w);
inline bool isStreamDump(const DumpWriter* w) { return w->fd >= 0; }

// Sends the buffered text (stream mode) and polls for an interrupt.
void flushDump(DumpWriter* w);
void putDumpUnit(DumpWriter* w, uint16_t unit);
// Units that go out in one piece (a surrogate pair, which a stream dump
// encodes as one character).
void putDumpUnits(DumpWriter* w, const uint16_t* units, int n);
void putDumpText(DumpWriter* w, const char* text, int length = -1);
void putDumpInteger(DumpWriter* w, int64_t value, bool isUnsigned = false);
// A line end: LF in buffer mode, the descriptor's own line end in stream mode.
void putDumpNewline(DumpWriter* w);
inline int dumpLineLength(const DumpWriter* w) { return *w->position - w->lineStart; }

// The shortest text that reads back to the same double (precision 15 or
// more) or the same single (isSingle), laid out as style 'g' lays numbers
// out; fewer digits round to precision significant digits. A NaN reads
// back with all its bits: "NaN", "-NaN", or a typecast of its bits. A single
// NaN comes as widenSingleNaN gives it. Returns the length written into
// text (room for DumpNumberRoom bytes).
constexpr int DumpNumberRoom = 64;
int formatDumpNumber(char* text, double value, int precision, bool isSingle);
// A complex element in the compact form "re+imj" (imaginary part left out
// when zero; non-finite imaginary parts as "complex(re,im)"). Room for
// 2 x DumpNumberRoom bytes.
int formatDumpComplex(char* text, double re, double im, int precision, bool isSingle);
// A single NaN as a double NaN holding the same sign and payload bits (the
// conversion of float to double would make a signalling NaN quiet), and
// back.
double widenSingleNaN(uint32_t bits);
uint32_t singleNaNBits(double value);
