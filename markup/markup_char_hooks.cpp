// Character hooks of the built-in formats.
#include "markup/markup_char_hooks.h"

#include <cstdio>
#include <cstring>

#include "markup/markup_template.h"
#include "markup/markup_utf8.h"

// The control characters that XML and HTML do not allow as text (all but
// tab, line feed and carriage return), written as U+FFFD.
#define MARKUP_CONTROL_ESCAPES                                          \
  {'\x01', markupReplacementChar}, {'\x02', markupReplacementChar},     \
      {'\x03', markupReplacementChar}, {'\x04', markupReplacementChar}, \
      {'\x05', markupReplacementChar}, {'\x06', markupReplacementChar}, \
      {'\x07', markupReplacementChar}, {'\x08', markupReplacementChar}, \
      {'\x0B', markupReplacementChar}, {'\x0C', markupReplacementChar}, \
      {'\x0E', markupReplacementChar}, {'\x0F', markupReplacementChar}, \
      {'\x10', markupReplacementChar}, {'\x11', markupReplacementChar}, \
      {'\x12', markupReplacementChar}, {'\x13', markupReplacementChar}, \
      {'\x14', markupReplacementChar}, {'\x15', markupReplacementChar}, \
      {'\x16', markupReplacementChar}, {'\x17', markupReplacementChar}, \
      {'\x18', markupReplacementChar}, {'\x19', markupReplacementChar}, \
      {'\x1A', markupReplacementChar}, {'\x1B', markupReplacementChar}, \
      {'\x1C', markupReplacementChar}, {'\x1D', markupReplacementChar}, \
      {'\x1E', markupReplacementChar}, {'\x1F', markupReplacementChar}, \
      {'\x7F', markupReplacementChar}, {                                \
    '\0', markupReplacementChar                                         \
  }

const MarkupCharEscape markupHtmlEntities[] = {
    {'<', "&lt;"},  {'>', "&gt;"},          {'"', "&quot;"},
    {'&', "&amp;"}, MARKUP_CONTROL_ESCAPES, {0, nullptr},
};

// Every character that LaTeX reads as markup; brackets too, as text right
// after \item or \\ would be read as an optional argument.
const MarkupCharEscape markupLatexEscapes[] = {
    {'#', "\\#"},
    {'$', "\\$"},
    {'%', "\\%"},
    {'&', "\\&"},
    {'_', "\\_"},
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
    {'[', "{[}"},
    {']', "{]}"},
    // TeX refuses most control characters.
    MARKUP_CONTROL_ESCAPES,
    {0, nullptr},
};

// Preformatted text stands in an alltt block, where only the backslash and
// braces are markup, so no text can end the block early (as
// "\end{verbatim}" ends a verbatim block); quotes stay straight.
const MarkupCharEscape markupLatexPreEscapes[] = {
    {'\\', "\\textbackslash{}"},
    {'{', "\\{"},
    {'}', "\\}"},
    {'`', "\\textasciigrave{}"},
    {'\'', "\\textquotesingle{}"},
    MARKUP_CONTROL_ESCAPES,
    {0, nullptr},
};

// A link target is read as a URL: '#', '%' and '&' are escaped; braces,
// backslashes and '^' (TeX reads "^^" as a character code) are
// percent-encoded; the rest stays as it is.
const MarkupCharEscape markupLatexTargetEscapes[] = {
    {'#', "\\#"},   {'%', "\\%"},   {'&', "\\&"},   {'\\', "\\%5C"},
    {'{', "\\%7B"}, {'}', "\\%7D"}, {'^', "\\%5E"}, {0, nullptr},
};

namespace {

// The markup characters that would read back as markup after the given
// previous output byte (0 stands for any byte; a line feed for a line's
// start; any other, a marker character of the text written as it is),
// unless an option makes that markup text. ">>" ends only a plugin call's
// body, which the rewrite never writes: it needs no escape but '~'.
struct SourceEscape {
  char character;
  char previous;
  int32_t disabledBy;
};
constexpr SourceEscape sourceEscapes[] = {
    {'*', '\n', 0},
    {'#', '\n', 0},
    {';', '\n', MarkupOptionNoDefinitionLists},
    {':', '\n', 0},
    {'=', '\n', 0},
    {'-', '\n', MarkupOptionNoRule},
    {'*', '*', MarkupOptionNoBold},
    {'/', '/', MarkupOptionNoItalic},
    {'#', '#', MarkupOptionNoMonospace},
    {'_', '_', MarkupOptionNoUnderline},
    {'^', '^', MarkupOptionNoScripts},
    {',', ',', MarkupOptionNoScripts},
    {'[', '[', MarkupOptionNoLinks},
    {']', ']', MarkupOptionNoLinks},
    {'{', '{', 0},
    {'}', '}', 0},
    {'<', '<', MarkupOptionNoPlugins},
    {'>', '>', MarkupOptionNoEscape},
    {'\\', '\\', 0},
    {'=', '=', 0},
    {'=', '|', MarkupOptionNoTables},
    {'~', 0, MarkupOptionNoEscape},
    {'|', 0, MarkupOptionNoTables},
};

bool inCell(const MarkupConverterState* state) {
  return state->depth > 0 && (state->nesting[state->depth - 1] == MarkupLevelCell ||
                              state->nesting[state->depth - 1] == MarkupLevelHeaderCell);
}

// Whether the output ends in a heading's opening run.
bool atHeadingRun(const MarkupConverterState* state) {
  int32_t k = state->outLen;
  while (k > 0 && state->out[k - 1] == '=') k--;
  return state->inHeading != 0 && k < state->outLen &&
         (k == 0 || isMarkupLineEndByte(state->out[k - 1]));
}

// Whether the character c, written after `previous`, would read as markup.
// With '~' the table holds as it is (the escape costs nothing); without it,
// only where the character would read as markup under the options and in
// its place, as its escape there is a construct of its own.
bool readsAsMarkup(char c, char previous, const MarkupConverterState* state) {
  const bool tilde = (state->options & MarkupOptionNoEscape) == 0;
  for (const SourceEscape& e : sourceEscapes) {
    if (e.character != c || (e.previous != 0 && e.previous != previous)) continue;
    if (tilde) return true;
    if ((state->options & e.disabledBy) != 0) continue;
    // A marker's character pairs only with one of the text: the reader
    // took a template's with its template, but for a heading's opening run.
    const bool pair = e.previous == c;
    if (pair && state->bareMarkerEnd != state->outLen && !(c == '=' && atHeadingRun(state)))
      continue;
    // "]]" ends only an open link, "==" only a heading; "|=" begins a
    // header cell only where a cell begins, not after a separator.
    if (c == ']' && (state->openStyles & (1 << MarkupStyleLink)) == 0) continue;
    // "}}" ends only an open image, "}}}" alone on a line a preformatted
    // block; '|' is a cell's marker only at a line's start and in a cell.
    if (pair && c == '}' && (state->openStyles & (1 << MarkupStyleImage)) == 0 &&
        !(state->outLen >= 2 && state->out[state->outLen - 2] == '}' &&
          (state->outLen == 2 || isMarkupLineEndByte(state->out[state->outLen - 3]))))
      continue;
    if (c == '|' && previous != '\n' && !inCell(state)) continue;
    if (pair && c == '=' && state->inHeading == 0) continue;
    if (c == '=' && previous == '|' && !(inCell(state) && state->outLen == state->cellTextStart))
      continue;
    return true;
  }
  // Inside a term a ':' would begin its description.
  return c == ':' && state->depth > 0 && state->nesting[state->depth - 1] == MarkupLevelTerm;
}

// The characters whose doubled form is markup.
constexpr char pairedMarkers[] = "*/_^,#[]{}<>\\=";

bool atOutputLineStart(const MarkupConverterState* state) {
  return state->outLen == 0 || isMarkupLineEndByte(state->out[state->outLen - 1]);
}

// A man page character as groff reads it: \e for the backslash, \(dq for a
// double quote (it would end a quoted argument), \& before a '.' or '\''
// that starts a line (else a request), and \[uXXXX] for every other
// character, as the input is read byte by byte.
int writeManChar(const char* source, int32_t length, int32_t* position,
                 MarkupConverterState* state) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(source) + *position;
  char text[16];
  int w = 0;
  int n = 1;
  if (s[0] >= 0x80) {
    const int32_t code = decodeMarkupUtf8(s, length - *position, &n);
    w = std::snprintf(text, sizeof text, "\\[u%04X]", unsigned(code));
  } else if ((s[0] < 0x20 && s[0] != '\t' && s[0] != '\n' && s[0] != '\r') || s[0] == 0x7F) {
    w = std::snprintf(text, sizeof text, "\\[uFFFD]");  // groff refuses control characters
  } else if (s[0] == '\\') {
    w = 2, text[0] = '\\', text[1] = 'e';
  } else if (s[0] == '"') {
    w = 4, std::memcpy(text, "\\(dq", 4);
  } else {
    if ((s[0] == '.' || s[0] == '\'') && atOutputLineStart(state))
      w = 2, text[0] = '\\', text[1] = '&';
    text[w++] = char(s[0]);
  }
  if (putMarkupBytes(state, text, w) != 0) return 1;
  *position += n;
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

int escapeXmlCharByTable(const char* source, int32_t length, int32_t* position,
                         MarkupConverterState* state, void* data) {
  // U+FFFE and U+FFFF are no XML characters either.
  const int32_t p = *position;
  if (p + 3 <= length && std::memcmp(source + p, "\xEF\xBF", 2) == 0 &&
      (source[p + 2] == '\xBE' || source[p + 2] == '\xBF')) {
    *position += 3;
    return putMarkupBytes(state, markupReplacementChar, 3);
  }
  return escapeMarkupCharByTable(source, length, position, state, data);
}

int escapeXmlTargetByTable(const char* target, int32_t length, MarkupConverterState* state,
                           void* data) {
  for (int32_t p = 0; p < length;) {
    const int st = escapeXmlCharByTable(target, length, &p, state, data);
    if (st != 0) return st;
  }
  return 0;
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
  const bool escape = state->verbatimNowiki == 0 && readsAsMarkup(c, previous, state);
  char escaped[8];
  const int32_t n = escape ? escapeMarkupChar(c, previous, state, escaped) : 1;
  if (!escape) escaped[0] = c;
  if (!writeMarkupTemplate(escaped, n, 0, state)) return 1;
  // A template written next (a style's marker, a link, a line break, a
  // heading's closing run) may begin with this character and pair with it:
  // the template writer escapes it then.
  if (!escape && state->verbatimNowiki == 0 &&
      (c == ':' || std::strchr(pairedMarkers, c) != nullptr))
    state->bareMarkerEnd = state->outLen;
  state->textEnd = state->outLen;
  return 0;
}

int32_t escapeMarkupChar(char c, char previous, const MarkupConverterState* state, char* text) {
  const int32_t options = state->options;
  if ((options & MarkupOptionNoEscape) == 0) {
    text[0] = '~';
    text[1] = c;
    return 2;
  }
  // Without '~' the character goes in inline nowiki, which writes nothing
  // unless it shows as monospace (outside monospace) or stands in an
  // image's alternative text (which some readers keep plain, reading no
  // nowiki there): then, inside a line, an empty plugin call keeps it apart
  // from the character before it.
  const bool nowikiShows = ((options & MarkupOptionNowikiMonospace) != 0 &&
                            (state->openStyles & (1 << MarkupStyleMonospace)) == 0) ||
                           (state->openStyles & (1 << MarkupStyleImage)) != 0;
  if (nowikiShows && (options & MarkupOptionNoPlugins) == 0 && previous != '\n' &&
      previous != '<') {
    std::memcpy(text, "<<>>", 4);
    text[4] = c;
    return 5;
  }
  std::memcpy(text, "{{{", 3);
  text[3] = c;
  std::memcpy(text + 4, "}}}", 3);
  return 7;
}

int writeMarkupRewriteTarget(const char* target, int32_t length, MarkupConverterState* state,
                             void*) {
  // The span that no line break may enter runs from the first target of
  // the line to this one's end.
  bool sameLine = state->targetOutEnd >= 0;
  for (int32_t k = state->targetOutEnd; sameLine && k < state->outLen; k++)
    sameLine = !isMarkupLineEndByte(state->out[k]);
  if (!sameLine) state->targetOutStart = state->outLen;
  // A target that begins with '{' right after the marker would join it
  // ("{{{"): a blank, which the reader skips, keeps them apart. Not
  // inside the target (after a replaced ill-formed part), where it would
  // be the target's own.
  const bool afterMarker = state->outLen > 0 && (state->out[state->outLen - 1] == '{' ||
                                                 state->out[state->outLen - 1] == '[');
  if (length > 0 && target[0] == '{' && afterMarker && putMarkupBytes(state, " ", 1) != 0) return 1;
  if (putMarkupBytes(state, target, length) != 0) return 1;
  state->targetOutEnd = state->outLen;
  return 0;
}

int escapeMarkupPreChar(const char* source, int32_t length, int32_t* position,
                        MarkupConverterState* state, void*) {
  const int32_t p = *position;
  ++*position;
  if (p + 3 <= length && std::memcmp(source + p, "}}}", 3) == 0) {
    // Only blanks before it on the line: the reader would end the block
    // there, or drop one space of them.
    int32_t k = state->outLen;
    while (k > 0 && state->out[k - 1] == ' ') k--;
    if ((k == 0 || isMarkupLineEndByte(state->out[k - 1])) && putMarkupBytes(state, " ", 1) != 0)
      return 1;
  }
  return putMarkupBytes(state, source + p, 1);
}

int skipMarkupChar(const char*, int32_t, int32_t* position, MarkupConverterState*, void*) {
  ++*position;
  return 0;
}

int skipMarkupTarget(const char*, int32_t, MarkupConverterState*, void*) { return 0; }

int wrapMarkupLine(const char* buffer, int32_t length, int32_t index, MarkupConverterState* state,
                   void*) {
  // A heading, like a table row, must stay on one line to read back; so
  // must every line where each line is a paragraph of its own.
  if (state->inHeading != 0 || (state->options & MarkupOptionLinePerParagraph) != 0) return 0;
  for (const char* p = getMarkupListPrefix(state); *p != 0; p++)
    if (*p == '|') return 0;
  if (buffer[index] != ' ' || index + 1 >= length) return 0;
  // Nor right after a description's ':' on its term's line: its reader
  // would begin the description with a blank.
  if (index > 0 && buffer[index - 1] == ':') return 0;
  // Nor inside a link's or image's target.
  if (index >= state->targetOutStart && index < state->targetOutEnd) return 0;
  // Nor right after a list prefix: the item's text stays on its line.
  int32_t k = index - 1;
  while (k >= 0 && index - k <= MarkupMaxDepth && std::strchr("*#;:", buffer[k]) != nullptr &&
         buffer[k] != 0)
    k--;
  if (k < index - 1 && (k < 0 || isMarkupLineEndByte(buffer[k]))) return 0;
  // Nor before what reads as markup at a line start: a list, table,
  // heading, description or indentation marker, a rule, a preformatted
  // block or its end, a block plugin, or a line break (which there keeps
  // the line start, so that a line end after it would end the block).
  return std::strchr("*#|=:;-{}<\\", buffer[index + 1]) != nullptr ? 0 : 1;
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
  int n = 0;
  const int32_t code = decodeMarkupUtf8(s, length - *position, &n);
  // RTF's \uN takes one UTF-16 unit as a signed 16-bit number: a character
  // above U+FFFF is written as its surrogate pair.
  int32_t units[2] = {code, 0};
  int count = 1;
  if (code >= 0x10000) {
    units[0] = 0xD800 + ((code - 0x10000) >> 10);
    units[1] = 0xDC00 + ((code - 0x10000) & 0x3FF);
    count = 2;
  }
  if (int64_t(state->outLen) + 9 * count >= state->outCap) return 1;
  char text[24];
  int w = 0;
  for (int k = 0; k < count; k++) {
    const int32_t unit = units[k] >= 32768 ? units[k] - 65536 : units[k];
    text[w++] = '\\';
    text[w++] = 'u';
    if (unit < 0) text[w++] = '-';
    char digits[6];
    int d = 0;
    for (int32_t m = unit < 0 ? -unit : unit; d == 0 || m != 0; m /= 10)
      digits[d++] = char('0' + m % 10);
    while (d > 0) text[w++] = digits[--d];
    text[w++] = '?';
  }
  if (putMarkupBytes(state, text, w) != 0) return 1;
  *position += n;
  return 0;
}

int writeRtfMarkupTarget(const char* target, int32_t length, MarkupConverterState* state,
                         void* data) {
  for (int32_t p = 0; p < length;) {
    // The target stands in quotes in the field instruction: a quote of its
    // own would end it and let the rest read as field switches.
    if (target[p] == '"') {
      if (putMarkupBytes(state, "%22", 3) != 0) return 1;
      p++;
      continue;
    }
    const int st = escapeRtfChar(target, length, &p, state, data);
    if (st != 0) return st;
  }
  return 0;
}

int canBreakRtfLine(const char* buffer, int32_t, int32_t index, MarkupConverterState*, void*) {
  return buffer[index] == ' ' ? 2 : 0;
}

int escapeManChar(const char* source, int32_t length, int32_t* position,
                  MarkupConverterState* state, void*) {
  return writeManChar(source, length, position, state);
}

int canBreakManLine(const char* buffer, int32_t length, int32_t index, MarkupConverterState* state,
                    void*) {
  if (buffer[index] != ' ' || index + 1 >= length) return 0;
  // The next line must not start as a request, nor with a blank (a break).
  const char next = buffer[index + 1];
  if (next == '.' || next == '\'' || isMarkupBlankByte(next)) return 0;
  // A request line (a heading, a tag) is never broken: its rest would be text.
  const int32_t lineStart = length - state->column;
  if (lineStart >= 0 && lineStart < length &&
      (lineStart == 0 || isMarkupLineEndByte(buffer[lineStart - 1])))
    return buffer[lineStart] == '.' ? 0 : 1;
  return 1;
}

int writeLatexMarkupTarget(const char* target, int32_t length, MarkupConverterState* state, void*) {
  for (int32_t p = 0; p < length;) {
    const unsigned char byte = static_cast<unsigned char>(target[p]);
    if (byte < 0x80 && byte >= 0x20 && byte != 0x7F) {
      const int st = escapeMarkupCharByTable(
          target, length, &p, state, const_cast<MarkupCharEscape*>(markupLatexTargetEscapes));
      if (st != 0) return st;
      continue;
    }
    // Bytes of non-ASCII characters and control characters are
    // percent-encoded, as a URL holds them.
    const char hex[] = "0123456789ABCDEF";
    const char text[4] = {'\\', '%', hex[byte >> 4], hex[byte & 15]};
    if (putMarkupBytes(state, text, 4) != 0) return 1;
    p++;
  }
  return 0;
}
