// The parse loop: read into the input half, then consume one tag or one run
// of character data from the front of the buffer. A step that needs more
// input than is buffered leaves the buffer as it was (apart from character
// data already decoded in place) and is tried again after the next read.
#include "render/xml_parser.h"

#include <cstring>

namespace {

constexpr int StepDone = -1;  // something was consumed
constexpr int StepMore = -2;  // more input is needed to go on

bool isBlank(char16_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isLetter(char16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char16_t c) { return c >= '0' && c <= '9'; }
bool isNameStart(char16_t c) { return isLetter(c) || c == '_'; }
bool isNameChar(char16_t c) { return isNameStart(c) || isDigit(c) || c == '-' || c == '.'; }

// A CR LF pair counts one line end, a lone CR or LF one.
bool endsLine(const char16_t* b, int32_t k, int32_t fill) {
  return b[k] == '\n' || (b[k] == '\r' && !(k + 1 < fill && b[k + 1] == '\n'));
}
int32_t countLineEnds(const char16_t* b, int32_t from, int32_t to, int32_t fill) {
  int32_t n = 0;
  for (int32_t k = from; k < to; k++) n += endsLine(b, k, fill) ? 1 : 0;
  return n;
}

// Where the parse stands in one call of parseXml.
struct Scan {
  XmlParser* p;
  bool atEnd;     // the read callback reported the end of the input
  bool afterTag;  // blanks at the front belong to the last tag
  int32_t lines;  // line ends of the step under way, added when it completes
  bool full() const { return p->fill >= p->inputSize; }
  bool noMore() const { return atEnd || full(); }
  char16_t at(int32_t k) const { return p->buffer[k]; }
  // Skips blanks from *k; false when the buffered input ends first.
  bool skipBlanks(int32_t* k) {
    while (*k < p->fill && isBlank(at(*k))) {
      lines += endsLine(p->buffer, *k, p->fill) ? 1 : 0;
      (*k)++;
    }
    return *k < p->fill;
  }
  void consume(int32_t n) {
    std::memmove(p->buffer, p->buffer + n, size_t(p->fill - n) * sizeof(char16_t));
    p->fill -= n;
    p->pending = 0;
    p->line += lines;
    lines = 0;
  }
};

int readInput(Scan* s, int32_t* limit) {
  XmlParser* p = s->p;
  if (limit && *limit < 1) {
    s->atEnd = true;
    return XmlOk;
  }
  int32_t room = p->inputSize - p->fill, count = 0;
  int status = p->read(p->buffer + p->fill, room, &count, limit, p->readData);
  if (status == XmlEndOfFile || (status == XmlOk && count <= 0)) {
    s->atEnd = true;
    return XmlOk;
  }
  if (status != XmlOk) return status;
  p->fill += count < room ? count : room;
  return XmlOk;
}

// ---- character data ----

constexpr char16_t cdataOpen[] = u"<![CDATA[";
constexpr int32_t cdataOpenLength = 9;

// How the units at b[k .. end) compare with "<![CDATA[": 1 it opens a
// section, 0 it does not, -1 the buffered units are a proper prefix.
int opensCdata(const char16_t* b, int32_t k, int32_t end) {
  for (int32_t j = 0; j < cdataOpenLength; j++) {
    if (k + j >= end) return -1;
    if (b[k + j] != cdataOpen[j]) return 0;
  }
  return 1;
}

int32_t findCdataClose(const char16_t* b, int32_t from, int32_t end) {
  for (int32_t k = from; k + 2 < end; k++) {
    if (b[k] == ']' && b[k + 1] == ']' && b[k + 2] == '>') return k;
  }
  return -1;
}

enum TextStop { StopAtTag, StopExhausted, StopCdata, StopReference };

// Decodes the undecoded input in place after the pending text. The rest is
// first moved to the end of the input half so that an expansion never
// overruns units not yet looked at. Returns a status or -1 with the stop.
int decodeText(Scan* s, TextStop* stop) {
  XmlParser* p = s->p;
  char16_t* b = p->buffer;
  int32_t rest = p->fill - p->pending, end = p->inputSize;
  int32_t r = end - rest, w = p->pending;
  std::memmove(b + r, b + w, size_t(rest) * sizeof(char16_t));
  int status = -1;
  *stop = StopExhausted;
  while (r < end) {
    char16_t c = b[r];
    if (c == '<') {
      int open = opensCdata(b, r, end);
      if (open == 0) {
        *stop = StopAtTag;
        break;
      }
      int32_t close = open < 0 ? -1 : findCdataClose(b, r + cdataOpenLength, end);
      if (close < 0) {
        *stop = open < 0 ? StopExhausted : StopCdata;
        if (open < 0 && s->atEnd) *stop = StopAtTag;  // a '<' that cannot open a section
        break;
      }
      int32_t n = close - (r + cdataOpenLength);
      std::memmove(b + w, b + r + cdataOpenLength, size_t(n) * sizeof(char16_t));
      w += n;
      r = close + 3;
    } else if (c == '&') {
      int32_t at = r, n = p->tokenSize;
      int e = decodeXmlEntity(p, b, end, &at, p->tokenArea, &n);
      if (e == XmlEndOfFile) {
        *stop = StopReference;
        break;
      }
      if (e != XmlOk) {
        status = e;
        break;
      }
      if (w + n > at) {  // an expansion longer than its reference plus the free room
        status = XmlNotEnoughMemory;
        break;
      }
      std::memcpy(b + w, p->tokenArea, size_t(n) * sizeof(char16_t));
      w += n;
      r = at;
    } else {
      b[w++] = b[r++];
    }
  }
  rest = end - r;
  std::memmove(b + w, b + r, size_t(rest) * sizeof(char16_t));
  p->pending = w;
  p->fill = w + rest;
  return status;
}

int deliverText(Scan* s) {
  XmlParser* p = s->p;
  int32_t n = p->pending;
  if (n > 0) {
    s->lines += countLineEnds(p->buffer, 0, n, n);
    if (p->characters && !p->characters(p->buffer, n, p->userData)) return XmlCharactersInterrupted;
  }
  s->consume(n);
  return StepDone;
}

int textStep(Scan* s) {
  XmlParser* p = s->p;
  if (s->afterTag && p->pending == 0) {
    int32_t k = 0;
    bool more = s->skipBlanks(&k);
    if (k > 0 || !more) {
      s->consume(k);
      return StepDone;
    }
  }
  s->afterTag = false;
  TextStop stop;
  int status = decodeText(s, &stop);
  if (status >= 0) return status;
  if (stop == StopAtTag) return deliverText(s);
  // The text goes on past the buffered input.
  if (s->full()) return XmlNotEnoughMemory;
  if (!s->atEnd) return StepMore;
  if (stop == StopCdata) return XmlUncompleteCdata;
  if (stop == StopReference) return XmlEndOfFile;
  return deliverText(s);
}

// ---- tags ----

// Finds the end of a processing instruction, comment or declaration whose
// first unit after "<" (and blanks) is at k: -1 with *end, or a step result.
int skipMarkup(Scan* s, int32_t k, int32_t* end) {
  const char16_t* b = s->p->buffer;
  int32_t fill = s->p->fill;
  if (b[k] == '?') {
    for (int32_t j = k + 1; j + 1 < fill; j++) {
      if (b[j] == '?' && b[j + 1] == '>') return *end = j + 2, -1;
    }
    return StepMore;
  }
  // '!'
  if (k + 1 >= fill) return StepMore;
  char16_t c = b[k + 1];
  if (c == '-' && k + 2 >= fill) return StepMore;
  if (c == '-' && b[k + 2] == '-') {
    for (int32_t j = k + 3; j + 1 < fill; j++) {
      if (b[j] != '-' || b[j + 1] != '-') continue;
      if (j + 2 >= fill) return StepMore;
      if (b[j + 2] != '>') return XmlMalformedComment;
      return *end = j + 3, -1;
    }
    return StepMore;
  }
  if (!isNameChar(c)) return XmlUncompleteTag;  // starts nothing this parser knows
  bool quoted = false;
  for (int32_t j = k + 1; j < fill; j++) {
    if (b[j] == '"') quoted = !quoted;
    if (quoted) s->lines += endsLine(b, j, fill) ? 1 : 0;
    if (!quoted && b[j] == '>') return *end = j + 1, -1;
  }
  s->lines = 0;
  return StepMore;
}

// Scans a name (with its optional prefix when `prefixed`) from *k; the local
// part is reported through start and length. Status or -1.
int scanName(Scan* s, int32_t* k, int32_t* start, int32_t* length, int bad) {
  const char16_t* b = s->p->buffer;
  int32_t fill = s->p->fill;
  if (*k >= fill) return StepMore;
  if (!isNameStart(b[*k])) return bad;
  int32_t j = *k;
  while (j < fill && isNameChar(b[j])) j++;
  if (j >= fill) return StepMore;
  if (b[j] == ':') {
    int32_t local = ++j;
    if (j >= fill) return StepMore;
    if (!isNameStart(b[j])) return bad;
    while (j < fill && isNameChar(b[j])) j++;
    if (j >= fill) return StepMore;
    *start = local;
  } else {
    *start = *k;
  }
  *length = j - *start;
  *k = j;
  return -1;
}

// Appends units to the attribute list in the token half.
struct TokenList {
  XmlParser* p;
  int32_t used = 0;
  bool add(const char16_t* units, int32_t n) {
    if (used + n > p->tokenSize) return false;
    std::memcpy(p->tokenArea + used, units, size_t(n) * sizeof(char16_t));
    used += n;
    return true;
  }
  bool end() {
    char16_t zero = 0;
    return add(&zero, 1);
  }
};

// One attribute from k: name, '=', quoted value with references decoded.
int scanAttribute(Scan* s, int32_t* k, TokenList* list) {
  XmlParser* p = s->p;
  const char16_t* b = p->buffer;
  int32_t fill = p->fill, j = *k;
  if (!isNameStart(b[j])) return XmlBadAttributeName;
  while (j < fill && (isNameChar(b[j]) || b[j] == ':')) j++;
  if (j >= fill) return StepMore;
  if (!list->add(b + *k, j - *k) || !list->end()) return XmlNotEnoughMemory;
  if (!s->skipBlanks(&j)) return StepMore;
  if (b[j] != '=') return XmlAttributeWithoutValue;
  j++;
  if (!s->skipBlanks(&j)) return StepMore;
  char16_t quote = b[j];
  if (quote != '"' && quote != '\'') return XmlAttributeWithoutValue;
  for (j++;; j++) {
    if (j >= fill) return StepMore;
    if (b[j] == quote) break;
    if (b[j] == '&') {
      int32_t n = p->tokenSize - list->used;
      int e = decodeXmlEntity(p, b, fill, &j, p->tokenArea + list->used, &n);
      if (e == XmlEndOfFile) return StepMore;
      if (e != XmlOk) return e;
      list->used += n;
      j--;  // the loop steps past the reference's ';'
      continue;
    }
    s->lines += endsLine(b, j, fill) ? 1 : 0;
    if (!list->add(b + j, 1)) return XmlNotEnoughMemory;
  }
  if (!list->end()) return XmlNotEnoughMemory;
  j++;
  if (!s->skipBlanks(&j)) return StepMore;
  *k = j;
  return -1;
}

int elementTag(Scan* s, int32_t k) {
  XmlParser* p = s->p;
  const char16_t* b = p->buffer;
  bool endTag = b[k] == '/';
  if (endTag && !s->skipBlanks(&++k)) return StepMore;
  int32_t name = 0, length = 0;
  int status = scanName(s, &k, &name, &length, XmlBadTag);
  if (status != -1) return status;
  if (!s->skipBlanks(&k)) return StepMore;
  TokenList list{p};
  bool empty = false;
  if (endTag) {
    if (b[k] != '>') return XmlBadTag;
  } else {
    while (b[k] != '>' && b[k] != '/') {
      status = scanAttribute(s, &k, &list);
      if (status != -1) return status;
    }
    if (b[k] == '/') {
      empty = true;
      if (!s->skipBlanks(&++k)) return StepMore;
      if (b[k] != '>') return XmlBadTag;
    }
    if (!list.end()) return XmlNotEnoughMemory;
  }
  k++;
  s->skipBlanks(&k);
  s->afterTag = true;
  if (!endTag) {
    if (p->startElement && !p->startElement(b + name, length, p->tokenArea, p->userData))
      return XmlStartElementInterrupted;
  }
  if (endTag || empty) {
    if (p->endElement && !p->endElement(b + name, length, p->userData))
      return XmlEndElementInterrupted;
  }
  s->consume(k);
  return StepDone;
}

// The markup step: a skipped construct returns the units it spans.
int markupStep(Scan* s) {
  const char16_t* b = s->p->buffer;
  s->lines = 0;
  if (opensCdata(b, 0, s->p->fill) == 1) return textStep(s);
  int32_t k = 1;
  int status = StepMore;
  if (s->skipBlanks(&k)) {
    if (b[k] != '?' && b[k] != '!') {
      status = elementTag(s, k);
    } else {
      bool maybeCdata = b[k] == '!' && k == 1 && opensCdata(b, 0, s->p->fill) < 0;
      int32_t end = 0;
      status = skipMarkup(s, k, &end);
      if (status == XmlUncompleteTag && maybeCdata) status = StepMore;
      if (status == -1) {
        // Blanks after the construct go with it, as after a tag.
        s->skipBlanks(&end);
        s->afterTag = true;
        s->consume(end);
        return StepDone;
      }
    }
  }
  if (status != StepMore) return status;
  s->lines = 0;
  return s->noMore() ? int(XmlUncompleteTag) : StepMore;
}

}  // namespace

void initXmlParser(XmlParser* parser) {
  *parser = XmlParser{};
  parser->line = 1;
}
void setXmlReadCallback(XmlParser* parser, XmlReadCallback read) { parser->read = read; }
void setXmlReadData(XmlParser* parser, void* data) { parser->readData = data; }
void setXmlBuffer(XmlParser* parser, char16_t* buffer, int32_t size) {
  if (size < 0) size = 0;
  parser->buffer = buffer;
  parser->inputSize = size / 2;
  parser->tokenArea = buffer ? buffer + size / 2 : nullptr;
  parser->tokenSize = size - size / 2;
  parser->fill = 0;
}
void setXmlEntityTable(XmlParser* parser, const XmlEntity* table) { parser->entityTable = table; }
void setXmlStartDocumentHandler(XmlParser* parser, bool (*handler)(void*)) {
  parser->startDocument = handler;
}
void setXmlEndDocumentHandler(XmlParser* parser, bool (*handler)(void*)) {
  parser->endDocument = handler;
}
void setXmlStartElementHandler(XmlParser* parser,
                               bool (*handler)(const char16_t*, int32_t, const char16_t*, void*)) {
  parser->startElement = handler;
}
void setXmlEndElementHandler(XmlParser* parser, bool (*handler)(const char16_t*, int32_t, void*)) {
  parser->endElement = handler;
}
void setXmlCharactersHandler(XmlParser* parser, bool (*handler)(const char16_t*, int32_t, void*)) {
  parser->characters = handler;
}
void setXmlUserData(XmlParser* parser, void* user) { parser->userData = user; }
void resetXmlParser(XmlParser* parser) {
  parser->fill = 0;
  parser->pending = 0;
  parser->line = 1;
}

int parseXml(XmlParser* parser, int32_t* limit) {
  if (!parser->read) return XmlNoReadCallback;
  if (!parser->buffer || parser->inputSize < 1) return XmlNoBuffer;
  if (parser->startDocument && !parser->startDocument(parser->userData))
    return XmlStartDocumentInterrupted;
  Scan s{parser, false, false, 0};
  for (;;) {
    if (parser->fill == 0) {
      if (s.atEnd) break;
      int status = readInput(&s, limit);
      if (status != XmlOk) return status;
      continue;
    }
    bool text = parser->pending > 0 || parser->buffer[0] != '<';
    int status = text ? textStep(&s) : markupStep(&s);
    if (status == StepMore) {
      status = readInput(&s, limit);
      if (status != XmlOk) return status;
      continue;
    }
    if (status != StepDone) return status;
  }
  if (parser->endDocument && !parser->endDocument(parser->userData))
    return XmlEndDocumentInterrupted;
  return XmlOk;
}

const char* xmlErrorText(const XmlParser* parser, int status, int32_t* line) {
  static const char* const texts[] = {
      "",
      "Parsing interrupted",
      "SAX start document interrupted",
      "SAX end document interrupted",
      "SAX start element interrupted",
      "SAX end element interrupted",
      "SAX characters interrupted",
      "No read callback",
      "No buffer",
      "Not enough memory",
      "Read error",
      "Timeout",
      "Uncomplete XML tag",
      "Uncomplete CDATA",
      "Bad XML tag",
      "Bad XML attribute name",
      "XML attribute without value",
      "Uncomplete XML attribute",
      "Malformed XML comment",
      "Uncomplete XML entity",
      "Unknown XML entity",
      "Invalid literal XML entity",
      "Bad XML entity",
      "End of file",
      "No data",
      "HTTP error",
      "Unsupported XML feature",
  };
  if (line) *line = parser ? parser->line : 0;
  if (status < 0 || status >= int(sizeof texts / sizeof texts[0])) return "";
  return texts[status];
}
