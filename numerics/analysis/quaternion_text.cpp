// The text of a quaternion array (q2str and its display), the size queries,
// and the "+dump" hook that writes a quaternion array as source text.
#include <cstring>

#include "engine/compiler/scan.h"
#include "engine/core/args.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/text/dump.h"
#include "engine/text/numformat.h"
#include "engine/text/streams.h"
#include "numerics/analysis/quaternion_array.h"
#include "numerics/analysis/quaternion_builtins.h"

namespace {

// Four numbers of at most 80 bytes each, or up to 16 dimensions and a word.
constexpr int QuaternionTextCapacity = 400;

// Writes the text of q into text; returns its length.
int formatQuaternionText(EngineContext* ctx, const QuaternionParts& q, char* text) {
  int n = 0;
  if (q.count == 0) {
    static const char empty[] = "empty quaternion array";
    std::memcpy(text, empty, sizeof empty - 1);
    return int(sizeof empty - 1);
  }
  if (q.count > 1) {
    for (int i = 0; i < q.ndims; i++) {
      if (i > 0) text[n++] = 'x';
      formatInt32Decimal(text, &n, q.dims[i], false, 0, false, false, false, 1,
                         QuaternionTextCapacity);
    }
    static const char word[] = " quaternion array";
    std::memcpy(text + n, word, sizeof word - 1);
    return n + int(sizeof word - 1);
  }
  char letter = 'g';
  int digits = 4;
  getEngineDisplayFormat(ctx, &letter, &digits, nullptr, nullptr, nullptr, nullptr);
  if (letter == 'F') letter = 'f';
  static const char units[4] = {0, 'i', 'j', 'k'};
  for (int k = 0; k < 4; k++) {
    double v = q.c[k][0];
    // NaN is not zero; zero alone still reads 0.
    if (v == 0 && !(k == 0 && q.c[1][0] == 0 && q.c[2][0] == 0 && q.c[3][0] == 0)) continue;
    formatDoubleText(text, &n, v,
                     {.precision = digits, .style = letter, .leftAlign = true, .plusSign = n > 0},
                     QuaternionTextCapacity - 2);
    if (units[k] != 0) text[n++] = units[k];
  }
  return n;
}

// A real scalar as the only result in place of nargin arguments.
int replaceByScalar(EngineContext* ctx, int nargin, double value) {
  int st = pushRealScalar(ctx, value);
  if (st) return st;
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}

// Appends a text to out at *length when it fits.
bool appendText(char* out, int capacity, int* length, const char* text, int n) {
  if (*length + n > capacity) return false;
  std::memcpy(out + *length, text, size_t(n));
  *length += n;
  return true;
}

// Appends the component as a 1 x N row (0 x 0 when empty): the dumper
// writes 16-bit text into the free tail of out, which is then narrowed to
// bytes at the end of the text. The tail starts past the end, so the
// narrowing never overwrites a unit not yet copied.
int appendComponentSource(EngineContext* ctx, char* out, int capacity, int* length,
                          const double* values, int count) {
  int start = (*length + 1) & ~1;
  int units = (capacity - start) / 2;
  auto* wide = reinterpret_cast<uint16_t*>(out + start);
  int written = 0;
  DumpArray row{values, nullptr, count > 0 ? 1 : 0, count, {}};
  row.type.isDouble = true;
  int st =
      dumpArrayAsSource(ctx, bufferDumpTarget(wide, units, &written), nullptr, 0, row, true, 15);
  if (st) return st;
  for (int i = 0; i < written; i++) {
    uint16_t unit;
    std::memcpy(&unit, out + start + 2 * i, 2);
    out[*length + i] = char(unit);
  }
  *length += written;
  return StatusOk;
}

}  // namespace

int natives::q2str(EngineContext* ctx, int nargin, int nargout, void*) {
  QuaternionParts q;
  if (getQuaternionParts(ctx, 0, &q) != 0) return ErrorWrongType;
  char text[QuaternionTextCapacity];
  int n = formatQuaternionText(ctx, q, text);
  if (nargout >= 1) {
    int st = pushByteString(ctx, n, text);
    if (st) return st;
    dropValuesBelowTop(ctx, 1, nargin);
    return StatusOk;
  }
  int st = writeStreamText(ctx, StreamFdOutput, text, n);
  if (st == 0) st = writeStreamNewline(ctx, StreamFdOutput);
  if (st) return st;
  popValues(ctx, nargin);
  return StatusOk;
}

int natives::quaternionSize(EngineContext* ctx, int nargin, int nargout, void*) {
  QuaternionParts q;
  if (getQuaternionParts(ctx, nargin - 1, &q) != 0) return ErrorWrongType;
  if (nargin == 2) {
    if (nargout > 1) return CompileErrorIncorrectNargout;
    int32_t k = 0;
    int st = getIntegerScalar(ctx, 0, false, &k);
    if (st) return st == ErrorWrongTypeInternal ? ErrorWrongType : st;
    if (k < 1) return ErrorBadDimension;
    double d = k > q.ndims ? (q.dims[0] > 0 ? 1 : 0) : q.dims[k - 1];
    return replaceByScalar(ctx, nargin, d);
  }
  if (nargout == 2) {
    int st = pushRealScalar(ctx, q.dims[1]);
    if (st) return st;
    st = pushRealScalar(ctx, q.dims[0]);
    if (st) {
      popValues(ctx, 1);
      return st;
    }
    dropValuesBelowTop(ctx, 2, nargin);
    return StatusOk;
  }
  double* row = nullptr;
  int st = pushDoubleMatrix(ctx, 1, q.ndims, &row, nullptr);
  if (st) return st;
  for (int i = 0; i < q.ndims; i++) row[i] = q.dims[i];
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}

int natives::quaternionLength(EngineContext* ctx, int nargin, int, void* data) {
  QuaternionParts q;
  if (getQuaternionParts(ctx, 0, &q) != 0) return ErrorWrongType;
  switch (reinterpret_cast<intptr_t>(data)) {
    case 'l': {
      int32_t largest = 0;
      for (int i = 0; i < q.ndims; i++)
        if (q.dims[i] > largest) largest = q.dims[i];
      return replaceByScalar(ctx, nargin, largest);
    }
    case 'd':
      return replaceByScalar(ctx, nargin, q.ndims);
    case 'e':
      return replaceByScalar(ctx, nargin, q.count);
    default:
      return ErrorIllegal;
  }
}

int natives::quaternionIsempty(EngineContext* ctx, int nargin, int, void*) {
  QuaternionParts q;
  if (getQuaternionParts(ctx, 0, &q) != 0) return ErrorWrongType;
  int st = pushLogicalScalar(ctx, q.count == 0 ? 1 : 0);
  if (st) return st;
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}

int natives::dumpQuaternion(EngineContext* ctx, char* out, int capacity, int* length, void*) {
  QuaternionParts q;
  if (getQuaternionParts(ctx, 0, &q) != 0) return ErrorWrongTypeInternal;
  int n = 0;
  bool whole = q.count != 1;
  const char* open = whole ? "reshape(quaternion(" : "quaternion(";
  if (!appendText(out, capacity, &n, open, int(std::strlen(open)))) return ErrorDataOverflow;
  for (int k = 0; k < 4; k++) {
    if (k > 0 && !appendText(out, capacity, &n, ",", 1)) return ErrorDataOverflow;
    int st = appendComponentSource(ctx, out, capacity, &n, q.c[k], q.count);
    if (st) return st;
  }
  if (whole) {
    char tail[16 * 12 + 8];
    int t = 0;
    tail[t++] = ')';
    tail[t++] = ',';
    tail[t++] = '[';
    for (int i = 0; i < q.ndims; i++) {
      if (i > 0) tail[t++] = ',';
      formatInt32Decimal(tail, &t, q.dims[i], false, 0, false, false, false, 1, int(sizeof tail));
    }
    tail[t++] = ']';
    tail[t++] = ')';
    if (!appendText(out, capacity, &n, tail, t)) return ErrorDataOverflow;
  } else if (!appendText(out, capacity, &n, ")", 1)) {
    return ErrorDataOverflow;
  }
  *length = n;
  return StatusOk;
}
