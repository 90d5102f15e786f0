// Binary reading and writing. Reads place the raw bytes in the free data
// stack beyond the room of the result, so the result is pushed and decoded
// forward without the two ever overlapping; a read that might have stopped
// for lack of room seeks back before asking for a larger block, so the
// retry reads the same bytes again.
#include "engine/text/binary_io.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/convert.h"
#include "engine/core/option_report.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/text/bytestrings.h"
#include "engine/text/streams.h"

namespace {

struct PrecisionRow {
  const char* name;
  int8_t size;
  bool isUnsigned, isChar, isFloat;
};

constexpr PrecisionRow PrecisionRows[] = {
    {"int8", 1, false, false, false},  {"int16", 2, false, false, false},
    {"int32", 4, false, false, false}, {"int64", 8, false, false, false},
    {"uint8", 1, true, false, false},  {"uint16", 2, true, false, false},
    {"uint32", 4, true, false, false}, {"uint64", 8, true, false, false},
    {"char", 1, false, true, false},   {"uchar", 1, true, true, false},
    {"single", 4, false, false, true}, {"double", 8, false, false, true},
};

// How much to read: everything, n elements, or an n x m matrix.
enum ReadMode { ReadAll, ReadCount, ReadMatrix };

struct ReadSize {
  ReadMode mode = ReadAll;
  int64_t n = 0;
  int64_t m = 1;
};

int parseReadSize(EngineContext* ctx, int position, ReadSize* s) {
  int count = 0;
  int st = getValueSize(ctx, position, nullptr, nullptr, &count);
  if (st) return ErrorWrongType;
  if (count == 0) return StatusOk;
  int rows = 0, columns = 0;
  double *re = nullptr, *im = nullptr;
  if (getDoubleMatrix(ctx, position, &rows, &columns, &re, &im) != 0) return ErrorWrongType;
  if (count > 2) return ErrorBadSize;
  for (int i = 0; i < count; i++) {
    if (std::isnan(re[i]) || re[i] < 0) return ErrorBadSize;
    if (count == 1 && std::isinf(re[i])) return StatusOk;
    if (std::isinf(re[i])) return ErrorBadSize;
  }
  constexpr double Limit = 2147483647.0;
  s->mode = count == 1 ? ReadCount : ReadMatrix;
  s->n = int64_t(std::fmin(re[0], Limit));
  if (count == 2) s->m = int64_t(std::fmin(re[1], Limit));
  return StatusOk;
}

// Bytes per element of the result array.
int resultElementSize(const BinaryPrecision& p) {
  if (!p.keep) return 8;
  return p.isChar ? 2 : p.size;
}

int pushReadResult(EngineContext* ctx, const BinaryPrecision& p, int64_t rows, int64_t columns,
                   uint8_t** data) {
  if (rows == 0 || columns == 0) rows = columns = 0;
  int32_t dims[2] = {int32_t(rows), int32_t(columns)};
  void* v = nullptr;
  int st;
  if (!p.keep || (p.isFloat && p.size == 8)) {
    double* re = nullptr;
    st = pushDoubleMatrix(ctx, dims[0], dims[1], &re, nullptr);
    v = re;
  } else if (p.isChar) {
    uint16_t* u = nullptr;
    st = pushCharArray(ctx, 2, dims, &u);
    v = u;
  } else if (p.isFloat) {
    float* f = nullptr;
    st = pushSingleArray(ctx, 2, dims, &f, nullptr);
    v = f;
  } else {
    st = pushIntegerArray(ctx, 2, dims, p.size, p.isUnsigned, &v);
  }
  *data = static_cast<uint8_t*>(v);
  return st;
}

// The rows x columns elements from src (byte j of the stream at
// src[j * stride]) into the result's elements. The stream fills the result
// column by column; arrays keep their rows one after the other.
void decodeElements(const uint8_t* src, int stride, int64_t rows, int64_t columns,
                    const BinaryPrecision& p, uint8_t* base) {
  int64_t k = rows * columns;
  for (int64_t n = 0; n < k; n++) {
    int64_t i = (n % rows) * columns + n / rows;
    const uint8_t* from = src + n * p.size * stride;
    uint8_t* dst = base;
    uint8_t b[8] = {};  // a short element leaves the rest unread
    for (int j = 0; j < p.size; j++) b[j] = from[(p.swap ? p.size - 1 - j : j) * stride];
    if (p.keep && p.isChar) {
      auto u = uint16_t(p.isUnsigned ? b[0] : uint16_t(int16_t(int8_t(b[0]))));
      std::memcpy(dst + 2 * i, &u, 2);
      continue;
    }
    if (p.keep) {
      std::memcpy(dst + i * p.size, b, size_t(p.size));
      continue;
    }
    double v;
    if (p.isFloat && p.size == 4) {
      float f;
      std::memcpy(&f, b, 4);
      v = f;
    } else if (p.isFloat) {
      std::memcpy(&v, b, 8);
    } else {
      int64_t x = loadIntegerElement(b, p.size, p.isUnsigned, 0);
      v = (p.isUnsigned && p.size == 8) ? double(uint64_t(x)) : double(x);
    }
    std::memcpy(dst + 8 * i, &v, 8);
  }
}

// The result's shape for k elements available: a column (a row for a kept
// char result read by count), or rows of m elements.
void resultShape(const BinaryPrecision& p, const ReadSize& s, int64_t available, int64_t* rows,
                 int64_t* columns) {
  if (s.mode == ReadMatrix) {
    *columns = s.m;
    *rows = s.m == 0 ? 0 : std::min(s.n, available / s.m);
    return;
  }
  int64_t k = s.mode == ReadCount ? std::min(s.n, available) : available;
  bool row = p.keep && p.isChar;
  *rows = row ? 1 : k;
  *columns = row ? k : 1;
}

// Pushes the count (when two outputs are asked) and the decoded result.
int pushDecoded(EngineContext* ctx, const BinaryPrecision& p, const ReadSize& s, const uint8_t* src,
                int stride, int64_t bytes, int results) {
  int64_t rows = 0, columns = 0;
  resultShape(p, s, bytes / p.size, &rows, &columns);
  int64_t k = rows * columns;
  if (results >= 2) {
    int st = pushRealScalar(ctx, double(k));
    if (st) return st;
  }
  uint8_t* dst = nullptr;
  int st = results >= 1 ? pushReadResult(ctx, p, rows, columns, &dst) : StatusOk;
  if (st) {
    if (results >= 2) popValues(ctx, 1);
    return st;
  }
  if (results >= 1 && k > 0) decodeElements(src, stride, rows, columns, p, dst);
  return StatusOk;
}

// The common start of fread and sread: counts, precision and size.
int readArguments(EngineContext* ctx, int nargin, int nargout, BinaryPrecision* p, ReadSize* s,
                  int* results) {
  if (nargin > 3) return ErrorTooManyArgin;
  if (nargout > 2) return ErrorTooManyArgout;
  *results = nargout < 0 ? 1 : nargout;
  if (nargin == 3) {
    int st = parseBinaryPrecision(ctx, p);
    if (st) return st;
  }
  return nargin >= 2 ? parseReadSize(ctx, nargin - 2, s) : StatusOk;
}

int readFromArray(EngineContext* ctx, const BinaryPrecision& p, const ReadSize& s, int position,
                  int results) {
  int count = 0, size = 0;
  bool isUnsigned = false;
  void* data = nullptr;
  int st = getIntegerArray(ctx, position, nullptr, nullptr, &count, &size, &isUnsigned, &data);
  bool isChar = isCharValue(ctx, position);
  if (st != 0 || (size != 1 && !isChar)) return ErrorWrongType;
  return pushDecoded(ctx, p, s, static_cast<const uint8_t*>(data), isChar ? 2 : 1, count, results);
}

// Reads up to size bytes, calling the hooks until the bytes are there, the
// stream ends or it has nothing more for now.
int readBytes(EngineContext* ctx, int fd, uint8_t* buffer, int64_t size, int64_t* got) {
  *got = 0;
  while (*got < size) {
    int32_t count = 0;
    int64_t ask = std::min<int64_t>(size - *got, 1 << 30);
    int st = readStream(ctx, fd, reinterpret_cast<char*>(buffer + *got), int(ask), 0, &count);
    if (st == StatusOk && count > 0) {
      *got += count;
      continue;
    }
    if (st == StatusOk || st == ErrorEndOfFile || st == StatusBlockedRetry)
      return *got > 0 ? StatusOk : (st == StatusOk ? ErrorEndOfFile : st);
    return st;
  }
  return StatusOk;
}

int readFromStream(EngineContext* ctx, const BinaryPrecision& p, const ReadSize& s, int fd,
                   int results) {
  if (ctx->descTop + 6 >= ctx->descCapacity) {
    noteShortfall(ctx, ErrorStackOverflow, 4 * (int64_t(ctx->descTop) + 7 - ctx->descCapacity));
    return ErrorStackOverflow;
  }
  controlStream(ctx, fd, StreamControlBinaryRead, 0, nullptr, nullptr);
  int freeBytes = 0;
  void* base = nullptr;
  getDataStackFreeSpace(ctx, &freeBytes, &base);
  int dsize = resultElementSize(p);
  // The raw bytes go to the end of the free space, behind the room of the
  // result (the count's cell, the block's header, spare cells): this share
  // of the free bytes can be read at most.
  int64_t share = (int64_t(freeBytes) - 64) / (dsize + p.size) * p.size;
  int64_t want = s.mode == ReadAll ? INT64_MAX : s.n * s.m * p.size;
  bool capped = want > share;
  if (capped) want = share;
  if (want <= 0) {
    hasDataRoom(ctx, 2 * (int64_t(freeBytes) / 8) + 16);
    return ErrorDataOverflow;
  }
  int32_t start = 0;
  bool seekable = controlStream(ctx, fd, StreamControlTell, 0, &start, nullptr) == StatusOk;
  int64_t at = (int64_t(freeBytes) - want) & ~int64_t(7);
  uint8_t* raw = static_cast<uint8_t*>(base) + at;
  int64_t got = 0;
  int st = readBytes(ctx, fd, raw, want, &got);
  if (st) return st;
  if (capped && got == want) {
    // Perhaps more to come: read again from the same place in a larger block.
    if (seekable) controlStream(ctx, fd, StreamControlSeekStart, start, nullptr, nullptr);
    hasDataRoom(ctx, 2 * (int64_t(freeBytes) / 8) + 16);
    return ErrorDataOverflow;
  }
  return pushDecoded(ctx, p, s, raw, 1, got, results);
}

// One byte of element i in the written order.
void encodeElements(const uint8_t* src, int64_t count, const BinaryPrecision& p, uint8_t* dst,
                    int stride) {
  for (int64_t i = 0; i < count; i++)
    for (int j = 0; j < p.size; j++)
      dst[(i * p.size + j) * stride] = src[i * p.size + (p.swap ? p.size - 1 - j : j)];
}

// The data at position converted for the precision; its elements' bytes.
int prepareWriteData(EngineContext* ctx, int position, const BinaryPrecision& p,
                     const uint8_t** bytes, int* count) {
  int st;
  void* data = nullptr;
  if (p.isFloat) {
    bool changed = false;
    st = convertArgsToFloat(ctx, position, p.size == 4, &changed);
    if (st == 0 && p.size == 4) {
      float *re = nullptr, *im = nullptr;
      st = getSingleArray(ctx, position, nullptr, nullptr, count, &re, &im);
      data = re;
    } else if (st == 0) {
      double *re = nullptr, *im = nullptr;
      st = getDoubleArray(ctx, position, nullptr, nullptr, count, &re, &im);
      data = re;
    }
  } else {
    st = convertArgToIntegerType(ctx, position, p.size, p.isUnsigned, false);
    int size = 0;
    bool isUnsigned = false;
    if (st == 0)
      st = getIntegerArray(ctx, position, nullptr, nullptr, count, &size, &isUnsigned, &data);
  }
  if (st == ErrorWrongTypeInternal) return ErrorWrongType;
  *bytes = static_cast<const uint8_t*>(data);
  return st;
}

int writeToStream(EngineContext* ctx, int fd, const uint8_t* src, int count,
                  const BinaryPrecision& p) {
  int64_t bytes = int64_t(count) * p.size;
  if (!hasDescriptorRoom(ctx)) return ErrorStackOverflow;
  if (!hasDataRoom(ctx, cellsForBytes(int32_t(bytes)) + 2)) return ErrorDataOverflow;
  void* tail = nullptr;
  int st = getDataStackTail(ctx, cellsForBytes(int32_t(bytes)), &tail);
  if (st) return st;
  auto* out = static_cast<uint8_t*>(tail);
  encodeElements(src, count, p, out, 1);
  for (int64_t done = 0; done < bytes;) {
    int part = int(std::min<int64_t>(bytes - done, 1 << 30));
    st = writeStreamText(ctx, fd, reinterpret_cast<const char*>(out + done), part);
    if (st) return st;
    done += part;
  }
  return pushRealScalar(ctx, double(count));
}

}  // namespace

namespace {

int reportUnknownPrecision(EngineContext* ctx) {
  return reportUnknownOptionArgument(
      ctx, 0,
      "the precisions are 'int8', 'uint8', 'int16', 'uint16', 'int32', 'uint32', 'int64', "
      "'uint64', 'char', 'uchar', 'single' and 'double', after '*' to keep the class and "
      "before ';l' or ';b' for the byte order");
}

}  // namespace

int parseBinaryPrecision(EngineContext* ctx, BinaryPrecision* p) {
  char word[11];
  int length = 0;
  int st = getByteString(ctx, 0, word, int(sizeof word), &length);
  if (st == ErrorWrongTypeInternal) return ErrorWrongType;
  if (st == ErrorObjTooLarge) return reportUnknownPrecision(ctx);
  if (st) return st;
  const char* name = word;
  bool keep = length > 0 && word[0] == '*';
  if (keep) {
    name++;
    length--;
  }
  bool big = false;
  if (length >= 2 && name[length - 2] == ';' &&
      (name[length - 1] == 'l' || name[length - 1] == 'b')) {
    big = name[length - 1] == 'b';
    length -= 2;
  }
  for (const PrecisionRow& r : PrecisionRows) {
    if (!matchByteStrings(name, length, r.name, -1, 0)) continue;
    p->size = r.size;
    p->isUnsigned = r.isUnsigned;
    p->isChar = r.isChar;
    p->isFloat = r.isFloat;
    p->swap = big && r.size > 1;
    p->keep = keep;
    return StatusOk;
  }
  return reportUnknownPrecision(ctx);
}

int nativeBinaryRead(EngineContext* ctx, int selector, int nargin, int nargout) {
  if (nargin < 1) return ErrorTooFewArgin;
  BinaryPrecision p;
  ReadSize s;
  int results = 1;
  int fd = 0;
  if (selector == 0) {
    double x = 0;
    int st = getRealScalar(ctx, nargin - 1, &x);
    if (st == 0) st = checkDescriptorAccess(ctx, fd = truncateToInt32(x));
    if (st) return st == ErrorWrongTypeInternal ? ErrorWrongType : st;
  }
  int st = readArguments(ctx, nargin, nargout, &p, &s, &results);
  if (st) return st;
  bool empty = (s.mode == ReadCount && s.n == 0) || (s.mode == ReadMatrix && s.n * s.m == 0);
  if (empty) {
    // Nothing to read: [] and, with two outputs, the count 0.
    if (results >= 2) st = pushRealScalar(ctx, 0);
    if (st == 0 && results >= 1) st = pushEmptyMatrix(ctx);
    if (st && results >= 2) popValues(ctx, 1);
  } else if (selector == 0) {
    st = readFromStream(ctx, p, s, fd, results);
  } else {
    st = readFromArray(ctx, p, s, nargin - 1, results);
  }
  if (st) return st;
  dropValuesBelowTop(ctx, results, nargin);
  return StatusOk;
}

int nativeBinaryWrite(EngineContext* ctx, int selector, int nargin) {
  int first = selector == 'f' ? 2 : 1;  // inputs before the precision
  if (nargin < first) return ErrorTooFewArgin;
  if (nargin > first + 1) return ErrorTooManyArgin;
  BinaryPrecision p;
  if (nargin == first + 1) {
    int st = parseBinaryPrecision(ctx, &p);
    if (st) return st;
  }
  if (selector == 'f') {
    double fd = 0;
    int st = getRealScalar(ctx, nargin - 1, &fd);
    if (st == 0) st = checkDescriptorAccess(ctx, truncateToInt32(fd));
    if (st) return st == ErrorWrongTypeInternal ? ErrorWrongType : st;
  }
  int dataPosition = nargin - first;
  const uint8_t* src = nullptr;
  int count = 0;
  int st = prepareWriteData(ctx, dataPosition, p, &src, &count);
  if (st) return st;
  int64_t bytes = int64_t(count) * p.size;
  if (bytes > MaxIntegerArrayCount) return ErrorObjTooLarge;
  if (selector == 'f') {
    double fd = 0;
    st = getRealScalar(ctx, nargin - 1, &fd);
    if (st == 0) st = writeToStream(ctx, truncateToInt32(fd), src, count, p);
  } else if (selector == 's') {
    uint16_t* units = nullptr;
    st = pushCharRow(ctx, int(bytes), &units);
    if (st == 0) {
      std::memset(units, 0, size_t(bytes) * 2);
      encodeElements(src, count, p, reinterpret_cast<uint8_t*>(units), 2);
    }
  } else {
    int32_t dims[2] = {bytes > 0 ? 1 : 0, int32_t(bytes)};
    void* out = nullptr;
    st = pushIntegerArray(ctx, 2, dims, 1, true, &out);
    if (st == 0) encodeElements(src, count, p, static_cast<uint8_t*>(out), 1);
  }
  if (st) return st;
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}
