// Charset declarations of source texts and their conversion to UTF-8.
#include "engine/text/source_charset.h"

#include "engine/core/status.h"
#include "engine/text/bytestrings.h"
#include "engine/text/charsets.h"

namespace {

struct DeclaredName {
  const char* name;
  int code;
};

// ASCII is a subset of UTF-8: both leave the text as it is.
constexpr DeclaredName declaredNames[] = {
    {"ascii", CharsetUtf8},
    {"usascii", CharsetUtf8},
    {"utf-8", CharsetUtf8},
    {"utf8", CharsetUtf8},
    {"iso-8859-1", CharsetWindows1252},
    {"iso-latin-1", CharsetWindows1252},
    {"macintosh", CharsetMacRoman},
    {"macosroman", CharsetMacRoman},
};

bool isNameByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

}  // namespace

// On success *name points into text and has no terminator, so it is usable only with *nameLength
// and while text lives. On false neither output is written.
bool findSourceCharsetDeclaration(const char* text, int64_t length, const char** name,
                                  int64_t* nameLength) {
  int64_t p = 0;
  // A UTF-8 byte order mark is stepped over, otherwise the first line would not begin with its
  // comment marker.
  if (length > 2 && uint8_t(text[0]) == 0xEF && uint8_t(text[1]) == 0xBB &&
      uint8_t(text[2]) == 0xBF)
    p = 3;
  for (int line = 0; line < 2 && p < length; line++) {
    int64_t q = p;
    if (text[q] == '%') {
      q += 1;
    } else if (text[q] == '/' && q + 1 < length && text[q + 1] == '/') {
      q += 2;
    } else {
      // The marker must be the line's first character; -1 makes a code line, or an indented
      // comment, skip the search but still count as one of the two lines.
      q = -1;
    }
    if (q >= 0) {
      while (q < length && (text[q] == ' ' || text[q] == '\t')) q++;
      // At least one byte must follow "charset=", though it may be a line feed, which gives an
      // empty name. In "% charset=utf8" q is 2, the name starts at 10 and its length is 4.
      if (length - q > 8 && matchByteStrings(text + q, 8, "charset=", 8, 0)) {
        int64_t start = q + 8, end = start;
        while (end < length && isNameByte(text[end])) end++;
        *name = text + start;
        *nameLength = end - start;
        return true;
      }
    }
    while (p < length && text[p] != '\r' && text[p] != '\n') p++;
    // CR, LF and CR LF each end one line, so a CR LF pair does not use up both lines.
    if (p < length && text[p] == '\r') p++;
    if (p < length && text[p] == '\n') p++;
  }
  return false;
}

int detectSourceCharset(const char* text, int64_t length) {
  const char* name = nullptr;
  int64_t nameLength = 0;
  if (!findSourceCharsetDeclaration(text, length, &name, &nameLength)) return 0;
  for (const DeclaredName& d : declaredNames)
    if (nameLength < 32 && matchByteStrings(name, int(nameLength), d.name, -1, 1)) return d.code;
  return ErrorUnknownCharset;
}

bool sourceNeedsCharsetConversion(const char* text, int64_t length) {
  int code = detectSourceCharset(text, length);
  // The unknown-charset status also passes this test, so the conversion gets to run and report it.
  return code != 0 && code != CharsetUtf8;
}

int64_t getConvertedSourceSize(const char* text, int64_t length) {
  return getCharsetConvertedSize(length, detectSourceCharset(text, length), CharsetUtf8, true);
}

int convertSourceCharset(EngineContext*, char* buffer, int32_t capacity, int32_t* length, void*) {
  // The declaration is read from the text itself and stays there after conversion, so a second
  // call on the result would convert it again.
  int code = detectSourceCharset(buffer, *length);
  if (code == 0 || code == CharsetUtf8) return StatusOk;
  if (code == ErrorUnknownCharset) return ErrorUnknownCharset;
  // Checked before any byte is written, which is what leaves the text intact on failure.
  if (capacity < getCharsetConvertedSize(*length, code, CharsetUtf8, true))
    return ErrorDataOverflow;
  auto* bytes = reinterpret_cast<uint8_t*>(buffer);
  int64_t converted = 0;
  // Source and destination are the same buffer.
  convertCharsetText(bytes, *length, code, bytes, &converted, CharsetUtf8, 0);
  *length = int32_t(converted);
  return StatusOk;
}
