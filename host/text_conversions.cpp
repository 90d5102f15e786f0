#include "host/text_conversions.h"

#include <cstdlib>
#include <cstring>

namespace {

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Walks the bytes once; with `out` null it only counts the units.
int64_t decodeUnits(const unsigned char* bytes, int64_t length, char16_t* out) {
  int64_t count = 0;
  for (int64_t i = 0; i < length;) {
    unsigned char lead = bytes[i];
    char16_t unit;
    if (lead < 0x80) {
      unit = lead;
      i += 1;
    } else if ((lead & 0xE0) == 0xC0 && i + 1 < length && isContinuation(bytes[i + 1])) {
      unit = char16_t(((lead & 0x1F) << 6) | (bytes[i + 1] & 0x3F));
      i += 2;
    } else if ((lead & 0xF0) == 0xE0 && i + 2 < length && isContinuation(bytes[i + 1]) &&
               isContinuation(bytes[i + 2])) {
      unit = char16_t(((lead & 0x0F) << 12) | ((bytes[i + 1] & 0x3F) << 6) | (bytes[i + 2] & 0x3F));
      i += 3;
    } else {
      i += 1;  // a byte that starts no sequence we decode
      continue;
    }
    if (out) out[count] = unit;
    count++;
  }
  return count;
}

char* sharedBuffer = nullptr;

}  // namespace

int64_t utf8LengthOfText(const char16_t* units, int64_t count) {
  int64_t length = 0;
  for (int64_t i = 0; i < count; i++) length += units[i] < 0x80 ? 1 : units[i] < 0x800 ? 2 : 3;
  return length;
}

int64_t utf8LengthOfText(const std::u16string& text) {
  return utf8LengthOfText(text.data(), int64_t(text.size()));
}

void decodeUtf8ToCString(const char* bytes, int64_t length, std::u16string* out) {
  out->clear();
  if (!bytes || length <= 0) return;
  auto* b = reinterpret_cast<const unsigned char*>(bytes);
  out->resize(size_t(decodeUnits(b, length, nullptr)));
  decodeUnits(b, length, out->data());
}

void decodeNulTerminatedUtf8(const char* bytes, std::u16string* out) {
  decodeUtf8ToCString(bytes, bytes ? int64_t(std::strlen(bytes)) : 0, out);
}

std::u16string utf8ToCString(const char* bytes) {
  std::u16string text;
  decodeNulTerminatedUtf8(bytes, &text);
  return text;
}

std::u16string decodeUtf8Text(const char* bytes, int64_t length) {
  std::u16string text;
  decodeUtf8ToCString(bytes, length, &text);
  return text;
}

int64_t encodeUtf16AsUtf8(const char16_t* units, int64_t count, char* buffer) {
  int64_t n = 0;
  for (int64_t i = 0; i < count; i++) {
    unsigned unit = units[i];
    if (unit < 0x80) {
      buffer[n++] = char(unit);
    } else if (unit < 0x800) {
      buffer[n++] = char(0xC0 | (unit >> 6));
      buffer[n++] = char(0x80 | (unit & 0x3F));
    } else {
      buffer[n++] = char(0xE0 | (unit >> 12));
      buffer[n++] = char(0x80 | ((unit >> 6) & 0x3F));
      buffer[n++] = char(0x80 | (unit & 0x3F));
    }
  }
  buffer[n] = 0;
  return n;
}

char* encodeCStringAsUtf8(const std::u16string& text, int64_t* length) {
  auto* buffer = static_cast<char*>(std::malloc(size_t(utf8LengthOfText(text)) + 1));
  int64_t n = buffer ? encodeUtf16AsUtf8(text.data(), int64_t(text.size()), buffer) : 0;
  if (length) *length = n;
  return buffer;
}

const char* encodeCStringAsUtf8Shared(const std::u16string& text, int64_t* length) {
  std::free(sharedBuffer);
  sharedBuffer = encodeCStringAsUtf8(text, length);
  return sharedBuffer;
}

Utf8Text& Utf8Text::operator=(const Utf8Text& other) {
  if (this != &other) setText(other.text_);
  return *this;
}

Utf8Text::~Utf8Text() { dropBuffer(); }

void Utf8Text::setText(std::u16string text) {
  dropBuffer();
  text_ = std::move(text);
}

const char* Utf8Text::utf8(int64_t* length) {
  dropBuffer();
  buffer_ = encodeCStringAsUtf8(text_, length);
  return buffer_;
}

void Utf8Text::dropBuffer() {
  std::free(buffer_);
  buffer_ = nullptr;
}
