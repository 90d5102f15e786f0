// The descriptor built-ins over the stream layer.
#include "engine/text/stream_natives.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/core/args.h"
#include "engine/core/errors.h"
#include "engine/core/option_report.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/text/bytestrings.h"
#include "engine/text/numformat.h"
#include "engine/text/scan.h"
#include "engine/text/streams.h"
#include "engine/text/utf8.h"

namespace {

// "Bad seek" (seekErr).
constexpr int ErrorBadSeek = 303;

// Words of the free descriptor stack left to the pushes of fscanf's scan.
constexpr int ScanDescriptorMargin = 16;

// The descriptor argument at position, checked against the sandbox.
int readDescriptor(EngineContext* ctx, int position, int* fd) {
  double x = 0;
  int st = getRealScalar(ctx, position, &x);
  if (st == ErrorWrongTypeInternal) return ErrorWrongType;
  if (st) return st;
  *fd = truncateToInt32(x);
  return checkDescriptorAccess(ctx, *fd);
}

// A provider answers the illegal status for a command it does not serve;
// on the output and error streams that means they cannot be positioned or
// read, which the message says with the built-in and the descriptor.
int explainControlStatus(EngineContext* ctx, int st, int fd, const char* builtin) {
  if (st != ErrorIllegal || (fd != StreamFdOutput && fd != StreamFdError)) return st;
  std::string text = fd == StreamFdOutput ? "The standard output" : "The standard error";
  text += " (descriptor " + std::to_string(fd) + ") cannot be positioned or read: '";
  text.append(builtin).append("' needs a file opened with fopen");
  return reportErrorWithText(ctx, ErrorBadSeek, text.c_str());
}

// The control command on the descriptor at the top; the value it answers.
int controlTopDescriptor(EngineContext* ctx, int command, int32_t* value, uint8_t* flag,
                         const char* builtin) {
  int fd = 0;
  int st = readDescriptor(ctx, 0, &fd);
  if (st) return st;
  return explainControlStatus(ctx, controlStream(ctx, fd, command, 0, value, flag), fd, builtin);
}

// Replaces the n arguments by one real scalar.
int replaceArgsByScalar(EngineContext* ctx, int n, double x) {
  int st = pushRealScalar(ctx, x);
  if (st) return st;
  dropValuesBelowTop(ctx, 1, n);
  return StatusOk;
}

// Bytes left between the position and the end, for providers that cannot
// tell directly: tell, seek to the end, tell, seek back.
int countBytesLeft(EngineContext* ctx, int fd, int32_t* count) {
  int32_t here = 0, end = 0;
  int st = controlStream(ctx, fd, StreamControlTell, 0, &here, nullptr);
  if (st == 0) st = controlStream(ctx, fd, StreamControlSeekEnd, 0, nullptr, nullptr);
  if (st == 0) st = controlStream(ctx, fd, StreamControlTell, 0, &end, nullptr);
  int back = controlStream(ctx, fd, StreamControlSeekStart, here, nullptr, nullptr);
  if (st == 0) st = back;
  *count = end - here;
  return st;
}

// Removes the arguments of a call that gives no value; a statement that
// may give one (nargout < 0) gets the void value. Room was checked.
int dropArgsForStatement(EngineContext* ctx, int nargin, int nargout) {
  popValues(ctx, nargin);
  return nargout < 0 ? pushVoidValue(ctx) : StatusOk;
}

void writeRedirectLine(EngineContext* ctx, int fd) {
  int target = fd == StreamFdOutput ? ctx->fd1Target : ctx->fd2Target;
  char line[80];
  int n = 0;
  appendCString(line, &n, fd == StreamFdOutput ? "stdout (fd=" : "stderr (fd=", int(sizeof line));
  formatInt32Decimal(line, &n, fd, false, 0, false, false, false, 1, int(sizeof line));
  appendCString(line, &n, ") -> fd=", int(sizeof line));
  formatInt32Decimal(line, &n, target, false, 0, false, false, false, 1, int(sizeof line));
  if (ctx->copyFlags[fd - 1]) appendCString(line, &n, " copy", int(sizeof line));
  writeStreamText(ctx, StreamFdOutput, line, n);
  writeStreamNewline(ctx, StreamFdOutput);
}

// The bytes a character lacks when the `left` (at most 3) bytes at b start
// one that the bytes end inside (they decode once bytes that continue a
// character follow); 0 otherwise. The padding continues every lead byte
// (0x90 after 0xF0, 0x80 after 0xF4, whose 4-byte forms start there); a
// character above U+FFFF decodes as two units, the second ending it.
int bytesLacking(EngineContext* ctx, const uint8_t* b, int left) {
  if (left > 3) return 0;
  const uint8_t pad = left == 1 && b[0] == 0xF4 ? 0x80 : 0x90;
  uint8_t padded[4] = {pad, pad, pad, pad};
  std::memcpy(padded, b, size_t(left));
  uint16_t c = 0;
  int end = 0;
  while (ctx->charDecoder(padded, &c, &end, 4)) {
    if (isHighSurrogate(c) && end < 4) continue;
    return end > left ? end - left : 0;
  }
  return 0;
}

// Decodes bytes into at most `room` characters; *used receives the bytes
// they took. A byte that starts no character stands for itself, except,
// when `missing` is given, a character that the bytes end inside: decoding
// stops before it and *missing receives the bytes it lacks. A surrogate
// pair whose low half finds no room is left whole for the next read, unless
// the read would give nothing at all (`anyBefore`: the line has units).
int decodeLineBytes(EngineContext* ctx, const uint8_t* b, int count, uint16_t* out, int room,
                    int* used, int* missing, bool anyBefore) {
  int position = 0, n = 0;
  while (position < count && n < room) {
    uint16_t c = 0;
    int before = position;
    if (!ctx->charDecoder(b, &c, &position, count) || position <= before) {
      if (missing && (*missing = bytesLacking(ctx, b + before, count - before)) > 0) {
        position = before;
        break;
      }
      c = b[before];
      position = before + 1;
    } else if (isHighSurrogate(c) && n + 1 == room && (n > 0 || anyBefore) &&
               position - before == 2) {
      position = before;
      break;
    }
    out[n++] = c;
  }
  *used = position;
  return n;
}

// Decodes one read of at most `room` bytes into out (the bytes land in its
// upper half and decode forward); *count receives the bytes read. A
// character cut by the end of the read has its last bytes read after it,
// so that a count never splits one.
int readDecodedPart(EngineContext* ctx, int fd, uint16_t* out, int room, int* count, int* n,
                    bool anyBefore) {
  char* bytes = reinterpret_cast<char*>(out + room / 2);
  int32_t got = 0;
  int st = readStream(ctx, fd, bytes, room, 1, &got);
  if (st == ErrorEndOfFile) st = StatusOk, got = 0;
  *count = got, *n = 0;
  if (st != StatusOk && st != StatusBlockedRetry) return st;
  const auto* b = reinterpret_cast<const uint8_t*>(bytes);
  int used = 0, missing = 0;
  *n = decodeLineBytes(ctx, b, got, out, room, &used, st == StatusOk ? &missing : nullptr,
                       anyBefore);
  int tailLength = got - used;
  if (tailLength == 0) return st;
  // The cut character's bytes lie ahead of what was written: kept aside.
  uint8_t tail[8];
  std::memcpy(tail, b + used, size_t(tailLength));
  int32_t more = 0;
  if (readStream(ctx, fd, reinterpret_cast<char*>(tail + tailLength), missing, 1, &more) ==
      StatusOk)
    tailLength += more;
  *n += decodeLineBytes(ctx, tail, tailLength, out + *n, room - *n, &used, nullptr,
                        anyBefore || *n > 0);
  // Bytes of a broken sequence that the count leaves out are read again
  // next time where the stream can seek.
  if (used < tailLength)
    controlStream(ctx, fd, StreamControlSeekCurrent, used - tailLength, nullptr, nullptr);
  return st;
}

}  // namespace

int readStreamLine(EngineContext* ctx, int fd, bool strip, uint16_t* buffer, int already,
                   int capacity, int* length) {
  // Every unit of the room is used: a limit of n characters reads n. With
  // a decoder the bytes start at unit room / 2, and an odd room still
  // leaves each undecoded byte ahead of the unit written.
  int room = capacity - already;
  *length = already;
  if (room <= 0) return StatusOk;
  uint16_t* out = buffer + already;
  int n = 0, st = StatusOk;
  if (ctx->charDecoder == nullptr) {
    // The bytes land at the start and are widened from the back.
    char* bytes = reinterpret_cast<char*>(out);
    int32_t count = 0;
    st = readStream(ctx, fd, bytes, room, 1, &count);
    if (st == ErrorEndOfFile) st = StatusOk, count = 0;
    // A suspended read keeps the bytes it got: they are part of the line.
    if (st == StatusBlockedRetry && count <= 0) return st;
    if (st != StatusOk && st != StatusBlockedRetry) return st;
    for (int i = count - 1; i >= 0; i--) out[i] = uint8_t(bytes[i]);
    n = count;
  } else {
    // Characters of several bytes: reads go on until the room is full of
    // characters, the line ends or the stream has no more.
    for (;;) {
      int count = 0, part = 0;
      st = readDecodedPart(ctx, fd, out + n, room - n, &count, &part, already + n > 0);
      n += part;
      if (st == StatusBlockedRetry && n == 0) return st;
      if (st != StatusOk && st != StatusBlockedRetry) return st;
      // A read that gives no unit left a pair for the next line read.
      if (st != StatusOk || count < room - (n - part) || n >= room || part == 0 ||
          out[n - 1] == '\n')
        break;
    }
  }
  if (strip && n > 0 && out[n - 1] == '\n') n--;
  *length = already + n;
  return st;
}

// A line read that the stream suspended (502) leaves the characters read so
// far as a row with a resume marker above it; the retried call finds them
// there, above its arguments, and continues the same line.
int nativeReadLine(EngineContext* ctx, int selector, int nargin) {
  int32_t kept = 0;
  int above = getResumeMarker(ctx, 0, &kept) ? 2 : 0;
  int fd = 0;
  int st = readDescriptor(ctx, above + nargin - 1, &fd);
  if (st) return st;
  int limit = -1;
  if (nargin == 2) {
    double x = 0;
    st = getRealScalar(ctx, above, &x);
    if (st) return st == ErrorWrongTypeInternal ? ErrorWrongType : st;
    limit = x < 0 ? 0 : x > 1e9 ? 1000000000 : int(x);
  }
  const uint8_t* keptUnits = nullptr;
  if (above) {
    int n = 0;
    st = getCharArrayUnits(ctx, 1, &keptUnits, &n);
    if (st || n != kept) return ErrorIllegal;
  }
  int capacity = ReserveHalfFreeSpace;
  uint16_t* buffer = nullptr;
  st = reserveWideString(ctx, &capacity, &buffer);
  if (st) return st;
  int cap = limit >= 0 && limit < capacity ? limit : capacity;
  // Room for the resumed characters is the buffer's, whatever the limit.
  if (kept > capacity - 2 && (limit < 0 || kept < limit)) {
    popValues(ctx, 1);
    hasDataRoom(ctx, 2 * (ctx->dataCapacity - ctx->dataUsed) + 4 * int64_t(kept) + 16);
    return ErrorDataOverflow;
  }
  if (kept > 0) std::memcpy(buffer, keptUnits, 2 * size_t(kept));
  int32_t start = 0;
  bool seekable =
      !above && controlStream(ctx, fd, StreamControlTell, 0, &start, nullptr) == StatusOk;
  int length = 0;
  st = readStreamLine(ctx, fd, selector == 1, buffer, kept, cap, &length);
  if (st == 0 && limit < 0 && length >= cap && seekable) {
    // The buffer ran full before the line ended: read it again in a larger
    // block.
    controlStream(ctx, fd, StreamControlSeekStart, start, nullptr, nullptr);
    hasDataRoom(ctx, 2 * (ctx->dataCapacity - ctx->dataUsed) + 16);
    st = ErrorDataOverflow;
  }
  if (st == StatusBlockedRetry && length == 0) {
    popValues(ctx, 1);
    return st;
  }
  if (st != 0 && st != StatusBlockedRetry) {
    popValues(ctx, 1);
    return st;
  }
  int status = st;
  st = commitWideString(ctx, length);
  if (st) {
    popValues(ctx, 1);
    return st;
  }
  // The new row holds the kept characters: the old row and its marker go.
  if (above) dropValuesBelowTop(ctx, 1, 2);
  if (status == StatusBlockedRetry) {
    st = pushResumeMarker(ctx, length);
    return st ? st : StatusBlockedRetry;
  }
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}

int nativeFscanf(EngineContext* ctx, int nargin, int nargout) {
  int fd = StreamFdInput;
  if (nargin == 2) {
    int st = readDescriptor(ctx, 1, &fd);
    if (st) return st;
  }
  if (!isCharValue(ctx, 0)) return ErrorWrongType;
  // The line lies in the free descriptor stack, beyond the few descriptors
  // the scan pushes, so it meets neither the values nor their descriptors.
  int64_t freeWords = int64_t(ctx->descCapacity) - ctx->descTop - ScanDescriptorMargin;
  if (freeWords < 8) {
    noteShortfall(ctx, ErrorStackOverflow, 4 * (ScanDescriptorMargin + 64));
    return ErrorStackOverflow;
  }
  auto* line = reinterpret_cast<uint16_t*>(ctx->descBase + ctx->descTop + ScanDescriptorMargin);
  int capacity = int(std::min<int64_t>(2 * freeWords, INT32_MAX));
  int32_t start = 0;
  bool seekable = controlStream(ctx, fd, StreamControlTell, 0, &start, nullptr) == StatusOk;
  int length = 0;
  int st = readStreamLine(ctx, fd, true, line, 0, capacity, &length);
  if (st) return st;
  if (length >= capacity && seekable) {
    // The line did not fit: a number cut at its end would be read as two.
    // It is read again from its start once the stack has grown.
    controlStream(ctx, fd, StreamControlSeekStart, start, nullptr, nullptr);
    noteShortfall(ctx, ErrorStackOverflow, 4 * (freeWords + ScanDescriptorMargin + 64));
    return ErrorStackOverflow;
  }
  st = scanFormattedText(ctx, line, length, nargout);
  // Values without room: the line is read again once the block has grown.
  if (isOverflowStatus(st) && seekable)
    controlStream(ctx, fd, StreamControlSeekStart, start, nullptr, nullptr);
  if (st) return st;
  dropValuesBelowTop(ctx, nargout >= 2 ? 2 : 1, nargin);
  return StatusOk;
}

int nativeFclose(EngineContext* ctx) {
  int fd = 0;
  if (isCharValue(ctx, 0)) {
    char word[4];
    int length = 0;
    if (getByteString(ctx, 0, word, int(sizeof word), &length) != 0 ||
        !matchByteStrings(word, length, "all", 3, 0))
      return reportUnknownOptionArgument(ctx, 0, "fclose takes a file's descriptor or 'all'");
    fd = -1;
    int st = checkDescriptorAccess(ctx, fd);
    if (st) return st;
  } else {
    int st = readDescriptor(ctx, 0, &fd);
    if (st) return st;
  }
  int st = closeStream(ctx, fd);
  if (st == StatusHookNotMyFile && fd == -1) st = StatusOk;
  if (st) return st;
  popValues(ctx, 1);
  return StatusOk;
}

int nativeFflush(EngineContext* ctx) {
  int st = controlTopDescriptor(ctx, StreamControlFlush, nullptr, nullptr, "fflush");
  if (st) return st;
  popValues(ctx, 1);
  return StatusOk;
}

int nativeFtell(EngineContext* ctx) {
  int32_t position = 0;
  int st = controlTopDescriptor(ctx, StreamControlTell, &position, nullptr, "ftell");
  if (st == ErrorIo)
    position = -1;
  else if (st)
    return st;
  return replaceArgsByScalar(ctx, 1, double(position));
}

int nativeFeof(EngineContext* ctx) {
  uint8_t atEnd = 0;
  int st = controlTopDescriptor(ctx, StreamControlAtEnd, nullptr, &atEnd, "feof");
  if (st) return st;
  st = pushLogicalScalar(ctx, atEnd != 0);
  if (st) return st;
  dropValuesBelowTop(ctx, 1, 1);
  return StatusOk;
}

int nativeClc(EngineContext* ctx, int nargin) {
  int fd = StreamFdOutput;
  if (nargin == 1) {
    int st = readDescriptor(ctx, 0, &fd);
    if (st) return st;
  }
  int st = controlStream(ctx, fd, StreamControlClear, 0, nullptr, nullptr);
  if (st) return st;
  popValues(ctx, nargin);
  return StatusOk;
}

int nativeFseek(EngineContext* ctx, int nargin, int nargout) {
  int fd = 0;
  int st = readDescriptor(ctx, nargin - 1, &fd);
  if (st) return st;
  double offset = 0;
  st = getRealScalar(ctx, nargin - 2, &offset);
  if (st) return st == ErrorWrongTypeInternal ? ErrorWrongType : st;
  int command = StreamControlSeekStart;
  if (nargin == 3) {
    char word[16];
    int length = 0;
    st = getByteString(ctx, 0, word, int(sizeof word), &length);
    if (st == ErrorWrongTypeInternal) return ErrorWrongType;
    if (st != 0 && st != ErrorObjTooLarge) return st;
    command = st != 0 || length == 0 ? -1
              : word[0] == 'b'       ? StreamControlSeekStart
              : word[0] == 'c'       ? StreamControlSeekCurrent
              : word[0] == 'e'       ? StreamControlSeekEnd
                                     : -1;
    if (command < 0)
      return reportUnknownOptionArgument(ctx, 0, "the origins are 'bof', 'cof' and 'eof'");
  }
  if (nargout != 0 && (!hasDataRoom(ctx, 2) || !hasDescriptorRoom(ctx))) return ErrorDataOverflow;
  st = controlStream(ctx, fd, command, truncateToInt32(offset), nullptr, nullptr);
  st = explainControlStatus(ctx, st, fd, "fseek");
  double result = 0;
  if (st == ErrorIo && nargout > 0)
    result = -1;
  else if (st)
    return st;
  if (nargout > 0) return replaceArgsByScalar(ctx, nargin, result);
  return dropArgsForStatement(ctx, nargin, nargout);
}

int nativeRedirect(EngineContext* ctx, int nargin, int nargout) {
  int st = checkArgumentSignature(ctx, nargin, "[ii*");
  if (st) return st;
  int32_t fd = 0, target = 0;
  bool copy = false;
  if (nargin >= 1) {
    getIntegerScalar(ctx, nargin - 1, false, &fd);
    if (fd != StreamFdOutput && fd != StreamFdError) return StatusHookNotMyFile;
  }
  if (nargin >= 2) {
    st = checkDescriptorAccess(ctx, -1);
    if (st) return st;
    getIntegerScalar(ctx, nargin - 2, false, &target);
    if (nargin == 3) {
      st = isValueTrue(ctx, 0, &copy);
      if (st) return st;
    }
    int current = fd == StreamFdOutput ? ctx->fd2Target : ctx->fd1Target;
    bool pair = (fd == 1 && target == 2) || (fd == 2 && target == 1);
    if (pair && current == fd)
      return reportErrorByIdentifier(ctx, "Nuvex:redirectLoop", -1,
                                     "stdout <-> stderr redirection loop", -1);
    st = setStreamRedirection(ctx, fd, target, copy);
    if (st) return st;
  }
  int first = nargin >= 1 ? fd : StreamFdOutput;
  int last = nargin >= 1 ? fd : StreamFdError;
  if (nargout > 0) {
    double* m = nullptr;
    int rows = last - first + 1;
    st = pushDoubleMatrix(ctx, rows, 2, &m, nullptr);
    if (st) return st;
    for (int f = first; f <= last; f++) {
      m[2 * (f - first)] = f == StreamFdOutput ? ctx->fd1Target : ctx->fd2Target;
      m[2 * (f - first) + 1] = ctx->copyFlags[f - 1];
    }
    dropValuesBelowTop(ctx, 1, nargin);
    return StatusOk;
  }
  if (nargout < 0 && !hasDescriptorRoom(ctx)) return ErrorStackOverflow;
  if (nargin < 2)
    for (int f = first; f <= last; f++) writeRedirectLine(ctx, f);
  return dropArgsForStatement(ctx, nargin, nargout);
}

int fionread(EngineContext* ctx, int nargin, int, void*) {
  if (nargin != 1) return ErrorTooManyArgin;
  int fd = 0;
  int st = readDescriptor(ctx, 0, &fd);
  if (st) return st;
  int32_t count = 0;
  st = controlStream(ctx, fd, StreamControlBytesAvailable, 0, &count, nullptr);
  if (st == ErrorNotSupported) st = countBytesLeft(ctx, fd, &count);
  st = explainControlStatus(ctx, st, fd, "fionread");
  if (st == ErrorIo)
    count = -1;
  else if (st)
    return st;
  return replaceArgsByScalar(ctx, 1, double(count));
}
