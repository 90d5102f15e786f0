#include "engine/text/utf8.h"

static inline bool isContinuation(unsigned byte) { return (byte & 0xC0) == 0x80; }

int decodeUtf8FourByte(const unsigned char* s, int64_t available) {
  if (available < 4 || s[0] < 0xF0 || s[0] > 0xF4 || !isContinuation(s[1]) ||
      !isContinuation(s[2]) || !isContinuation(s[3]))
    return -1;
  int cp = (s[0] & 0x07) << 18 | (s[1] & 0x3F) << 12 | (s[2] & 0x3F) << 6 | (s[3] & 0x3F);
  return cp >= 0x10000 && cp <= 0x10FFFF ? cp : -1;
}

int64_t putUtf8Unit(uint8_t* buffer, int64_t position, uint16_t unit) {
  // The last three bytes written stay in view for the join.
  const int back = position < 3 ? int(position) : 3;
  int at = back;
  appendUtf8Char(buffer + position - back, &at, unit, back + 3);
  return position - back + at;
}

bool readUtf8Char(const char* bytes, int length, int* position, uint16_t* code) {
  int p = position != nullptr ? *position : 0;
  if (p < 0 || p >= length) return false;
  const auto* s = reinterpret_cast<const unsigned char*>(bytes);
  unsigned lead = s[p];
  int used = 1;
  bool ok = true;
  unsigned value = 0;
  int cp = 0;
  if (lead < 0x80) {
    value = lead;
  } else if ((lead & 0xE0) == 0xC0 && length - p > 1 && isContinuation(s[p + 1])) {
    value = ((lead << 6) & 0x7FF) | (s[p + 1] & 0x3F);
    used = 2;
  } else if ((lead & 0xF0) == 0xE0 && length - p > 2 && isContinuation(s[p + 1]) &&
             isContinuation(s[p + 2])) {
    value = ((lead << 12) | ((s[p + 1] << 6) & 0xFFF) | (s[p + 2] & 0x3F)) & 0xFFFF;
    used = 3;
  } else if ((cp = decodeUtf8FourByte(s + p, length - p)) >= 0) {
    // A character above U+FFFF is the surrogate pair of UTF-16: the high
    // half takes the first two bytes of its sequence, the low half the
    // last two, found again by looking back from there.
    value = 0xD800 + ((cp - 0x10000) >> 10);
    used = 2;
  } else if (p >= 2 && (cp = decodeUtf8FourByte(s + p - 2, length - p + 2)) >= 0) {
    value = 0xDC00 + ((cp - 0x10000) & 0x3FF);
    used = 2;
  } else {
    ok = false;
  }
  if (ok) *code = uint16_t(value);
  if (position != nullptr) *position = p + used;
  return ok;
}
