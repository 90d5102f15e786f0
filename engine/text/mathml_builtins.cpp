// The mathml and mathmlpoly built-ins: arguments, options and the text
// written into a reservation of the free data stack.
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/names.h"
#include "engine/core/option_report.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/text/mathml_writer.h"

namespace {

constexpr int DefaultMaxSize = 100;

// A final logical argument after at least one other: whether the text is
// wrapped in the math element.
int readFinalLogical(EngineContext* ctx, int nargin, int* argc, bool* withMathElement) {
  *withMathElement = true;
  if (*argc < 2 || !isLogicalValue(ctx, nargin - *argc)) return StatusOk;
  int st = getLogicalScalar(ctx, nargin - *argc, withMathElement);
  if (st) return st;
  --*argc;
  return StatusOk;
}

// Runs write into the whole free space reserved as a UTF-8 char row and
// replaces the nargin arguments by the committed text. Output that reaches
// the end of the reservation may have been cut: the reservation goes and
// the overflow code asks for a larger block, arguments untouched.
template <class Write>
int writeReservedText(EngineContext* ctx, int nargin, Write write) {
  int granted = ReserveWholeFreeSpace;
  char* buffer = nullptr;
  int st = reserveUtf8String(ctx, &granted, &buffer);
  if (st) return st;
  int length = 0;
  st = write(buffer, granted, &length);
  if (st == StatusOk && length >= granted - 1) {
    popValues(ctx, 1);
    hasDataRoom(ctx, 2 * (int64_t(ctx->dataCapacity) - ctx->dataUsed) + 64);
    return ErrorDataOverflow;
  }
  if (st == StatusOk) {
    buffer[length] = 0;
    st = commitUtf8String(ctx, length);
  }
  if (st) {
    popValues(ctx, 1);
    return st;
  }
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}

}  // namespace

int readMathmlOptions(EngineContext* ctx, int* argc, char* letter, int* digits) {
  const int n = *argc;
  moveNamedArgsToTop(ctx, n);
  *letter = ctx->format.letter;
  *digits = ctx->format.digits;
  const NameKey formatKey = lookupNameKey(ctx, "format", 6);
  const NameKey precisionKey = lookupNameKey(ctx, "nprec", 5);
  int q = 1;
  for (; q < n && isNamedArgMarker(ctx, q); q += 2) {
    const NameKey key = descriptorAt(ctx, q)[2];
    if (key != 0 && key == formatKey) {
      int length = 0;
      int st = getByteString(ctx, q - 1, letter, 1, &length);
      if (st) return st;
      if (length == 0) return ErrorWrongTypeInternal;
    } else if (key != 0 && key == precisionKey) {
      int st = getIntegerScalar(ctx, q - 1, false, digits);
      if (st) return st;
    } else {
      return reportNamedArgumentAt(ctx, q, "mathml takes format= and nprec=");
    }
  }
  *argc = n - (q - 1);
  if (*letter >= 'A' && *letter <= 'Z') *letter = char(*letter + 32);
  if (*digits < 0) *digits = 0;
  if (*digits > MathmlMaxDigits) *digits = MathmlMaxDigits;
  return StatusOk;
}

int mathml(EngineContext* ctx, int nargin, int, void*) {
  // Only a plain double matrix, whatever the options: integer, char and
  // logical values are refused with the writer's error, which the
  // interpreter does not retry on doubles as it retries the signature's.
  if (isValidPosition(ctx, nargin - 1) && !isObjectValue(ctx, nargin - 1) &&
      !isPlainMatrix(ctx, nargin - 1))
    return ErrorWrongTypeInternal;
  int st = checkArgumentSignature(ctx, nargin, "C*");
  if (st) return st;
  int argc = nargin, digits = 0;
  char letter = 'g';
  st = readMathmlOptions(ctx, &argc, &letter, &digits);
  if (st) return st;
  bool withMathElement = true;
  st = readFinalLogical(ctx, nargin, &argc, &withMathElement);
  if (st) return st;
  if (argc > 2) return ErrorTooManyArgin;
  int32_t maxSize = DefaultMaxSize;
  if (argc == 2) {
    st = getIntegerScalar(ctx, nargin - 2, false, &maxSize);
    if (st) return st;
  }
  // The reservation lies on top: the matrix is one position deeper.
  return writeReservedText(ctx, nargin, [&](char* buffer, int capacity, int* length) {
    return writeMathmlMatrix(ctx, nargin, withMathElement, letter, digits, maxSize, buffer,
                             capacity, length);
  });
}

int mathmlpoly(EngineContext* ctx, int nargin, int, void*) {
  int argc = nargin, digits = 0;
  char letter = 'g';
  int st = readMathmlOptions(ctx, &argc, &letter, &digits);
  if (st) return st;
  bool withMathElement = true;
  st = readFinalLogical(ctx, nargin, &argc, &withMathElement);
  if (st) return st;
  static const uint8_t defaultVariable[2] = {'x', 0};
  const uint8_t* variable = defaultVariable;
  int variableLength = 1;
  if (argc >= 2 && isCharValue(ctx, nargin - argc)) {
    st = getCharArrayUnits(ctx, nargin - argc, &variable, &variableLength);
    if (st) return st;
    argc--;
  }
  if (argc > 1) return ErrorTooManyArgin;
  int count = 0;
  double *re = nullptr, *im = nullptr;
  st = getDoubleArray(ctx, nargin - 1, nullptr, nullptr, &count, &re, &im);
  if (st) return st == ErrorWrongTypeInternal ? ErrorWrongType : st;
  return writeReservedText(ctx, nargin, [&](char* buffer, int capacity, int* length) {
    writeMathmlPolynomial(re, im, count, variable, variableLength, withMathElement, letter, digits,
                          buffer, capacity, length);
    return int(StatusOk);
  });
}
