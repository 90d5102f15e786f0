// The parser's text helpers: the memory readers, UTF-8 decoding, reference
// decoding, name matching and the line-oriented use of the buffer.
#include <cstring>

#include "render/xml_parser.h"

namespace {

// decodeXmlEntity searches this table after the caller's own, so a caller's entry with the same
// reference takes precedence. The null pair is what stops findEntity.
const XmlEntity standardEntities[] = {
    {"&lt;", "<"},    {"&amp;", "&"},  {"&gt;", ">"},
    {"&quot;", "\""}, {"&apos;", "'"}, {nullptr, nullptr},
};

bool isAsciiLetter(char16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char16_t c) { return c >= '0' && c <= '9'; }
// '#' is not in the set, so decodeXmlEntity steps over it before it scans the rest of a reference.
bool isReferenceChar(char16_t c) {
  return isAsciiLetter(c) || isDigit(c) || c == '_' || c == '-' || c == '.';
}

int hexDigit(char16_t c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of "&#...;" or "&#x...;" (units begin .. end, before the ';').
int characterReference(const char16_t* s, int32_t begin, int32_t end, char16_t* unit) {
  // Only a lower-case 'x' selects hexadecimal. With "X41" the 'X' is taken as a decimal digit and
  // fails.
  bool hex = begin < end && s[begin] == 'x';
  uint32_t value = 0;
  for (int32_t k = begin + (hex ? 1 : 0); k < end; k++) {
    int d = hex ? hexDigit(s[k]) : (isDigit(s[k]) ? s[k] - '0' : -1);
    if (d < 0) return XmlInvalidLiteralEntity;
    // For "&#x41;" the value goes 0, 4, then 4 * 16 + 1 = 65, the unit 'A'.
    value = value * (hex ? 16u : 10u) + uint32_t(d);  // wraps; only 16 bits are kept
  }
  *unit = char16_t(value & 0xFFFFu);
  return XmlOk;
}

// The range includes the '&' and the ';', because the tables spell them. Comparing low bytes is
// enough here, since decodeXmlEntity has already refused any unit between the two that is not an
// ASCII reference character. A null table simply finds nothing.
const char* findEntity(const XmlEntity* table, const char16_t* s, int32_t begin, int32_t end) {
  for (; table && table->reference; table++) {
    const char* r = table->reference;
    int32_t n = int32_t(std::strlen(r));
    if (n != end - begin) continue;
    int32_t k = 0;
    while (k < n && char(s[begin + k] & 0xFF) == r[k]) k++;
    if (k == n) return table->value;
  }
  return nullptr;
}

// The common work of the memory readers: `nextUnit` decodes the next unit
// and advances, or gives false for an invalid sequence.
template <typename NextUnit>
int readUnits(char16_t* destination, int32_t room, int32_t* count, int32_t* limit,
              XmlReader* reader, NextUnit nextUnit) {
  // `most` is the smaller of the room and what is left of the limit; both count 16-bit units, not
  // bytes of the source.
  int32_t n = 0, most = room;
  if (limit && *limit < most) most = *limit;
  bool invalid = false;
  while (n < most && reader->position < reader->length) {
    int32_t before = reader->position;
    if (!nextUnit(reader, destination + n)) {
      // Invalid input is an error of the read that meets it first.
      invalid = true;
      // Going back to the start of the bad sequence lets this call deliver the good units before
      // it. The next call then meets the sequence with n == 0 and returns XmlReadError. With "ab"
      // and a stray 0xFF, the first call gives two units and XmlOk, the second the error.
      if (n > 0) reader->position = before;
      break;
    }
    n++;
  }
  if (count) *count = n;
  // A limit of 0 stops the loop before it starts, so a spent limit looks like the end of the input
  // to the caller.
  if (n == 0) return invalid ? XmlReadError : XmlEndOfFile;
  if (limit) *limit -= n;
  return XmlOk;
}

// With a negative length the NUL ends the text. Callers must test bytes in ascending order and
// stop at the first one that is missing, or they would read past the NUL.
bool availableByte(const char* bytes, int32_t length, int32_t k) {
  return length < 0 ? bytes[k] != 0 : k < length;
}

// The character of a four-byte sequence at p (0 when there is none).
uint32_t fourByteCharacter(const char* bytes, int32_t length, int32_t p) {
  uint8_t lead = uint8_t(bytes[p]);
  if (lead < 0xF0 || lead > 0xF4) return 0;
  uint32_t value = lead & 0x07u;
  for (int k = 1; k <= 3; k++) {
    if (!availableByte(bytes, length, p + k) || (uint8_t(bytes[p + k]) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (uint8_t(bytes[p + k]) & 0x3Fu);
  }
  // The range test refuses values that a shorter sequence could hold and those above U+10FFFF. F0
  // 9F 98 80 gives 0, 0x1F, 0x7D8 and finally 0x1F600.
  return value >= 0x10000 && value <= 0x10FFFF ? value : 0;
}

}  // namespace

// Nothing but the position is carried between calls, so the caller must pass it back unchanged to
// get the second half of a pair. U+1F600 at position 0 gives 0xD83D and position 2, then 0xDE00
// and position 4.
bool decodeUtf8Char(const char* bytes, int32_t length, int32_t* position, char16_t* unit) {
  int32_t p = *position;
  *unit = 0;
  if (!availableByte(bytes, length, p)) return false;
  uint8_t lead = uint8_t(bytes[p]);
  // A character beyond U+FFFF is a surrogate pair, one unit per call: the
  // high one moves to the sequence's third byte, where the low one is read.
  if (uint32_t c = fourByteCharacter(bytes, length, p)) {
    *unit = char16_t(0xD800 + ((c - 0x10000) >> 10));
    *position = p + 2;
    return true;
  }
  // A continuation byte cannot start a character, so it is either the middle of a four-byte
  // sequence that began two bytes earlier or an error. Decoding that sequence again tells the two
  // apart; p >= 2 keeps the look back inside the text.
  if (p >= 2 && (lead & 0xC0) == 0x80) {
    if (uint32_t c = fourByteCharacter(bytes, length, p - 2)) {
      *unit = char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
      *position = p + 2;
      return true;
    }
  }
  // Four-byte leads that fourByteCharacter refused end up at -1 here, as do stray continuation
  // bytes. For E2 82 AC the value goes 0x2, 0x82, 0x20AC.
  int extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : -1;
  uint32_t value = extra == 0 ? lead : extra == 1 ? (lead & 0x1Fu) : (lead & 0x0Fu);
  for (int k = 1; extra > 0 && k <= extra; k++) {
    if (!availableByte(bytes, length, p + k) || (uint8_t(bytes[p + k]) & 0xC0) != 0x80) {
      extra = -1;
      break;
    }
    value = (value << 6) | (uint8_t(bytes[p + k]) & 0x3Fu);
  }
  // Moving on by one byte guarantees progress: decodeXmlEntity simply tries again after a failure
  // and would otherwise loop forever.
  if (extra < 0) {
    *position = p + 1;
    return false;
  }
  *unit = char16_t(value);
  *position = p + 1 + extra;
  return true;
}

int readUtf8IntoXml(char16_t* destination, int32_t room, int32_t* count, int32_t* limit,
                    void* data) {
  auto* reader = static_cast<XmlReader*>(data);
  return readUnits(destination, room, count, limit, reader, [](XmlReader* r, char16_t* unit) {
    return decodeUtf8Char(static_cast<const char*>(r->text), r->length, &r->position, unit);
  });
}

int read16BitIntoXml(char16_t* destination, int32_t room, int32_t* count, int32_t* limit,
                     void* data) {
  auto* reader = static_cast<XmlReader*>(data);
  return readUnits(destination, room, count, limit, reader, [](XmlReader* r, char16_t* unit) {
    // memcpy copes with text that is not aligned for 16-bit access. The position counts units,
    // hence the factor 2, and the units are taken in the machine's own byte order.
    std::memcpy(unit, static_cast<const char*>(r->text) + 2 * size_t(r->position), 2);
    r->position++;
    return true;
  });
}

int read8BitIntoXml(char16_t* destination, int32_t room, int32_t* count, int32_t* limit,
                    void* data) {
  auto* reader = static_cast<XmlReader*>(data);
  return readUnits(destination, room, count, limit, reader, [](XmlReader* r, char16_t* unit) {
    *unit = uint8_t(static_cast<const char*>(r->text)[r->position++]);
    return true;
  });
}

// *position moves only on success. After any error it still stands on the '&' and the count is 0,
// so a caller that gets XmlEndOfFile can retry once more input has arrived.
int decodeXmlEntity(const XmlParser* parser, const char16_t* source, int32_t count,
                    int32_t* position, char16_t* destination, int32_t* destinationCount) {
  int32_t room = *destinationCount;
  *destinationCount = 0;
  int32_t start = *position, k = start + 1;
  bool numeric = k < count && source[k] == '#';
  if (numeric) k++;
  int32_t begin = k;
  while (k < count && source[k] != ';') {
    // A foreign character is reported before a missing ';' is. "&a b" is therefore XmlBadEntity,
    // while "&am" is XmlEndOfFile.
    if (!isReferenceChar(source[k])) return XmlBadEntity;
    k++;
  }
  if (k >= count) return XmlEndOfFile;
  if (numeric) {
    char16_t unit;
    int status = characterReference(source, begin, k, &unit);
    if (status) return status;
    if (room < 1) return XmlNotEnoughMemory;
    destination[0] = unit;
    *destinationCount = 1;
  } else {
    const char* value = findEntity(parser ? parser->entityTable : nullptr, source, start, k + 1);
    if (!value) value = findEntity(standardEntities, source, start, k + 1);
    if (!value) return XmlUnknownEntity;
    int32_t n = 0;
    for (int32_t at = 0; value[at];) {
      char16_t unit;
      if (!decodeUtf8Char(value, -1, &at, &unit)) continue;
      // Units already written stay in the destination, but the returned count remains 0, so they
      // must be ignored.
      if (n >= room) return XmlNotEnoughMemory;
      destination[n++] = unit;
    }
    *destinationCount = n;
  }
  *position = k + 1;
  return XmlOk;
}

// With ignorePrefix, "xml:id" is compared from just after its first colon and matches "id"; a name
// without a colon is compared whole.
bool matchXmlAttributeName(const char16_t* name, const char* ascii, bool ignorePrefix) {
  if (ignorePrefix) {
    for (const char16_t* p = name; *p; p++) {
      if (*p == ':') {
        name = p + 1;
        break;
      }
    }
  }
  size_t k = 0;
  for (; ascii[k]; k++) {
    // A name shorter than `ascii` fails here on its NUL, so nothing beyond the end of the name is
    // read.
    if (name[k] != char16_t(uint8_t(ascii[k]))) return false;
  }
  return name[k] == 0;
}

// Steps just past the NUL. An attribute value may be empty too, so callers should test for the end
// of the list only where a name is due, and must not step on from there.
void nextXmlString(const char16_t** position) {
  const char16_t* p = *position;
  while (*p) p++;
  *position = p + 1;
}

// Accepts the whole name or the part before a colon: "m" matches "m" and "m:frac" but not "math".
bool matchXmlNamePrefix(const char16_t* name, const char* ascii) {
  size_t k = 0;
  for (; ascii[k]; k++) {
    if (name[k] != char16_t(uint8_t(ascii[k]))) return false;
  }
  return name[k] == 0 || name[k] == ':';
}

// The line is a pointer into the buffer, without a terminator, and nothing is consumed: until
// dropXmlLine is called, another call returns the same line.
int readXmlLine(XmlParser* parser, const char16_t** line, int32_t* length, int32_t* limit) {
  *line = parser->buffer;
  *length = 0;
  if (!parser->read) return XmlNoReadCallback;
  if (!parser->buffer) return XmlNoBuffer;
  // `scanned` outlives each read, so only newly arrived units are examined.
  for (int32_t scanned = 0;;) {
    for (; scanned < parser->fill; scanned++) {
      char16_t c = parser->buffer[scanned];
      if (c == '\r' || c == '\n') {
        *length = scanned;
        return XmlOk;
      }
    }
    // No line end buffered: read more, or give the rest at the end of the
    // input or when the buffer is full.
    int status = XmlEndOfFile;
    int32_t got = 0;
    if (parser->fill < parser->inputSize && !(limit && *limit < 1)) {
      status = parser->read(parser->buffer + parser->fill, parser->inputSize - parser->fill, &got,
                            limit, parser->readData);
    }
    if (status == XmlOk && got > 0) {
      parser->fill +=
          got < parser->inputSize - parser->fill ? got : parser->inputSize - parser->fill;
      continue;
    }
    if (status != XmlOk && status != XmlEndOfFile) return status;
    *length = parser->fill;
    return parser->fill > 0 ? XmlOk : XmlEndOfFile;
  }
}

// For "ab", CR, LF, "cd" it removes four units, moves "cd" to the front and leaves a fill of 2. CR
// LF counts as one line end, and the line number grows only if a line end was removed.
void dropXmlLine(XmlParser* parser) {
  char16_t* b = parser->buffer;
  int32_t k = 0, fill = parser->fill;
  while (k < fill && b[k] != '\r' && b[k] != '\n') k++;
  if (k < fill) {
    k += (b[k] == '\r' && k + 1 < fill && b[k + 1] == '\n') ? 2 : 1;
    parser->line++;
  }
  std::memmove(b, b + k, size_t(fill - k) * sizeof(char16_t));
  parser->fill = fill - k;
  // `pending` counts units at the start of the buffer, and the move has just replaced those.
  parser->pending = 0;
}
