/*
 * Copies text unit by unit, leaving out what XML cannot hold; nothing is substituted, so the
 * result is never longer than the input.
 */
#include "host/platform/vector_text.h"

namespace {

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

std::u16string textForVectorPicture(const char16_t* text, int64_t count) {
  std::u16string out;
  if (text == nullptr || count <= 0) return out;
  out.reserve(size_t(count));
  for (int64_t i = 0; i < count; i++) {
    char16_t c = text[i];
    if (isHighSurrogate(c)) {
      if (i + 1 < count && isLowSurrogate(text[i + 1])) {
        out += c;
        out += text[++i];
      }
      // Only the lone high surrogate is dropped; the unit after it is judged on its own next.
      continue;
    }
    if (isLowSurrogate(c) || c == 0xFFFE || c == 0xFFFF) continue;
    if (c < 0x20 && c != '\t') continue;
    out += c;
  }
  return out;
}
