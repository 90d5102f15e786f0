#include "engine/text/utf8.h"

static inline bool isContinuation(unsigned byte) { return (byte & 0xC0) == 0x80; }

bool readUtf8Char(const char* bytes, int length, int* position, uint16_t* code) {
  int p = position != nullptr ? *position : 0;
  if (p < 0 || p >= length) return false;
  const auto* s = reinterpret_cast<const unsigned char*>(bytes);
  unsigned lead = s[p];
  int used = 1;
  bool ok = true;
  unsigned value = 0;
  if (lead < 0x80) {
    value = lead;
  } else if ((lead & 0xE0) == 0xC0 && length - p > 1 && isContinuation(s[p + 1])) {
    value = ((lead << 6) & 0x7FF) | (s[p + 1] & 0x3F);
    used = 2;
  } else if ((lead & 0xF0) == 0xE0 && length - p > 2 && isContinuation(s[p + 1]) &&
             isContinuation(s[p + 2])) {
    value = ((lead << 12) | ((s[p + 1] << 6) & 0xFFF) | (s[p + 2] & 0x3F)) & 0xFFFF;
    used = 3;
  } else {
    ok = false;
  }
  if (ok) *code = uint16_t(value);
  if (position != nullptr) *position = p + used;
  return ok;
}
