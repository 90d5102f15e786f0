// Byte-string helpers. Byte loops without allocation; positions and lengths
// are compared in 64 bits so that extreme arguments cannot overflow.
#include "engine/text/bytestrings.h"

#include <cstring>

static inline char foldAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

int byteStringLength(const char* text) { return int(std::strlen(text)); }

int copyBoundedString(char* destination, int capacity, const char* source, int count) {
  if (capacity < 0) capacity = 0;
  if (count < 0) count = byteStringLength(source);
  if (count > capacity) count = capacity;
  // memmove picks the direction that survives an overlap.
  if (destination != source && count > 0) std::memmove(destination, source, size_t(count));
  if (count < capacity) destination[count] = '\0';
  return count;
}

// A string has ended at i when its count is used up, or at its NUL when it
// is terminated.
static inline bool endedAt(const char* s, int length, int i) {
  return length < 0 ? s[i] == '\0' : i >= length;
}

bool matchByteStrings(const char* a, int aLength, const char* b, int bLength, int fold) {
  if (aLength >= 0 && bLength >= 0 && aLength != bLength) return false;
  bool folding = (fold & 0xFF) != 0;
  int i = 0;
  for (;; ++i) {
    bool aEnded = endedAt(a, aLength, i);
    bool bEnded = endedAt(b, bLength, i);
    if (aEnded || bEnded) return aEnded && bEnded;
    char x = a[i], y = b[i];
    if (folding) {
      x = foldAscii(x);
      y = foldAscii(y);
    }
    if (x != y) return false;
  }
}

bool matchFileExtension(const char* name, int nameLength, const char* list, int fold) {
  if (nameLength < 0) nameLength = byteStringLength(name);
  int dot = -1;
  for (int i = nameLength - 1; i >= 0; --i) {
    if (name[i] == '.') {
      dot = i;
      break;
    }
  }
  if (dot < 0) return false;
  const char* extension = name + dot + 1;
  int extensionLength = nameLength - dot - 1;
  // An empty entry closes the list, so an empty extension never matches.
  for (const char* entry = list; *entry != '\0'; entry += byteStringLength(entry) + 1) {
    if (matchByteStrings(extension, extensionLength, entry, -1, fold)) return true;
  }
  return false;
}

int findByteSubstring(const char* text, int textLength, const char* pattern, int patternLength) {
  if (textLength < 0) textLength = byteStringLength(text);
  if (patternLength < 0) patternLength = byteStringLength(pattern);
  for (int start = 0; int64_t(start) + patternLength <= textLength; ++start) {
    if (patternLength == 0 || std::memcmp(text + start, pattern, size_t(patternLength)) == 0) {
      return start;
    }
  }
  return -1;
}

// The string appenders write only while position + 1 is below the capacity.
static inline bool roomForOne(int position, int capacity) {
  return position >= 0 && int64_t(position) + 1 < capacity;
}

void appendCString(char* buffer, int* position, const char* text, int capacity) {
  int p = *position;
  for (; *text != '\0' && roomForOne(p, capacity); ++text) buffer[p++] = *text;
  *position = p;
}

void appendBytes(char* buffer, int* position, const char* bytes, int count, int capacity) {
  int p = *position;
  for (int i = 0; i < count && roomForOne(p, capacity); ++i) buffer[p++] = bytes[i];
  *position = p;
}

void appendRepeatedChar(char* buffer, int* position, char byte, int count, int capacity) {
  int p = *position;
  for (int i = 0; i < count && roomForOne(p, capacity); ++i) buffer[p++] = byte;
  *position = p;
}

void appendRepeatedWideChar(uint16_t* buffer, int* position, uint16_t unit, int count,
                            int capacity) {
  int p = *position;
  for (int i = 0; i < count && roomForOne(p, capacity); ++i) buffer[p++] = unit;
  *position = p;
}

void appendUtf8Char(char* buffer, int* position, uint16_t codePoint, int capacity) {
  int p = *position;
  // Three elements must be free whatever the length of the form, so callers
  // can test for room once per character.
  if (p < 0 || int64_t(p) + 3 > capacity) return;
  unsigned cp = codePoint;
  if (cp < 0x80) {
    buffer[p++] = char(cp);
  } else if (cp < 0x800) {
    buffer[p++] = char(0xC0 | ((cp >> 6) & 0x1F));
    buffer[p++] = char(0x80 | (cp & 0x3F));
  } else if (cp >= 0xDC00 && cp <= 0xDFFF && p >= 3 && uint8_t(buffer[p - 3]) == 0xED &&
             (uint8_t(buffer[p - 2]) & 0xF0) == 0xA0) {
    // A low surrogate just after the three bytes of a high one: the pair
    // becomes the one 4-byte sequence of its character (never CESU-8).
    const unsigned high =
        0xD800 | (uint8_t(buffer[p - 2]) & 0x0F) << 6 | (uint8_t(buffer[p - 1]) & 0x3F);
    const unsigned c = 0x10000 + ((high - 0xD800) << 10) + (cp - 0xDC00);
    p -= 3;
    buffer[p++] = char(0xF0 | (c >> 18));
    buffer[p++] = char(0x80 | ((c >> 12) & 0x3F));
    buffer[p++] = char(0x80 | ((c >> 6) & 0x3F));
    buffer[p++] = char(0x80 | (c & 0x3F));
  } else {
    // A lone surrogate keeps its own three bytes, so that it reads back.
    buffer[p++] = char(0xE0 | ((cp >> 12) & 0x0F));
    buffer[p++] = char(0x80 | ((cp >> 6) & 0x3F));
    buffer[p++] = char(0x80 | (cp & 0x3F));
  }
  *position = p;
}
