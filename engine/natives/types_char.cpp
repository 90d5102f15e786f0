// setstr and char: values made char arrays of 16-bit code units, several
// arguments stacked as the rows of one blank-padded char matrix.
#include <algorithm>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/convert.h"
#include "engine/core/errors.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/natives/natives.h"
#include "engine/natives/types.h"

namespace {

constexpr uint16_t Blank = 32;

struct CharMatrix {
  int32_t rows;
  int32_t columns;
  const uint16_t* units;
};

// The uint16 matrix at position p; 21 when it has more than two dimensions.
int readUnitMatrix(EngineContext* ctx, int p, CharMatrix* m) {
  int d, count, size;
  int32_t dims[MaxArrayDims];
  bool isUnsigned;
  void* data;
  int st = getIntegerArray(ctx, p, &d, dims, &count, &size, &isUnsigned, &data);
  if (st) return st;
  if (d != 2) return ErrorBadSize;
  m->rows = dims[0];
  m->columns = dims[1];
  m->units = static_cast<const uint16_t*>(data);
  return StatusOk;
}

// The top n values, already uint16 matrices, stacked first to last, each row
// padded with blanks to the widest; an argument without rows adds none.
int stackRows(EngineContext* ctx, int n) {
  int64_t rows = 0;
  int32_t width = 0;
  for (int p = 0; p < n; p++) {
    CharMatrix m;
    int st = readUnitMatrix(ctx, p, &m);
    if (st) return st;
    rows += m.rows;
    width = std::max(width, m.columns);
  }
  if (rows * width > MaxIntegerArrayCount) return ErrorBadSize;
  int32_t dims[2] = {int32_t(rows), width};
  uint16_t* out;
  int st = pushCharArray(ctx, 2, dims, &out);
  if (st) return st;
  if (rows * width > 0) {
    // Rows are contiguous: element (i, j) of an m x n matrix is at i n + j.
    uint16_t* at = out;
    for (int p = n; p >= 1; p--) {
      CharMatrix m{};
      // Each value was read without error in the first pass.
      readUnitMatrix(ctx, p, &m);
      for (int32_t i = 0; i < m.rows; i++) {
        const uint16_t* row = m.units + int64_t(i) * m.columns;
        at = std::copy(row, row + m.columns, at);
        at = std::fill_n(at, width - m.columns, Blank);
      }
    }
  }
  dropValuesBelowTop(ctx, 1, n);
  return StatusOk;
}

constexpr double LastCodePoint = 0x10FFFF;

// A single or integer array with an element of 65536 or more.
bool holdsCodesAboveFFFF(EngineContext* ctx, int p) {
  int d = 0, count = 0, size = 0;
  int32_t dims[MaxArrayDims];
  float *re = nullptr, *im = nullptr;
  if (getSingleArray(ctx, p, &d, dims, &count, &re, &im) == 0)
    return std::any_of(re, re + count, [](float x) { return x >= 65536.0f; });
  bool isUnsigned = false;
  void* data = nullptr;
  if (getIntegerArray(ctx, p, &d, dims, &count, &size, &isUnsigned, &data) != 0 || size < 4)
    return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (int i = 0; i < count; i++) {
    if (size == 4) {
      uint32_t u = 0;
      std::memcpy(&u, bytes + 4 * int64_t(i), 4);
      if (isUnsigned ? u >= 65536u : int32_t(u) >= 65536) return true;
    } else {
      uint64_t u = 0;
      std::memcpy(&u, bytes + 8 * int64_t(i), 8);
      if (isUnsigned ? u >= 65536u : int64_t(u) >= 65536) return true;
    }
  }
  return false;
}

// A double row holding code points above U+FFFF becomes the row of their
// UTF-16 units, each such character a surrogate pair, as text is
// everywhere else; the value at position p is replaced. Code points past
// U+10FFFF are refused, as is such a character in a matrix of several rows
// (its rows would differ in length).
int widenCodePoints(EngineContext* ctx, int p) {
  int d = 0, count = 0;
  int32_t dims[MaxArrayDims];
  double *re = nullptr, *im = nullptr;
  if (getDoubleArray(ctx, p, &d, dims, &count, &re, &im) != 0) {
    // Single and 32- or 64-bit integer values may hold such codes too: they
    // are read as doubles then (exact below 2^53, which is all that counts).
    if (!holdsCodesAboveFFFF(ctx, p)) return StatusOk;
    int st = convertArgsToFloat(ctx, p, false, nullptr);
    if (st) return st;
    if (getDoubleArray(ctx, p, &d, dims, &count, &re, &im) != 0) return StatusOk;
  }
  int32_t extra = 0;
  for (int i = 0; i < count; i++) {
    if (!(re[i] >= 65536)) continue;
    if (re[i] >= LastCodePoint + 1)
      return reportErrorWithText(ctx, ErrorBadArgument, "Character code above U+10FFFF");
    extra++;
  }
  if (extra == 0) return StatusOk;
  if (d != 2 || dims[0] != 1) return ErrorBadSize;
  // The other elements are converted as ever, below, with the pairs.
  double* out = nullptr;
  int st = pushDoubleMatrix(ctx, 1, count + extra, &out, nullptr);
  if (st) return st;
  getDoubleArray(ctx, p + 1, &d, dims, &count, &re, &im);  // the push may have moved it
  for (int i = 0; i < count; i++) {
    if (re[i] >= 65536) {
      uint32_t c = uint32_t(re[i]) - 0x10000;
      *out++ = 0xD800 + (c >> 10);
      *out++ = 0xDC00 + (c & 0x3FF);
    } else {
      *out++ = re[i];
    }
  }
  rotateTopValues(ctx, p + 1, p);
  dropValuesBelowTop(ctx, p + 1, 1);
  return StatusOk;
}

}  // namespace

// Conversions run from the last argument to the first and stay done when a
// later one fails: only the last argument's failure lets an overload be
// tried (46); an earlier one's is 45.
int natives::convertToChar(EngineContext* ctx, int n) {
  if (n < 0) return ErrorIllegal;
  if (n == 0) return pushCharRow(ctx, 0, nullptr);
  int st = checkArgumentSignature(ctx, n, nullptr);
  if (st) return st;
  for (int p = 0; p < n; p++) {
    st = widenCodePoints(ctx, p);
    if (st) return st;
    st = convertArgToIntegerType(ctx, p, 2, true, false);
    if (st == ErrorWrongTypeInternal) return p == 0 ? ErrorWrongType : ErrorWrongTypeInternal;
    if (st) return st;
  }
  if (n > 1) return stackRows(ctx, n);
  descriptorAt(ctx, 0)[2] = BlockKindCharArray;
  return StatusOk;
}
