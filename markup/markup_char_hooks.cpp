// Character hooks of the built-in formats.
#include "markup/markup_char_hooks.h"

#include "markup/markup_template.h"

const MarkupCharEscape markupHtmlEntities[] = {
    {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}, {'&', "&amp;"}, {0, nullptr},
};

const MarkupCharEscape markupLatexEscapes[] = {
    {'#', "\\#"},
    {'^', "$\\,\\hat{}\\,$"},
    {'~', "$\\,\\tilde{}\\,$"},
    {'\\', "$\\backslash$"},
    {'|', "$|$"},
    {'\'', "'{}"},
    {'`', "`{}"},
    {'<', "$<$"},
    {'>', "$>$"},
    {'{', "\\{"},
    {'}', "\\}"},
    {0, nullptr},
};

namespace {

// The markup characters that would read back as markup after the given
// previous output byte; 0 stands for any byte.
struct SourceEscape {
  char character;
  char previous;
};
constexpr SourceEscape sourceEscapes[] = {
    {'*', '\n'}, {'#', '\n'}, {';', '\n'}, {':', '\n'}, {'=', '\n'},  {'-', '\n'}, {'*', '*'},
    {'/', '/'},  {'#', '#'},  {'_', '_'},  {'^', '^'},  {',', ','},   {'[', '['},  {']', ']'},
    {'{', '{'},  {'}', '}'},  {'<', '<'},  {'>', '>'},  {'\\', '\\'}, {'~', 0},    {'|', 0},
};

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Bytes of the UTF-8 sequence (two or three bytes) at the position, or 0.
int sequenceLength(const unsigned char* s, int32_t available) {
  if (s[0] >= 0xC0 && s[0] <= 0xDF) return available >= 2 && isContinuation(s[1]) ? 2 : 0;
  if (s[0] >= 0xE0 && s[0] <= 0xEF)
    return available >= 3 && isContinuation(s[1]) && isContinuation(s[2]) ? 3 : 0;
  return 0;
}

}  // namespace

int escapeMarkupCharByTable(const char* source, int32_t, int32_t* position,
                            MarkupConverterState* state, void* data) {
  const char c = source[*position];
  ++*position;
  for (const MarkupCharEscape* e = static_cast<const MarkupCharEscape*>(data);
       e != nullptr && e->replacement != nullptr; e++) {
    if (e->character == c)
      return writeMarkupTemplate(e->replacement, -1, state->escape, state) ? 0 : 1;
  }
  return writeMarkupTemplate(&c, 1, state->escape, state) ? 0 : 1;
}

int escapeMarkupTargetByTable(const char* target, int32_t length, MarkupConverterState* state,
                              void* data) {
  for (int32_t p = 0; p < length;) {
    const int st = escapeMarkupCharByTable(target, length, &p, state, data);
    if (st != 0) return st;
  }
  return 0;
}

int escapeMarkupSourceChar(const char* source, int32_t, int32_t* position,
                           MarkupConverterState* state, void*) {
  const char c = source[*position];
  ++*position;
  char previous = '\n';
  if (state->outLen > 0 && state->out[state->outLen - 1] != '\r' &&
      state->out[state->outLen - 1] != '\n')
    previous = state->out[state->outLen - 1];
  bool escape = false;
  for (const SourceEscape& e : sourceEscapes)
    escape |= e.character == c && (e.previous == 0 || e.previous == previous);
  const char pair[2] = {'~', c};
  return writeMarkupTemplate(escape ? pair : pair + 1, escape ? 2 : 1, 0, state) ? 0 : 1;
}

int skipMarkupChar(const char*, int32_t, int32_t* position, MarkupConverterState*, void*) {
  ++*position;
  return 0;
}

int skipMarkupTarget(const char*, int32_t, MarkupConverterState*, void*) { return 0; }

int wrapMarkupLine(const char* buffer, int32_t length, int32_t index, MarkupConverterState* state,
                   void*) {
  for (const char* p = getMarkupListPrefix(state); *p != 0; p++)
    if (*p == '|') return 0;
  if (buffer[index] != ' ' || index + 1 >= length) return 0;
  const char next = buffer[index + 1];
  return next == '*' || next == '#' || next == '|' || next == '=' ? 0 : 1;
}

int escapeRtfChar(const char* source, int32_t length, int32_t* position,
                  MarkupConverterState* state, void*) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(source) + *position;
  if (s[0] < 0x80) {
    if (int64_t(state->outLen) + 1 >= state->outCap) return 1;
    if (s[0] == '\\' || s[0] == '{' || s[0] == '}') {
      const char pair[2] = {'\\', char(s[0])};
      if (putMarkupBytes(state, pair, 2) != 0) return 1;
    } else if (putMarkupBytes(state, reinterpret_cast<const char*>(s), 1) != 0) {
      return 1;
    }
    ++*position;
    return 0;
  }
  const int n = sequenceLength(s, length - *position);
  if (n == 0) {
    ++*position;
    return 0;
  }
  int32_t code = n == 2 ? ((s[0] & 0x1F) << 6) | (s[1] & 0x3F)
                        : ((s[0] & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F);
  if (code >= 32768) code -= 65536;
  if (int64_t(state->outLen) + 9 >= state->outCap) return 1;
  char text[12] = {'\\', 'u'};
  int w = 2;
  if (code < 0) text[w++] = '-';
  char digits[6];
  int d = 0;
  for (int32_t m = code < 0 ? -code : code; d == 0 || m != 0; m /= 10)
    digits[d++] = char('0' + m % 10);
  while (d > 0) text[w++] = digits[--d];
  text[w++] = '?';
  if (putMarkupBytes(state, text, w) != 0) return 1;
  *position += n;
  return 0;
}

int writeRtfMarkupTarget(const char* target, int32_t length, MarkupConverterState* state,
                         void* data) {
  for (int32_t p = 0; p < length;) {
    const int st = escapeRtfChar(target, length, &p, state, data);
    if (st != 0) return st;
  }
  return 0;
}

int canBreakRtfLine(const char* buffer, int32_t, int32_t index, MarkupConverterState*, void*) {
  return buffer[index] == ' ' ? 2 : 0;
}
