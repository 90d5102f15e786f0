/*
 * Converts between UTF-8 bytes and 16-bit text. Decoding walks the bytes twice, first to count the
 * units and then to fill a string of that size; the other decoders all end in that pair of passes.
 * Encoding measures the text, allocates and writes unit by unit, and Utf8Text ties such a
 * malloc'ed buffer to the lifetime of its text.
 */
#include "host/text_conversions.h"

#include <cstdlib>
#include <cstring>

#include "engine/text/charsets.h"
#include "engine/text/utf8.h"

namespace {

// Walks the bytes once; with `out` null it only counts the units. A byte
// that starts no sequence is skipped; a 4-byte character gives its pair.
int64_t decodeUnits(const unsigned char* bytes, int64_t length, char16_t* out) {
  // The reader moves i itself, also past a byte it skips, so the loop has no step of its own.
  int64_t count = 0;
  for (int64_t i = 0; i < length;) {
    uint16_t unit = 0;
    if (!readUtf8CodeUnit(bytes, length, &i, &unit)) continue;
    if (out) out[count] = char16_t(unit);
    count++;
  }
  return count;
}

char* sharedBuffer = nullptr;

}  // namespace

int64_t utf8LengthOfText(const char16_t* units, int64_t count) {
  int64_t length = 0;
  // The unit before is passed along so that the second half of a pair can be counted with its
  // first, 4 bytes in all; the first unit gets 0.
  for (int64_t i = 0; i < count; i++) length += utf8UnitLength(units[i], i > 0 ? units[i - 1] : 0);
  return length;
}

int64_t utf8LengthOfText(const std::u16string& text) {
  return utf8LengthOfText(text.data(), int64_t(text.size()));
}

void decodeUtf8ToCString(const char* bytes, int64_t length, std::u16string* out) {
  // Cleared before the check, so null or empty input leaves an empty text and not the old one.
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
  auto* out = reinterpret_cast<uint8_t*>(buffer);
  int64_t n = 0;
  for (int64_t i = 0; i < count; i++) n = putUtf8Unit(out, n, units[i]);
  buffer[n] = 0;
  return n;
}

char* encodeCStringAsUtf8(const std::u16string& text, int64_t* length) {
  // The extra byte holds the NUL, so even an empty text gets a buffer.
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
  // Assigning an object to itself keeps its buffer, and pointers from utf8() stay valid.
  if (this != &other) setText(other.text_);
  return *this;
}

Utf8Text::~Utf8Text() { dropBuffer(); }

void Utf8Text::setText(std::u16string text) {
  dropBuffer();
  text_ = std::move(text);
}

const char* Utf8Text::utf8(int64_t* length) {
  // Each call frees the buffer handed out before, so an earlier pointer must not be used after it.
  dropBuffer();
  buffer_ = encodeCStringAsUtf8(text_, length);
  return buffer_;
}

void Utf8Text::dropBuffer() {
  std::free(buffer_);
  buffer_ = nullptr;
}
