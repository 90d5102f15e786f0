// Base64 encoding and decoding, and the base64encode and base64decode
// built-ins that write their text straight into a reservation of the free
// data stack.
#include "engine/text/base64.h"

#include <algorithm>

#include "engine/core/args.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"

namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int LineLength = 60;

// Separators between characters: everything outside '0' .. 'z' but the
// alphabet's '+' and '/' and the pad '='.
inline bool isSkipped(uint8_t c) {
  return (c < '0' || c > 'z') && c != '+' && c != '/' && c != '=';
}

// The six bits of a character; everything outside the alphabet's letters,
// digits and '+' counts as 63.
inline uint32_t sextet(uint8_t c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  return c == '+' ? 62 : 63;
}

inline void encodeGroup(uint32_t b0, uint32_t b1, uint32_t b2, int have, char* out) {
  out[0] = Alphabet[b0 >> 2];
  out[1] = Alphabet[((b0 & 3) << 4) | (b1 >> 4)];
  out[2] = have > 1 ? Alphabet[((b1 & 15) << 2) | (b2 >> 6)] : '=';
  out[3] = have > 2 ? Alphabet[b2 & 63] : '=';
}

}  // namespace

int64_t base64EncodedLength(int64_t n) {
  int64_t chars = (n + 2) / 3 * 4;
  return chars + (chars > 0 ? (chars - 1) / LineLength : 0);
}

bool encodeBase64(const uint8_t* data, int64_t dataLength, char* buffer, int64_t bufferLength,
                  int64_t* outLength) {
  int64_t i = 0, p = 0;
  int column = 0;
  // Whole lines of 45 bytes while the room for a line break, the line and
  // the one byte more that every group asks for is there: no group can fail.
  while (dataLength - p >= 45 && bufferLength - i >= LineLength + 2) {
    if (column == LineLength) buffer[i++] = '\n';
    for (int g = 0; g < 15; g++, p += 3, i += 4)
      encodeGroup(data[p], data[p + 1], data[p + 2], 3, buffer + i);
    column = LineLength;
  }
  for (; p < dataLength; p += 3) {
    if (bufferLength - i < 5) return false;
    if (column == LineLength) {
      buffer[i++] = '\n';
      column = 0;
    }
    int64_t have = std::min<int64_t>(dataLength - p, 3);
    encodeGroup(data[p], have > 1 ? data[p + 1] : 0, have > 2 ? data[p + 2] : 0, int(have),
                buffer + i);
    i += 4;
    column += 4;
  }
  *outLength = i;
  return true;
}

void decodeBase64Group(const char* text, int64_t textLength, int64_t* position, uint8_t* output,
                       int* count) {
  const auto* t = reinterpret_cast<const uint8_t*>(text);
  uint8_t chars[4] = {'=', '=', '=', '='};
  uint32_t bits = 0;
  int64_t p = *position;
  int k = 0;
  for (; k < 4; k++) {
    while (p < textLength && isSkipped(t[p])) p++;
    if (p >= textLength) break;
    chars[k] = t[p++];
    bits |= sextet(chars[k]) << (18 - 6 * k);
  }
  *position = p;
  // A text that ends inside a group is read as if padded; one character
  // carries no whole byte.
  if (k < 2) {
    *count = 0;
    return;
  }
  int n = 1;
  output[0] = uint8_t(bits >> 16);
  if (chars[2] != '=') {
    output[n++] = uint8_t(bits >> 8);
    if (chars[3] != '=') output[n++] = uint8_t(bits);
  }
  *count = n;
}

bool decodeBase64(const char* text, int64_t textLength, uint8_t* buffer, int64_t bufferLength,
                  int64_t* outLength) {
  int64_t position = 0, n = 0;
  while (position < textLength) {
    if (bufferLength - n < 3) return false;
    int count = 0;
    decodeBase64Group(text, textLength, &position, buffer + n, &count);
    n += count;
    if (count < 3) break;
  }
  *outLength = n;
  return true;
}

int base64(EngineContext* ctx, int nargin, int, void* data) {
  const bool encode = reinterpret_cast<intptr_t>(data) == 'e';
  if (nargin != 1 || !isValidPosition(ctx, 0)) return ErrorWrongType;
  const bool isChar = isCharValue(ctx, 0);
  int count = 0, size = 0;
  bool isUnsigned = false;
  void* elements = nullptr;
  if (getIntegerArray(ctx, 0, nullptr, nullptr, &count, &size, &isUnsigned, &elements) != StatusOk)
    return ErrorWrongType;
  const int64_t inLength = isChar ? count : int64_t(count) * size;
  const int64_t need = encode ? base64EncodedLength(inLength) + 1 : (inLength + 3) / 4 * 3;
  int granted = ReserveWholeFreeSpace;
  char* buffer = nullptr;
  int st = reserveByteString(ctx, &granted, &buffer);
  if (st) return st;
  // The room is checked before a char argument is narrowed in place, so a
  // retry after growth meets the argument as it was.
  if (granted < need) {
    popValues(ctx, 1);
    hasDataRoom(ctx, arrayHeaderCells(2) + (2 * need + 7) / 8 + 1);
    return ErrorDataOverflow;
  }
  const uint8_t* in = static_cast<const uint8_t*>(elements);
  if (isChar) {
    char* text = nullptr;
    getByteStringInPlace(ctx, 1, &text, nullptr);
    in = reinterpret_cast<const uint8_t*>(text);
  }
  int64_t n = 0;
  if (encode) {
    encodeBase64(in, inLength, buffer, granted, &n);
  } else {
    decodeBase64(reinterpret_cast<const char*>(in), inLength, reinterpret_cast<uint8_t*>(buffer),
                 granted, &n);
  }
  st = commitByteString(ctx, int(n));
  if (st) return st;
  dropValuesBelowTop(ctx, 1, 1);
  return StatusOk;
}
