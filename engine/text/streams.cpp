// Stream operations over the hook chains. Descriptors 1 and 2 may be
// redirected (with or without a copy to the descriptor itself); descriptor 5
// is the caller's in-memory capture buffer.
#include "engine/text/streams.h"

#include <cstring>

#include "engine/core/frames.h"
#include "engine/core/sandbox_session.h"
#include "engine/core/status.h"
#include "engine/core/tables.h"
#include "engine/text/bytestrings.h"
#include "engine/text/numformat.h"

namespace {

// The next callable hook record of a kind after `after` (null: the first).
const BuiltinRecord* nextHook(EngineContext* ctx, const char* kind, const BuiltinRecord* after) {
  const BuiltinRecord* r = findBuiltinRecord(ctx, kind, after, 0, nullptr);
  while (r != nullptr && r->function == nullptr) r = findBuiltinRecord(ctx, kind, r, 0, nullptr);
  return r;
}

bool isRedirectable(int fd) { return fd == StreamFdOutput || fd == StreamFdError; }
int32_t redirectionTarget(EngineContext* ctx, int fd) {
  return fd == StreamFdOutput ? ctx->fd1Target : ctx->fd2Target;
}
bool hasCopyFlag(EngineContext* ctx, int fd) { return ctx->copyFlags[fd - 1] != 0; }

// A redirected descriptor without copy goes to its target, one step only.
int followRedirection(EngineContext* ctx, int fd) {
  if (!isRedirectable(fd) || hasCopyFlag(ctx, fd)) return fd;
  return redirectionTarget(ctx, fd);
}

// The second descriptor of a copying redirection, or -1. A target that
// copies back (1 and 2 copying to each other) gets no copy, so a write
// appears once.
int copyTarget(EngineContext* ctx, int fd) {
  if (!isRedirectable(fd) || !hasCopyFlag(ctx, fd)) return -1;
  int t = redirectionTarget(ctx, fd);
  if (t == fd || (isRedirectable(t) && hasCopyFlag(ctx, t))) return -1;
  return t;
}

// The bytes of a record's line-end option.
const char* lineEndText(int8_t option, int* length) {
  if (option == StreamLineEndLf) {
    *length = 1;
    return "\n";
  }
  if (option == StreamLineEndCrLf) {
    *length = 2;
    return "\r\n";
  }
  *length = 1;
  return "\r";
}

// Appends to the capture buffer only when the whole text fits, so a full
// buffer never yields a shortened text reported as written.
int writeCapture(EngineContext* ctx, const char* text, int length) {
  if (ctx->captureBuffer == nullptr || ctx->captureLength == nullptr) return StatusOk;
  int32_t used = *ctx->captureLength;
  if (used < 0 || used > ctx->captureCapacity || length > ctx->captureCapacity - used)
    return ErrorDataOverflow;
  if (length > 0) std::memcpy(ctx->captureBuffer + used, text, size_t(length));
  *ctx->captureLength = used + length;
  return StatusOk;
}

// Offers the text (or, for a newline, each hook's own line end) to the
// "+write" hooks until one answers other than 301. Without any hook the
// standard descriptors 1 to 3 drop the text with success.
int offerToWriteHooks(EngineContext* ctx, int fd, const char* text, int length, bool newline) {
  if (fd == StreamFdCapture)
    return newline ? writeCapture(ctx, "\n", 1) : writeCapture(ctx, text, length);
  const BuiltinRecord* r = nextHook(ctx, HookKindWrite, nullptr);
  if (r == nullptr)
    return fd >= StreamFdOutput && fd <= StreamFdPrompt ? StatusOk : StatusHookNotMyFile;
  for (; r != nullptr; r = nextHook(ctx, HookKindWrite, r)) {
    const char* t = text;
    int n = length;
    if (newline) t = lineEndText(r->minIn, &n);
    int status = reinterpret_cast<StreamWriteHookFn>(r->function)(ctx, fd, t, n,
                                                                  getBuiltinRecordData(ctx, r));
    if (status != StatusHookNotMyFile) return status;
  }
  return StatusHookNotMyFile;
}

// Redirection, the write, and the copy pass; the first failure is reported.
int writeThroughRedirection(EngineContext* ctx, int fd, const char* text, int length,
                            bool newline) {
  if (fd == StreamFdCapture) return offerToWriteHooks(ctx, fd, text, length, newline);
  fd = followRedirection(ctx, fd);
  int status = offerToWriteHooks(ctx, fd, text, length, newline);
  int t = copyTarget(ctx, fd);
  if (t < 0) return status;
  int copied = offerToWriteHooks(ctx, t, text, length, newline);
  return status != StatusOk ? status : copied;
}

int offerToBufferingHooks(EngineContext* ctx, int fd, int on) {
  if (fd == StreamFdCapture) return StatusOk;
  for (const BuiltinRecord* r = nextHook(ctx, HookKindIoBuffering, nullptr); r != nullptr;
       r = nextHook(ctx, HookKindIoBuffering, r)) {
    int status = reinterpret_cast<StreamBufferingHookFn>(r->function)(ctx, fd, on & 0xFF,
                                                                      getBuiltinRecordData(ctx, r));
    if (status != StatusHookNotMyFile) return status;
  }
  return StatusHookNotMyFile;
}

// Reads one line from a hook that delivers bytes, one at a time. 301 means
// the hook does not own fd (the next hook is asked). A buffer that fills
// before any line end gives what was read, with success.
int readLineByteByByte(EngineContext* ctx, StreamReadHookFn read, int fd, char* buffer, int size,
                       int32_t* countOut, void* data) {
  int count = 0;
  int status = StatusOk;
  while (count < size) {
    int got = 0;
    status = read(ctx, fd, buffer + count, 1, &got, data);
    if (status == StatusHookNotMyFile) return status;
    if (status == ErrorEndOfFile) {
      status = count > 0 ? StatusOk : ErrorEndOfFile;
      break;
    }
    if (status != StatusOk) break;
    if (got <= 0) {
      status = StatusBlockedRetry;
      break;
    }
    char byte = buffer[count];
    if (byte == '\r' || byte == '\n') {
      buffer[count++] = '\n';
      break;
    }
    count++;
  }
  if (countOut != nullptr) *countOut = count;
  return status;
}

}  // namespace

int writeStreamText(EngineContext* ctx, int fd, const char* text, int length) {
  if (length < 0) length = byteStringLength(text);
  return writeThroughRedirection(ctx, fd, text, length, false);
}

int writeStreamNumber(EngineContext* ctx, int fd, double value) {
  constexpr int NumberTextCapacity = 78;
  char text[NumberTextCapacity];
  int position = 0;
  formatDoubleText(text, &position, value,
                   {.precision = ctx->format.digits, .style = 'g', .leftAlign = true},
                   NumberTextCapacity);
  return writeStreamText(ctx, fd, text, position);
}

int writeStreamNewline(EngineContext* ctx, int fd) {
  return writeThroughRedirection(ctx, fd, nullptr, 0, true);
}

int setStreamBuffering(EngineContext* ctx, int fd, int on) {
  if (fd == StreamFdCapture) return StatusOk;
  fd = followRedirection(ctx, fd);
  int status = offerToBufferingHooks(ctx, fd, on);
  int t = copyTarget(ctx, fd);
  if (t < 0) return status;
  int copied = offerToBufferingHooks(ctx, t, on);
  return status != StatusOk ? status : copied;
}

int controlStream(EngineContext* ctx, int fd, int command, int32_t value, int32_t* countOut,
                  uint8_t* flagOut) {
  int32_t cell = value;
  int status = StatusHookNotMyFile;
  for (const BuiltinRecord* r = nextHook(ctx, HookKindIoControl, nullptr); r != nullptr;
       r = nextHook(ctx, HookKindIoControl, r)) {
    cell = value;
    status = reinterpret_cast<StreamIoControlHookFn>(r->function)(ctx, fd, command, &cell,
                                                                  getBuiltinRecordData(ctx, r));
    if (status != StatusHookNotMyFile) break;
  }
  if ((command == StreamControlTell || command == StreamControlBytesAvailable) &&
      countOut != nullptr)
    *countOut = cell;
  if (command == StreamControlAtEnd && flagOut != nullptr) *flagOut = cell != 0 ? 1 : 0;
  return status;
}

int readStream(EngineContext* ctx, int fd, char* buffer, int size, uint8_t lineMode,
               int32_t* countOut) {
  for (const BuiltinRecord* r = nextHook(ctx, HookKindRead, nullptr); r != nullptr;
       r = nextHook(ctx, HookKindRead, r)) {
    auto read = reinterpret_cast<StreamReadHookFn>(r->function);
    void* data = getBuiltinRecordData(ctx, r);
    int status;
    if (lineMode == 0 || r->minIn != 0) {
      // A hook that reads lines on request learns of the line by the sign.
      bool asked = lineMode != 0 && r->minIn == StreamReadLinesOnRequest && size > 0;
      int count = 0;
      status = read(ctx, fd, buffer, asked ? -size : size, &count, data);
      if (status != StatusHookNotMyFile && countOut != nullptr) *countOut = count;
    } else {
      status = readLineByteByByte(ctx, read, fd, buffer, size, countOut, data);
    }
    if (status != StatusHookNotMyFile) return status;
  }
  return fd == StreamFdInput ? ErrorEndOfFile : StatusHookNotMyFile;
}

int32_t reserveFileDescriptorRange(EngineContext* ctx, int32_t count) {
  int32_t first = ctx->nextFileDescriptor;
  if (count < 0) count = 0;
  if (int64_t(first) + count > INT32_MAX) return -1;
  ctx->nextFileDescriptor = first + count;
  return first;
}

int closeStream(EngineContext* ctx, int fd) {
  // Closing everything asks every provider; one that owns nothing answers
  // 301, which does not hide the others' success.
  int result = StatusHookNotMyFile;
  for (const BuiltinRecord* r = nextHook(ctx, HookKindClose, nullptr); r != nullptr;
       r = nextHook(ctx, HookKindClose, r)) {
    int status =
        reinterpret_cast<StreamCloseHookFn>(r->function)(ctx, fd, getBuiltinRecordData(ctx, r));
    if (status == StatusHookNotMyFile) continue;
    if (fd != -1 || status != StatusOk) return status;
    result = StatusOk;
  }
  return result;
}

int setStreamRedirection(EngineContext* ctx, int fd, int target, bool copy) {
  if (!isRedirectable(fd)) return StatusHookNotMyFile;
  if (fd == StreamFdOutput)
    ctx->fd1Target = target;
  else
    ctx->fd2Target = target;
  ctx->copyFlags[fd - 1] = copy ? 1 : 0;
  return StatusOk;
}

int setCaptureBuffer(EngineContext* ctx, char* buffer, int32_t capacity, int32_t* lengthCell) {
  if (buffer == nullptr || lengthCell == nullptr) {
    ctx->captureBuffer = nullptr;
    ctx->captureCapacity = 0;
    ctx->captureLength = nullptr;
    return StatusOk;
  }
  ctx->captureBuffer = buffer;
  ctx->captureCapacity = capacity < 0 ? 0 : capacity;
  ctx->captureLength = lengthCell;
  return StatusOk;
}

int getStreamLineEndOption(EngineContext* ctx, int fd) {
  for (const BuiltinRecord* r = nextHook(ctx, HookKindWrite, nullptr); r != nullptr;
       r = nextHook(ctx, HookKindWrite, r)) {
    int status = reinterpret_cast<StreamWriteHookFn>(r->function)(ctx, fd, "", 0,
                                                                  getBuiltinRecordData(ctx, r));
    if (status == StatusOk) return r->minIn;
  }
  return StreamLineEndLf;
}

int checkDescriptorAccess(EngineContext* ctx, int fd) {
  if (fd >= StreamFdInput && fd <= StreamFdError) return StatusOk;
  return isRunningSandboxed(ctx) ? ErrorSecurityViolation : StatusOk;
}
