// Strings on the value stack: pushes from bytes, units, UTF-8 and the
// context's charset; the reserve and commit protocol; reading text back.
// Everything is built in place on the data stack.
#include "engine/core/strings.h"

#include <cstring>

#include "engine/core/charset.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/text/bytestrings.h"
#include "engine/text/utf8.h"

namespace {

// What a byte that starts no character becomes.
constexpr uint16_t ReplacementCharacter = 0xFFFD;
// Rows are two-dimensional blocks: two header cells, then the elements.
constexpr int RowHeaderCells = 2;

inline uint16_t loadUnit(const uint8_t* p) {
  uint16_t u;
  std::memcpy(&u, p, 2);
  return u;
}
inline void storeUnit(uint8_t* p, uint16_t u) { std::memcpy(p, &u, 2); }

// The n bytes at e become n 16-bit units in place, from the last to the
// first so that no byte is overwritten before it is read; whole groups of
// 16 go through a local copy, which the compiler turns into vector code.
void widenBytesInPlace(uint8_t* e, int n) {
  int i = n;
  while (i >= 16) {
    i -= 16;
    uint8_t bytes[16];
    uint8_t units[32];
    std::memcpy(bytes, e + i, 16);
    for (int k = 0; k < 16; k++) storeUnit(units + 2 * k, bytes[k]);
    std::memcpy(e + 2 * i, units, 32);
  }
  while (--i >= 0) storeUnit(e + 2 * i, e[i]);
}

int checkRowRoom(EngineContext* ctx, int64_t elementBytes) {
  if (!hasDescriptorRoom(ctx)) return ErrorStackOverflow;
  if (!hasDataRoom(ctx, RowHeaderCells + (elementBytes + 7) / 8)) return ErrorDataOverflow;
  return StatusOk;
}

// Where the elements of the next pushed row begin.
inline uint8_t* nextRowElements(EngineContext* ctx) {
  return reinterpret_cast<uint8_t*>(ctx->dataBase + ctx->dataUsed + RowHeaderCells);
}

// Pushes a row of `count` elements of 2 bytes (char) or 1 byte (uint8) whose
// elements already lie where the row's elements go. A fresh block clears its
// last cell, which would erase them, so that cell is kept across the push;
// the bytes past the elements are then cleared as in any block.
int pushRowOverData(EngineContext* ctx, int count, int elementSize) {
  int64_t bytes = int64_t(count) * elementSize;
  int status = checkRowRoom(ctx, bytes);
  if (status != 0) return status;
  uint8_t* elements = nextRowElements(ctx);
  int64_t cells = (bytes + 7) / 8;
  uint64_t last = 0;
  if (cells > 0) std::memcpy(&last, elements + 8 * (cells - 1), 8);
  void* data = nullptr;
  int32_t dims[2] = {count > 0 ? 1 : 0, count > 0 ? count : 0};
  if (elementSize == 2) {
    status = pushCharArray(ctx, 2, dims, reinterpret_cast<uint16_t**>(&data));
  } else {
    status = pushIntegerArray(ctx, 2, dims, 1, true, &data);
  }
  if (status != 0) return status;
  if (cells > 0) {
    std::memcpy(elements + 8 * (cells - 1), &last, 8);
    std::memset(elements + bytes, 0, size_t(cells * 8 - bytes));
  }
  return StatusOk;
}

// The char array at a position: its elements and element count. 45 for
// anything else.
int charArrayAt(EngineContext* ctx, int position, uint8_t** elements, int* count) {
  int kind = 0, byteSize = 0;
  void* block = nullptr;
  if (getTypedBlock(ctx, position, &kind, &byteSize, &block) != 0) return ErrorWrongTypeInternal;
  if (valueFlags(ctx, position) != ValueFlagTypedBlock || kind != BlockKindCharArray)
    return ErrorWrongTypeInternal;
  int d = blockWord(block, 1);
  if (d < 2 || d > MaxArrayDims) return ErrorWrongTypeInternal;
  int64_t n = 1;
  for (int i = 0; i < d && n > 0; ++i) {
    int32_t dim = blockWord(block, 2 + i);
    n = dim > 0 ? n * dim : 0;
    if (n > MaxIntegerArrayCount) return ErrorWrongTypeInternal;
  }
  if (2 * n > int64_t(byteSize) - 8 * arrayHeaderCells(d)) return ErrorWrongTypeInternal;
  *elements = blockElements(block);
  *count = int(n);
  return StatusOk;
}

// The reserved row on top: a two-dimensional char array, its elements and
// its length in units.
int reservedRow(EngineContext* ctx, uint8_t** elements, int* units) {
  int status = charArrayAt(ctx, 0, elements, units);
  if (status != 0) return status;
  if (blockWord(dataAt(ctx, 0), 1) != 2) return ErrorWrongTypeInternal;
  return StatusOk;
}

// Granted units of a reservation (see strings.h); a request for free space
// that would grant nothing is a full data stack.
int grantedLength(EngineContext* ctx, int requested, int* granted) {
  if (requested >= 0) {
    *granted = requested;
    return StatusOk;
  }
  int64_t freeCells = int64_t(ctx->dataCapacity) - ctx->dataUsed;
  int64_t units = requested == ReserveHalfFreeSpace ? freeCells * 4 / 2 : freeCells * 4 - 24;
  if (units < 1) return ErrorDataOverflow;
  if (units > MaxIntegerArrayCount) units = MaxIntegerArrayCount;
  *granted = int(units);
  return StatusOk;
}

// All four reserves push a char row of the granted units; the byte-oriented
// forms of UTF-8 and charset text report free-space grants in bytes. The
// request is overwritten only on success, so a retry asks the same.
int reserveRow(EngineContext* ctx, int* length, uint16_t** buffer, bool grantInBytes) {
  int granted = 0;
  int status = grantedLength(ctx, *length, &granted);
  if (status != 0) return status;
  uint16_t* data = nullptr;
  status = pushCharRow(ctx, granted, &data);
  if (status != 0) return status;
  *buffer = data;
  *length = grantInBytes && *length < 0 ? granted * 2 : granted;
  return StatusOk;
}

// Decodes the first n bytes of the reserved row (by `decode`, or one unit
// per byte without it) into a char row that replaces it. The units are
// written above the bytes, from the even offset after them, and moved down
// once all of them are known to fit: a full data stack (3) leaves the
// reserved row as it was. A byte that starts no character, or a decoder that
// does not move on, gives one U+FFFD.
int commitDecoded(EngineContext* ctx, int n, CharDecoderFn decode) {
  uint8_t* bytes = nullptr;
  int units = 0;
  int status = reservedRow(ctx, &bytes, &units);
  if (status != 0) return status;
  if (n < 0 || n > 2 * int64_t(units)) return ErrorArgOutOfRange;
  int64_t scratch = (int64_t(n) + 1) & ~int64_t(1);
  // The final row must leave one cell free, as every push does.
  const uint8_t* limit = reinterpret_cast<const uint8_t*>(ctx->dataBase + ctx->dataCapacity) - 8;
  int64_t room = (limit - bytes) - scratch;
  uint8_t* out = bytes + scratch;
  int64_t m = 0;
  for (int p = 0; p < n;) {
    if (2 * (m + 1) > room) return ErrorDataOverflow;
    int before = p;
    uint16_t unit = ReplacementCharacter;
    bool ok = true;
    if (decode != nullptr) {
      ok = decode(bytes, &unit, &p, n);
    } else {
      unit = bytes[p++];
    }
    if (!ok || p <= before || p > n) {
      unit = ReplacementCharacter;
      if (p <= before || p > n) p = before + 1;
    }
    storeUnit(out + 2 * m, unit);
    ++m;
  }
  std::memmove(bytes, out, size_t(2 * m));
  popValues(ctx, 1);
  return pushRowOverData(ctx, int(m), 2);
}

// Reserves a row of n units holding the n bytes of `text` and commits it
// decoded; a failure removes the row again.
int pushDecoded(EngineContext* ctx, int length, const char* text, CharDecoderFn decode) {
  int n = length < 0 ? byteStringLength(text) : length;
  int status = checkRowRoom(ctx, 2 * int64_t(n));
  if (status != 0) return status;
  std::memmove(nextRowElements(ctx), text, size_t(n));
  status = pushRowOverData(ctx, n, 2);
  if (status != 0) return status;
  status = commitDecoded(ctx, n, decode);
  if (status != 0) popValues(ctx, 1);
  return status;
}

}  // namespace

// The text may lie anywhere, even in the free data stack where the row goes:
// it is first moved to the upper half of the row's elements and then widened
// forwards, each unit landing below the bytes still to be read.
int pushByteString(EngineContext* ctx, int length, const char* text) {
  int n = length < 0 ? byteStringLength(text) : length;
  int status = checkRowRoom(ctx, 2 * int64_t(n));
  if (status != 0) return status;
  uint8_t* elements = nextRowElements(ctx);
  std::memmove(elements + n, text, size_t(n));
  status = pushRowOverData(ctx, n, 2);
  if (status != 0) return status;
  for (int i = 0; i < n; ++i) storeUnit(elements + 2 * i, elements[n + i]);
  return StatusOk;
}

int pushWideString(EngineContext* ctx, int length, const uint16_t* text) {
  int n = length;
  if (n < 0) {
    n = 0;
    while (text[n] != 0) ++n;
  }
  int status = checkRowRoom(ctx, 2 * int64_t(n));
  if (status != 0) return status;
  if (n > 0)
    std::memmove(nextRowElements(ctx), text, size_t(n) * 2);  // text may be null when empty
  return pushRowOverData(ctx, n, 2);
}

int pushUtf8String(EngineContext* ctx, int length, const char* text) {
  return pushDecoded(ctx, length, text, decodeUtf8SourceChar);
}

int pushHostCharsetString(EngineContext* ctx, int length, const char* text) {
  return pushDecoded(ctx, length, text, ctx->charDecoder);
}

int reserveByteString(EngineContext* ctx, int* length, char** buffer) {
  uint16_t* data = nullptr;
  int status = reserveRow(ctx, length, &data, false);
  if (status == 0) *buffer = reinterpret_cast<char*>(data);
  return status;
}

int reserveWideString(EngineContext* ctx, int* length, uint16_t** buffer) {
  return reserveRow(ctx, length, buffer, false);
}

int reserveUtf8String(EngineContext* ctx, int* length, char** buffer) {
  uint16_t* data = nullptr;
  int status = reserveRow(ctx, length, &data, true);
  if (status == 0) *buffer = reinterpret_cast<char*>(data);
  return status;
}

int reserveHostCharsetString(EngineContext* ctx, int* length, char** buffer) {
  return reserveUtf8String(ctx, length, buffer);
}

// The n bytes become n units in place, widened from the last to the first so
// that no byte is overwritten before it is read.
int commitByteString(EngineContext* ctx, int n) {
  uint8_t* elements = nullptr;
  int units = 0;
  int status = reservedRow(ctx, &elements, &units);
  if (status != 0) return status;
  if (n < 0 || n > units) return ErrorArgOutOfRange;
  popValues(ctx, 1);
  status = pushRowOverData(ctx, n, 2);
  if (status != 0) return status;
  widenBytesInPlace(elements, n);
  return StatusOk;
}

int getCharArrayUnits(EngineContext* ctx, int position, const uint8_t** units, int* count) {
  uint8_t* elements = nullptr;
  int status = charArrayAt(ctx, position, &elements, count);
  if (status != 0) return ErrorWrongType;
  *units = elements;
  return StatusOk;
}

int commitWideString(EngineContext* ctx, int n) {
  uint8_t* elements = nullptr;
  int units = 0;
  int status = reservedRow(ctx, &elements, &units);
  if (status != 0) return status;
  if (n < 0 || n > units) return ErrorArgOutOfRange;
  popValues(ctx, 1);
  return pushRowOverData(ctx, n, 2);
}

int commitUtf8String(EngineContext* ctx, int n) {
  return commitDecoded(ctx, n, decodeUtf8SourceChar);
}

int commitHostCharsetString(EngineContext* ctx, int n) {
  return commitDecoded(ctx, n, ctx->charDecoder);
}

int getByteString(EngineContext* ctx, int position, char* buffer, int capacity, int* length) {
  uint8_t* elements = nullptr;
  int n = 0;
  int status = charArrayAt(ctx, position, &elements, &n);
  if (status != 0) return status;
  int64_t room = length != nullptr ? capacity : int64_t(capacity) - 1;
  if (n > room) return ErrorObjTooLarge;
  for (int i = 0; i < n; ++i) buffer[i] = char(loadUnit(elements + 2 * i) & 0xFF);
  if (length != nullptr) {
    *length = n;
  } else {
    buffer[n] = '\0';
  }
  return StatusOk;
}

int popByteString(EngineContext* ctx, char* buffer, int capacity, int* length) {
  int status = getByteString(ctx, 0, buffer, capacity, length);
  if (status == 0) popValues(ctx, 1);
  return status;
}

// Byte i is written over unit i / 2, which has been read already.
int getByteStringInPlace(EngineContext* ctx, int position, char** text, int* length) {
  uint8_t* elements = nullptr;
  int n = 0;
  int status = charArrayAt(ctx, position, &elements, &n);
  if (status != 0) return status;
  for (int i = 0; i < n; ++i) elements[i] = uint8_t(loadUnit(elements + 2 * i) & 0xFF);
  if (n > 0) elements[n] = 0;  // n bytes and a NUL fit in n units
  *text = reinterpret_cast<char*>(elements);
  if (length != nullptr) *length = n;
  return StatusOk;
}

namespace {

// Encodes the char argument at position + 1 (under a placeholder pushed on
// top that fixes where the bytes go) and replaces the placeholder by a uint8
// row of the bytes. A full data stack removes the placeholder again.
int encodeThroughCallback(EngineContext* ctx, int position, bool terminate, int* count) {
  int32_t one[2] = {1, 1};
  void* placeholder = nullptr;
  int status = pushIntegerArray(ctx, 2, one, 1, true, &placeholder);
  if (status != 0) return status;
  uint8_t* units = nullptr;
  int n = 0;
  charArrayAt(ctx, position + 1, &units, &n);
  auto* out = static_cast<uint8_t*>(placeholder);
  // Bytes the final row may take while one cell stays free.
  int64_t room = (int64_t(ctx->dataCapacity) - ctx->dataUsed) * 8;
  int capacity = room > MaxIntegerArrayCount ? MaxIntegerArrayCount : int(room);
  int m = 0;
  for (int i = 0; i < n; ++i) {
    if (m + 3 > capacity || !ctx->charEncoder(loadUnit(units + 2 * i), out, &m, capacity)) {
      popValues(ctx, 1);
      return ErrorDataOverflow;
    }
  }
  if (terminate) {
    if (m + 1 > capacity) {
      popValues(ctx, 1);
      return ErrorDataOverflow;
    }
    out[m] = 0;
  }
  popValues(ctx, 1);
  status = pushRowOverData(ctx, m + (terminate ? 1 : 0), 1);
  if (status == 0) *count = m;
  return status;
}

// Without a charset each unit becomes its low byte.
int encodeLowBytes(EngineContext* ctx, int position, bool terminate, int* count) {
  uint8_t* units = nullptr;
  int n = 0;
  charArrayAt(ctx, position, &units, &n);
  int total = n + (terminate ? 1 : 0);
  int32_t dims[2] = {total > 0 ? 1 : 0, total};
  void* data = nullptr;
  int status = pushIntegerArray(ctx, 2, dims, 1, true, &data);
  if (status != 0) return status;
  auto* out = static_cast<uint8_t*>(data);
  for (int i = 0; i < n; ++i) out[i] = uint8_t(loadUnit(units + 2 * i) & 0xFF);
  if (terminate) out[n] = 0;
  *count = n;
  return StatusOk;
}

}  // namespace

int getHostCharsetString(EngineContext* ctx, int position, bool terminate, uint8_t** bytes,
                         int* count) {
  uint8_t* units = nullptr;
  int n = 0;
  int status = charArrayAt(ctx, position, &units, &n);
  if (status != 0) return status;
  int m = 0;
  status = ctx->charEncoder != nullptr ? encodeThroughCallback(ctx, position, terminate, &m)
                                       : encodeLowBytes(ctx, position, terminate, &m);
  if (status != 0) return status;
  // The new row takes the place of the char argument.
  dropValuesBelowTop(ctx, position + 1, 1);
  if (position > 0) rotateTopValues(ctx, position + 1, position);
  if (bytes != nullptr) *bytes = blockElements(dataAt(ctx, position));
  if (count != nullptr) *count = m;
  return StatusOk;
}
