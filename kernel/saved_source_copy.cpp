// The application's source as a saved application writes it: statement by
// statement with the lexer the parser uses, so that a block whose "{@"
// stands on the next line is one statement with its keyword; every data
// statement that begins a line is left out with its block, and the help
// block gets the saved-as line as its last line, once.
#include <cstring>

#include "engine/text/streams.h"
#include "kernel/app_lexer.h"
#include "kernel/saved_data.h"

namespace {

constexpr char SavedAsLine[] = "Saved as OV file (default values are new).";

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isLineEndByte(char c) { return c == '\n' || c == '\r'; }

struct SourceCopy {
  KernelContext* k;
  int fd;
  const char* t;
  int32_t n;
  int32_t copied = 0;  // the bytes before it are written
  void copyTo(int32_t end) {
    if (end <= copied) return;
    writeStreamText(getKernelEngine(k), fd, t + copied, end - copied);
    copied = end;
  }
  void text(const char* bytes) {
    writeStreamText(getKernelEngine(k), fd, bytes, int(std::strlen(bytes)));
  }
};

// The start of the line that holds `at`.
int32_t lineStartOf(const char* t, int32_t at) {
  while (at > 0 && !isLineEndByte(t[at - 1])) at--;
  return at;
}

// The start of the line end just before the line start `at`, or `at`
// itself when the text begins there.
int32_t lineEndBefore(const char* t, int32_t at) {
  if (at >= 2 && t[at - 2] == '\r' && t[at - 1] == '\n') return at - 2;
  return at >= 1 && isLineEndByte(t[at - 1]) ? at - 1 : at;
}

// Past the blanks after `at` and the line end that follows them; `at`
// itself when something else stands on the line.
int32_t pastLineEnd(const char* t, int32_t n, int32_t at) {
  int32_t p = at;
  while (p < n && isBlank(t[p])) p++;
  if (p < n && !isLineEndByte(t[p])) return at;
  return p + lineEndLength(t, n, p);
}

// A data statement from its keyword's line to the line end after its
// block, with the empty line before it that the writer puts there.
void dropDataStatement(SourceCopy& c, int32_t keywordAt, int32_t blockEnd) {
  int32_t from = lineStartOf(c.t, keywordAt);
  int32_t before = lineEndBefore(c.t, from);
  if (before < from && (before == 0 || isLineEndByte(c.t[before - 1]))) from = before;
  c.copyTo(from);
  c.copied = pastLineEnd(c.t, c.n, blockEnd);
}

// Whether the block's text [start, end) ends with the saved-as line.
bool endsWithSavedAsLine(const char* t, int32_t start, int32_t end) {
  while (end > start && (isBlank(t[end - 1]) || isLineEndByte(t[end - 1]))) end--;
  int32_t n = int32_t(sizeof SavedAsLine) - 1;
  if (end - start < n || std::memcmp(t + end - n, SavedAsLine, size_t(n)) != 0) return false;
  int32_t at = end - n;
  while (at > start && isBlank(t[at - 1])) at--;
  return at == start || isLineEndByte(t[at - 1]);
}

// The saved-as line on a line of its own before the "@}" that ends the
// block [start, start + length).
void addSavedAsLine(SourceCopy& c, int32_t start, int32_t length) {
  if (endsWithSavedAsLine(c.t, start, start + length)) return;
  int32_t close = lineStartOf(c.t, start + length);
  if (close <= start) {
    c.copyTo(start + length);
    writeKernelLineEnd(c.k, c.fd);
  } else {
    c.copyTo(close);
  }
  c.text(SavedAsLine);
  writeKernelLineEnd(c.k, c.fd);
}

// Past one token of a statement: a string, a block or a byte.
int32_t pastToken(const char* t, int32_t n, int32_t at) {
  int32_t p = at, start = 0, length = 0, line = 0;
  if (t[at] == '"') return readQuotedString(t, n, &p, nullptr, &start, &length) == 0 ? p : at + 1;
  if (t[at] == '{' && at + 1 < n && t[at + 1] == '@') {
    return readTextBlock(t, n, &p, nullptr, &start, &length, &line) == 0 ? p : n;
  }
  return at + 1;
}

}  // namespace

void writeSavedSourceCopy(KernelContext* k, int fd, const char* text, int32_t length) {
  SourceCopy c{k, fd, text, length};
  bool lineStart = true;
  for (int32_t p = 0;;) {
    if (skipBlanks(text, length, &p, nullptr)) lineStart = true;
    if (p >= length) break;
    int32_t q = p, start = 0, blockLength = 0, line = 0;
    bool data = lineStart && matchApplicationKeyword(text, length, &q, "data");
    bool help = !data && lineStart && matchApplicationKeyword(text, length, &q, "help");
    lineStart = false;
    if ((data || help) &&
        readTextBlock(text, length, &q, nullptr, &start, &blockLength, &line) == 0) {
      if (data) dropDataStatement(c, p, q);
      if (help) addSavedAsLine(c, start, blockLength);
      p = q;
      continue;
    }
    p = pastToken(text, length, p);
  }
  c.copyTo(length);
}
