// Conversions between the 8-bit UTF-8 texts of the engine and the kernel and
// the 16-bit texts of the host's windows. Only 16-bit code units are handled:
// characters outside the Basic Multilingual Plane are neither produced nor
// decoded, and a surrogate unit is encoded like any other unit.
#pragma once

#include <cstdint>
#include <string>

// The number of bytes the UTF-8 form of a 16-bit text takes: 1 for a unit up
// to 127, 2 up to 2047, 3 above, and 4 for a surrogate pair (one character).
int64_t utf8LengthOfText(const char16_t* units, int64_t count);
int64_t utf8LengthOfText(const std::u16string& text);

// Decodes `length` bytes into `out`. Valid two- and three-byte sequences give
// one unit each, four-byte ones the surrogate pair of their character; any
// other byte with the top bit set (a stray continuation byte, a truncated
// sequence) is skipped on its own. Overlong two- and three-byte forms and
// encoded surrogates are accepted.
void decodeUtf8ToCString(const char* bytes, int64_t length, std::u16string* out);
void decodeNulTerminatedUtf8(const char* bytes, std::u16string* out);
// Nothing in the runtime calls it; its test keeps it working.
std::u16string utf8ToCString(const char* bytes);
std::u16string decodeUtf8Text(const char* bytes, int64_t length);

// Writes the NUL-terminated UTF-8 form of `count` units into `buffer`, which
// holds at least 3 * count + 1 bytes; returns the byte count without the NUL.
// A surrogate pair is written as the one 4-byte sequence of its character.
int64_t encodeUtf16AsUtf8(const char16_t* units, int64_t count, char* buffer);
// A new NUL-terminated malloc'ed buffer with the UTF-8 form (the caller frees
// it), or null when it cannot be allocated; `length` gets the byte count.
char* encodeCStringAsUtf8(const std::u16string& text, int64_t* length);
// The same in one process-wide buffer, valid until the next call.
// Nothing in the runtime calls it; its test keeps it working.
const char* encodeCStringAsUtf8Shared(const std::u16string& text, int64_t* length);

// A 16-bit text with, once asked, a buffer of its UTF-8 form. Asking again
// encodes anew; copying copies the text only (each object owns its buffer).
class Utf8Text {
 public:
  Utf8Text() = default;
  explicit Utf8Text(std::u16string text) : text_(std::move(text)) {}
  Utf8Text(const Utf8Text& other) : text_(other.text_) {}
  Utf8Text& operator=(const Utf8Text& other);
  ~Utf8Text();

  const std::u16string& text() const { return text_; }
  void setText(std::u16string text);
  // The NUL-terminated UTF-8 form (null when it cannot be allocated).
  const char* utf8(int64_t* length = nullptr);

 private:
  void dropBuffer();
  std::u16string text_;
  char* buffer_ = nullptr;
};
