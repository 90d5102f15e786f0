// The built-ins error, warning, lasterr, lasterror, rethrow and the catch
// variable. Every one leaves its inputs as they were when it fails with an
// overflow code, so that it can run again after the block has grown.
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/errors.h"
#include "engine/core/stack_ops.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/text/printf.h"

// An identifier argument fits in this many bytes as 8-bit text, NUL included.
constexpr int IdentifierArgumentCapacity = 66;

// Formats the top n values like sprintf (the deepest is the format) into
// 8-bit text left in the free data stack above the top.
static int formatMessageArguments(EngineContext* ctx, int n, const char** text, int* length) {
  if (n < 1) return ErrorTooFewArgin;
  if (!isCharValue(ctx, n - 1)) return ErrorBadArgument;
  return formatPrintfArguments(ctx, n, true, text, length);
}

// True when the value at position is a char value of letters, digits, '_'
// and ':' with at least one ':' that fits the identifier buffer.
static bool readIdentifierArgument(EngineContext* ctx, int position, char* text, int* length) {
  if (!isCharValue(ctx, position)) return false;
  if (getByteString(ctx, position, text, IdentifierArgumentCapacity, nullptr) != 0) return false;
  bool colon = false;
  int i = 0;
  for (; text[i] != 0; i++) {
    char c = text[i];
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == ':';
    if (!ok) return false;
    colon = colon || c == ':';
  }
  *length = i;
  return colon;
}

// raiseUserErrorOrWarning; withLocation: an error's message gets the place
// it is raised at.
static int raiseFromArguments(EngineContext* ctx, int n, bool isWarning, bool withLocation) {
  if (n < 1) return ErrorTooFewArgin;
  EngineErrorCode code = isWarning ? 0 : ErrorUser;
  char identifier[IdentifierArgumentCapacity];
  int identifierLength = 0;
  int formatted = n;
  if (readIdentifierArgument(ctx, n - 1, identifier, &identifierLength)) {
    // A warning never becomes an error, so its identifier needs no code.
    if (!isWarning) {
      int status = resolveErrorIdentifier(ctx, identifier, identifierLength, &code);
      if (status != 0) return status;
    }
    if (n == 1) {
      // A lone identifier: error raises its code without a message; a
      // warning shows the identifier and goes on.
      if (isWarning) writeErrorStreamLine(ctx, identifier, identifierLength);
      popValues(ctx, 1);
      return code;
    }
    formatted = n - 1;
  }
  const char* text = nullptr;
  int length = 0;
  int status = formatMessageArguments(ctx, formatted, &text, &length);
  if (status != 0) return status;
  if (length > 0) {
    if (isWarning) {
      writeErrorStreamLine(ctx, text, length);
    } else {
      // A heap too small for the message grows, and error runs again.
      status = storePendingError(ctx, code, text, length, withLocation);
      if (status != 0) return status;
    }
  }
  popValues(ctx, n);
  return length > 0 ? code : 0;
}

int raiseUserErrorOrWarning(EngineContext* ctx, int n, bool isWarning) {
  return raiseFromArguments(ctx, n, isWarning, true);
}

// Pops what was pushed above `top` (descriptor words) after a failure.
static int undoPushes(EngineContext* ctx, int32_t top, int status) {
  popValues(ctx, (ctx->descTop - top) / 3);
  return status;
}

// The message of the current error as a char row, written in place. The
// record holds host-charset text (error formats its message so), decoded
// back here. A message that fills the room may have been cut: the data
// stack must grow. A message of no record is formatted in a buffer of its
// own first: with the room of the data stack it would lose its place when
// room is short.
static int pushErrorMessage(EngineContext* ctx) {
  char own[ErrorMessageCapacity];
  int length = formatErrorMessage(ctx, ctx->errorCode, false, own, ErrorMessageCapacity, nullptr);
  const bool whole = length < ErrorMessageCapacity - 1;
  int granted = -1;
  char* buffer = nullptr;
  int status = reserveHostCharsetString(ctx, &granted, &buffer);
  if (status != 0) return status;
  if (whole && length < granted - 1)
    std::memcpy(buffer, own, size_t(length));
  else if (!whole)
    length = formatErrorMessage(ctx, ctx->errorCode, false, buffer, granted, nullptr);
  if (length >= granted - 1) {
    popValues(ctx, 1);
    return ErrorDataOverflow;
  }
  return commitHostCharsetString(ctx, length);
}

int pushLastError(EngineContext* ctx, int nargout, char kind) {
  int32_t top = ctx->descTop;
  int status = 0;
  if (kind == 'l' && nargout > 1) status = pushErrorIdentifier(ctx, ctx->errorCode);
  if (status == 0) status = pushErrorMessage(ctx);
  if (status != 0) return undoPushes(ctx, top, status);
  if (kind != 'L' && kind != 'M') return 0;
  status = buildListOrStruct(ctx, 1, false, "message", 7);
  if (status != 0) return undoPushes(ctx, top, status);
  EngineErrorCode code =
      ctx->lastErrorRecord > 0 ? getErrorRecordCode(ctx, ctx->lastErrorRecord) : ctx->errorCode;
  status = pushErrorIdentifier(ctx, code);
  if (status == 0) status = buildListOrStruct(ctx, 1, true, "identifier", 10);
  return status != 0 ? undoPushes(ctx, top, status) : 0;
}

// True when the top value has no elements.
static bool isTopEmpty(EngineContext* ctx) {
  int d = 0;
  int32_t dims[MaxArrayDims];
  int count = 0;
  return getValueSize(ctx, 0, &d, dims, &count) == 0 && count == 0;
}

int rethrow(EngineContext* ctx) {
  int32_t top = ctx->descTop;
  int pushed = 0;
  int status = pushStructField(ctx, 0, "identifier", 10);
  if (status == 0) {
    // An empty identifier would be taken for the format and raise nothing.
    if (isTopEmpty(ctx))
      popValues(ctx, 1);
    else
      pushed++;
  } else if (status != ErrorUndefinedField) {
    return undoPushes(ctx, top, status);
  }
  // The message is an error's text: raised as it is ("%s" its format), with
  // the place it already names and no second one.
  status = pushByteString(ctx, 2, "%s");
  if (status != 0) return undoPushes(ctx, top, status);
  status = pushStructField(ctx, pushed + 1, "message", 7);
  if (status != 0 && status != ErrorUndefinedField) return undoPushes(ctx, top, status);
  // No message (an error raised by its identifier alone): the identifier
  // raises its code without one.
  bool noMessage = status != 0 || (pushed > 0 && isTopEmpty(ctx));
  if (noMessage)
    popValues(ctx, status == 0 ? 2 : 1);
  else
    pushed += 2;
  if (pushed == 0) return ErrorUndefinedField;
  // The struct is removed only once the error is raised, so that a retry
  // after an overflow finds it again.
  status = raiseFromArguments(ctx, pushed, false, false);
  if (ctx->descTop != top) return undoPushes(ctx, top, status);
  popValues(ctx, 1);
  return status;
}
