// Source charsets and the conversion of 16-bit text to bytes.
#include "engine/core/charset.h"

#include <cstring>

#include "engine/text/bytestrings.h"
#include "engine/text/utf8.h"

void setEngineSourceCharset(EngineContext* ctx, char mode) {
  ctx->bomDetector = nullptr;
  ctx->charDecoder = nullptr;
  ctx->charEncoder = nullptr;
  if (mode == 'u') {
    ctx->bomDetector = detectUtf8ByteOrderMark;
    ctx->charDecoder = decodeUtf8SourceChar;
    ctx->charEncoder = encodeUtf8SourceChar;
  } else if (mode == 's' || mode == 'G') {
    ctx->charDecoder = mode == 's' ? decodeDoubleByteChar : decodeDoubleByteCharG;
    ctx->charEncoder = encodeDoubleByteChar;
  }
}

char getSourceCharsetMode(EngineContext* ctx) {
  if (ctx->charDecoder == decodeUtf8SourceChar) return 'u';
  if (ctx->charDecoder == decodeDoubleByteChar) return 's';
  if (ctx->charDecoder == decodeDoubleByteCharG) return 'G';
  return '8';
}

int getByteOrderMarkLength(EngineContext* ctx, const uint8_t* bytes, int length) {
  return ctx->bomDetector != nullptr ? ctx->bomDetector(bytes, length) : 0;
}

int detectUtf8ByteOrderMark(const uint8_t* bytes, int length) {
  return length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
}

bool decodeUtf8SourceChar(const uint8_t* bytes, uint16_t* character, int* position, int length) {
  return readUtf8Char(bytes, length, position, character);
}

// A byte below 0x80 is one character; a byte from 0x80 is the high byte of a
// two-byte code. A lead byte in the last position is skipped and reported like
// an invalid UTF-8 byte, so that every decoding loop moves on.
static bool decodeDoubleByte(const uint8_t* bytes, uint16_t* character, int* position, int length) {
  int p = *position;
  if (p < 0 || p >= length) return false;
  unsigned lead = bytes[p];
  if (lead < 0x80) {
    *character = uint16_t(lead);
    *position = p + 1;
    return true;
  }
  if (length - p < 2) {
    *position = p + 1;
    return false;
  }
  *character = uint16_t(lead << 8 | bytes[p + 1]);
  *position = p + 2;
  return true;
}

bool decodeDoubleByteChar(const uint8_t* bytes, uint16_t* character, int* position, int length) {
  return decodeDoubleByte(bytes, character, position, length);
}

bool decodeDoubleByteCharG(const uint8_t* bytes, uint16_t* character, int* position, int length) {
  return decodeDoubleByte(bytes, character, position, length);
}

bool encodeUtf8SourceChar(uint16_t character, uint8_t* bytes, int* position, int capacity) {
  int before = *position;
  appendUtf8Char(bytes, position, character, capacity);
  return *position != before;
}

bool encodeDoubleByteChar(uint16_t character, uint8_t* bytes, int* position, int capacity) {
  int p = *position;
  if (p < 0) return false;
  if (character < 0x80) {
    if (p >= capacity) return false;
    bytes[p] = uint8_t(character);
    *position = p + 1;
    return true;
  }
  if (int64_t(p) + 1 >= capacity) return false;
  bytes[p] = uint8_t(character >> 8);
  bytes[p + 1] = uint8_t(character & 0xFF);
  *position = p + 2;
  return true;
}

// ---- encodeWideTextToBytes ----

static void writeLineEnd(int mode, uint8_t* out, int* position) {
  if (mode == NewlineCr || mode == NewlineCrLf) out[(*position)++] = '\r';
  if (mode == NewlineLf || mode == NewlineCrLf) out[(*position)++] = '\n';
}

static uint16_t loadUnit(const void* p) {
  uint16_t u;
  std::memcpy(&u, p, 2);
  return u;
}

// Without a charset each character is its low byte. Reading a character
// before writing its (at most two) bytes makes this safe in place as well.
// Every character is looked at: with line feeds left out more may fit than
// capacity - 1 characters, and none is dropped without reporting a cut.
static bool encodePlain(int mode, const uint16_t* source, int count, uint8_t* out, int capacity,
                        int* length) {
  int p = 0;
  bool whole = true;
  for (int i = 0; i < count; ++i) {
    if (int64_t(p) + 2 >= capacity) {
      whole = false;
      break;
    }
    uint16_t c = loadUnit(source + i);
    if (c == '\n' && mode != NewlineLf) {
      writeLineEnd(mode, out, &p);
    } else {
      out[p++] = uint8_t(c);
    }
  }
  out[p] = 0;
  *length = p;
  return whole;
}

// One character through the encoder; false when it reported no room.
static bool encodeOne(EngineContext* ctx, int mode, uint16_t c, uint8_t* out, int* position,
                      int capacity) {
  if (c == '\n') {
    writeLineEnd(mode, out, position);
    return true;
  }
  return ctx->charEncoder(c, out, position, capacity - 1);
}

static bool encodeSeparate(EngineContext* ctx, int mode, const uint16_t* source, int count,
                           uint8_t* out, int capacity, int* length) {
  int p = 0;
  bool whole = true;
  for (int i = 0; i < count; ++i) {
    if (int64_t(p) + 4 >= capacity ||
        !encodeOne(ctx, mode, loadUnit(source + i), out, &p, capacity)) {
      whole = false;
      break;
    }
  }
  out[p] = 0;
  *length = p;
  return whole;
}

// In place: the characters are first moved to the end of the buffer, then
// converted from there into its start; the output must stay four bytes below
// the copy of the character it converts next.
static bool encodeInPlace(EngineContext* ctx, int mode, int count, uint8_t* buffer, int capacity,
                          int* length) {
  int taken = count;
  bool whole = true;
  if (2 * int64_t(count) + 5 >= capacity) {
    taken = capacity / 2 - 5;
    if (taken < 0) taken = 0;
    whole = false;
  }
  int firstUnit = capacity / 2 - taken;  // the last character lands in the last unit
  std::memmove(buffer + 2 * firstUnit, buffer, size_t(taken) * 2);
  int p = 0;
  for (int i = 0; i < taken; ++i) {
    int copy = 2 * (firstUnit + i);
    if (p + 4 >= copy || !encodeOne(ctx, mode, loadUnit(buffer + copy), buffer, &p, capacity)) {
      buffer[p] = 0;
      whole = false;
      break;
    }
  }
  *length = p;
  return whole;
}

bool encodeWideTextToBytes(EngineContext* ctx, int newlineMode, const uint16_t* source, int count,
                           uint8_t* destination, int capacity, int* length) {
  int written = 0;
  if (length == nullptr) length = &written;
  *length = 0;
  if (count < 0) count = 0;
  if (capacity < 1) return false;  // not even room for the terminator
  if (ctx->charEncoder == nullptr) {
    return encodePlain(newlineMode, source, count, destination, capacity, length);
  }
  if (static_cast<const void*>(source) == static_cast<const void*>(destination)) {
    return encodeInPlace(ctx, newlineMode, count, destination, capacity, length);
  }
  return encodeSeparate(ctx, newlineMode, source, count, destination, capacity, length);
}
