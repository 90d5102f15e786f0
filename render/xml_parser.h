// A small event-driven XML parser over UTF-16 text, written for the formula
// engine. It pulls its input through a read callback into one caller buffer
// (an input half and a token half that holds the attribute list of the
// current tag), reports start and end of document, start and end of
// elements and character data through callbacks, decodes entity and
// character references and CDATA sections, and skips comments, processing
// instructions and declarations. It allocates nothing, does not match end
// tags against start tags and knows no DTD.
#pragma once

#include <cstdint>

enum XmlStatus : int {
  XmlOk = 0,
  XmlInterrupted = 1,
  XmlStartDocumentInterrupted = 2,
  XmlEndDocumentInterrupted = 3,
  XmlStartElementInterrupted = 4,
  XmlEndElementInterrupted = 5,
  XmlCharactersInterrupted = 6,
  XmlNoReadCallback = 7,
  XmlNoBuffer = 8,
  XmlNotEnoughMemory = 9,
  XmlReadError = 10,
  XmlTimeout = 11,
  XmlUncompleteTag = 12,
  XmlUncompleteCdata = 13,
  XmlBadTag = 14,
  XmlBadAttributeName = 15,
  XmlAttributeWithoutValue = 16,
  XmlUncompleteAttribute = 17,
  XmlMalformedComment = 18,
  XmlUncompleteEntity = 19,
  XmlUnknownEntity = 20,
  XmlInvalidLiteralEntity = 21,
  XmlBadEntity = 22,
  XmlEndOfFile = 23,
  XmlNoData = 24,
  XmlHttpError = 25,
  XmlUnsupportedFeature = 26,
};

// A reference spelled with its '&' and ';' in ASCII and its value in UTF-8;
// a null reference ends a table.
struct XmlEntity {
  const char* reference;
  const char* value;
};

// (destination, room in units, count out, limit or null, read data) ->
// 0 with at least one unit, 23 at the end of the input, else an error.
typedef int (*XmlReadCallback)(char16_t* destination, int32_t room, int32_t* count, int32_t* limit,
                               void* data);

struct XmlParser {
  XmlReadCallback read;
  void* readData;
  char16_t* buffer;  // the input half
  int32_t inputSize;
  int32_t fill;     // units of input at the start of the buffer
  int32_t pending;  // decoded character data at the start, not yet delivered
  int32_t line;
  char16_t* tokenArea;  // the token half, right after the input half
  int32_t tokenSize;
  const XmlEntity* entityTable;
  bool (*startDocument)(void* user);
  bool (*endDocument)(void* user);
  // The attribute list: NUL-terminated name, value, name, value ... ended by
  // an empty string. Names and texts point into the buffer, unterminated.
  bool (*startElement)(const char16_t* name, int32_t length, const char16_t* attributes,
                       void* user);
  bool (*endElement)(const char16_t* name, int32_t length, void* user);
  bool (*characters)(const char16_t* text, int32_t length, void* user);
  void* userData;
};

// The read data of the memory readers; position and length count the
// reader's own units (bytes or 16-bit units).
struct XmlReader {
  const void* text;
  int32_t length;
  int32_t position;
};

void initXmlParser(XmlParser* parser);
void setXmlReadCallback(XmlParser* parser, XmlReadCallback read);
void setXmlReadData(XmlParser* parser, void* data);
void setXmlBuffer(XmlParser* parser, char16_t* buffer, int32_t size);
void setXmlEntityTable(XmlParser* parser, const XmlEntity* table);
void setXmlStartDocumentHandler(XmlParser* parser, bool (*handler)(void*));
void setXmlEndDocumentHandler(XmlParser* parser, bool (*handler)(void*));
void setXmlStartElementHandler(XmlParser* parser,
                               bool (*handler)(const char16_t*, int32_t, const char16_t*, void*));
void setXmlEndElementHandler(XmlParser* parser, bool (*handler)(const char16_t*, int32_t, void*));
void setXmlCharactersHandler(XmlParser* parser, bool (*handler)(const char16_t*, int32_t, void*));
void setXmlUserData(XmlParser* parser, void* user);
void resetXmlParser(XmlParser* parser);

// Parses the whole input; with a limit, at most *limit units are read in all.
int parseXml(XmlParser* parser, int32_t* limit);
// Nothing in the runtime calls it; its test keeps it working.
const char* xmlErrorText(const XmlParser* parser, int status, int32_t* line);

// Memory readers over an XmlReader: UTF-8 bytes, 16-bit units, or bytes that
// each become the unit of the same value.
int readUtf8IntoXml(char16_t* destination, int32_t room, int32_t* count, int32_t* limit,
                    void* reader);
int read16BitIntoXml(char16_t* destination, int32_t room, int32_t* count, int32_t* limit,
                     void* reader);
// Nothing in the runtime calls it; its test keeps it working.
int read8BitIntoXml(char16_t* destination, int32_t room, int32_t* count, int32_t* limit,
                    void* reader);

// One UTF-16 unit of the UTF-8 text at *position; length -1 reads up to a
// NUL. A character of four bytes gives its surrogate pair in two calls (the
// first leaves the position on the sequence's third byte). False (unit 0,
// one byte skipped) for an invalid sequence.
bool decodeUtf8Char(const char* bytes, int32_t length, int32_t* position, char16_t* unit);
// The reference at source[*position] ('&' ... ';') into destination, whose
// room *destinationCount gives on entry and whose units written it gives on
// return. Status 0, 9 (no room), 20, 21, 22 or 23 (no ';' before count).
int decodeXmlEntity(const XmlParser* parser, const char16_t* source, int32_t count,
                    int32_t* position, char16_t* destination, int32_t* destinationCount);

bool matchXmlAttributeName(const char16_t* name, const char* ascii, bool ignorePrefix);
void nextXmlString(const char16_t** position);
// Nothing in the runtime calls it; its test keeps it working.
bool matchXmlNamePrefix(const char16_t* name, const char* ascii);

// Line-oriented use of the buffer: the buffered input up to the first CR or
// LF (reading more as needed), then dropXmlLine removes it and its line end.
// Nothing in the runtime calls it; its test keeps it working.
int readXmlLine(XmlParser* parser, const char16_t** line, int32_t* length, int32_t* limit);
// Nothing in the runtime calls it; its test keeps it working.
void dropXmlLine(XmlParser* parser);
