// Plugins called by "<<" markup and the re-parsing of extension output.
#include <cstring>

#include "markup/markup_inline.h"
#include "markup/markup_tokenizer.h"

namespace {

// The name after the marker: from the first non-blank to the next blank,
// CR, LF or '>'.
void readName(const char* s, int32_t n, int32_t* p, int32_t* start, int32_t* length) {
  skipMarkupBlanks(s, n, p);
  *start = *p;
  while (*p < n && !isMarkupBlankByte(s[*p]) && !isMarkupLineEndByte(s[*p]) && s[*p] != '>') ++*p;
  *length = *p - *start;
}

// Double and triple markers have separate sets of names. An entry "toc" matches only "toc", but
// with the prefix flag it matches "toc2" as well.
bool entryMatches(const MarkupPlugin& e, const char* name, int32_t length, bool triple) {
  if (((e.flags & MarkupPluginTriple) != 0) != triple) return false;
  const int32_t n = static_cast<int32_t>(std::strlen(e.name));
  if (n > length || (n < length && (e.flags & MarkupPluginPrefix) == 0)) return false;
  return std::memcmp(e.name, name, size_t(n)) == 0;
}

// The first match wins, so a prefix entry "a" placed before "ab" also takes calls to "ab". The
// table ends at a null name.
int findEntry(const char* name, int32_t length, bool triple, const MarkupOutputFormat* format) {
  if (format->pluginTable == nullptr || length == 0) return -1;
  for (int k = 0; format->pluginTable[k].name != nullptr; k++)
    if (entryMatches(format->pluginTable[k], name, length, triple)) return k;
  return -1;
}

bool closerAt(const char* s, int32_t n, int32_t q, int32_t width) {
  // A marker cut off by the end of the text does not count, and the bytes past n are not read.
  if (q + width > n) return false;
  for (int32_t k = 0; k < width; k++)
    if (s[q + k] != '>') return false;
  return true;
}

// Body end and the position after the closing marker.
void findBodyEnd(const char* s, int32_t n, int32_t start, bool block, int32_t width,
                 int32_t* bodyEnd, int32_t* resume) {
  for (int32_t q = start; q < n; q++) {
    // The body's first byte counts as a line start, so a block call may be closed at once with an
    // empty body. An inline body ends at the first run that fits: "a>>>" with width 2 gives the
    // body "a" and leaves one '>' to be read.
    const bool lineStart = q == start || isMarkupLineEndByte(s[q - 1]);
    if (block ? lineStart && closerAt(s, n, q, width) && isMarkupRestBlank(s, n, q + width)
              : closerAt(s, n, q, width)) {
      *bodyEnd = q;
      *resume = q + width;
      // A line end just before the closing marker is not part of the body.
      if (*bodyEnd > start && s[*bodyEnd - 1] == '\n') --*bodyEnd;
      // Testing LF before CR removes one whole CR LF pair; a blank line before it stays in the
      // body.
      if (*bodyEnd > start && s[*bodyEnd - 1] == '\r') --*bodyEnd;
      return;
    }
  }
  *bodyEnd = n;
  *resume = n;
}

}  // namespace

// Position is passed by value, so looking a plugin up consumes nothing; -1 means no entry matches.
int findMarkupPlugin(const char* source, int32_t length, int32_t position, bool triple,
                     const MarkupOutputFormat* format) {
  int32_t start = 0, nameLength = 0;
  readName(source, length, &position, &start, &nameLength);
  return findEntry(source + start, nameLength, triple, format);
}

// Expects state->pos just after the opening marker and leaves it after the closing one. A call to
// an unknown name is dropped with its body and still returns 0.
int runMarkupPlugin(bool block, bool triple, int32_t, const MarkupOutputFormat* format,
                    MarkupConverterState* state, bool* reparse) {
  *reparse = false;
  const char* s = state->src;
  const int32_t n = state->srcLen;
  int32_t p = state->pos, nameStart = 0, nameLength = 0;
  readName(s, n, &p, &nameStart, &nameLength);
  skipMarkupBlanks(s, n, &p);
  // One line end after the name belongs to the call, not to the body.
  if (p < n && s[p] == '\r') p++;
  if (p < n && s[p] == '\n') p++;
  int32_t bodyEnd = n, resume = n;
  findBodyEnd(s, n, p, block, triple ? 3 : 2, &bodyEnd, &resume);
  // No closing marker: the rest of the text is the body.
  if (bodyEnd == n && state->unclosedAt < 0)
    state->unclosedAt = state->srcBase + state->pos - (triple ? 3 : 2);
  // Set before the hook runs, so getMarkupReadPosition tells the hook where reading will go on.
  state->pos = resume;
  const int k = findEntry(s + nameStart, nameLength, triple, format);
  if (k < 0) return 0;
  const MarkupPlugin& e = format->pluginTable[k];
  if (e.hook != nullptr)
    MARKUP_TRY(e.hook(s + nameStart, nameLength, s + p, bodyEnd - p, state, e.data));
  *reparse = (e.flags & MarkupPluginReparse) != 0;
  return 0;
}

// Puts the output written since savedLength in front of the unread source, makes that the new
// source and swaps the halves. With outLen 120, savedLength 100, pos 30 and a source of 80 bytes,
// written is 20 and rest 50: the new source has 70 bytes, and output resumes at 100 in the other
// half.
int reparseMarkupOutput(char** source, int32_t* sourceLength, MarkupConverterState* state,
                        int32_t* copiedPrefix, int32_t savedLength) {
  const int32_t half = state->outCap;
  char* outHalf = state->out;
  // The halves lie side by side; the source sits inside the other one.
  char* srcHalf = outHalf > *source ? outHalf - half : outHalf + half;
  const int32_t rest = *sourceLength - state->pos;
  const int32_t written = state->outLen - savedLength;
  if (rest < 0 || int64_t(state->outLen) + rest > half) return 1;
  // The unread rest must be moved out before the prefix copy below, which may overwrite it in
  // srcHalf.
  std::memmove(outHalf + state->outLen, *source + state->pos, size_t(rest));
  // The new text is converted again: its characters are counted then.
  for (int32_t k = savedLength; k < state->outLen; k++)
    state->outChars -= markupByteUnits(static_cast<unsigned char>(outHalf[k]));
  // Both halves already agree up to *copiedPrefix, so only the bytes after it are copied.
  if (savedLength > *copiedPrefix)
    std::memcpy(srcHalf + *copiedPrefix, outHalf + *copiedPrefix,
                size_t(savedLength - *copiedPrefix));
  *copiedPrefix = savedLength;
  // Keeps reported offsets steady for the rest: in the example the base grows by 10, and the first
  // unread byte, once at 30, is now at 20.
  state->srcBase += state->pos - written;
  *source = outHalf + savedLength;
  *sourceLength = written + rest;
  state->pos = 0;
  state->out = srcHalf;
  state->outLen = savedLength;
  // Marks past the kept prefix would describe text that is about to be written anew.
  if (state->wrapScanned > savedLength) state->wrapScanned = savedLength;
  if (state->wrapBlankTo > savedLength) state->wrapBlankTo = savedLength;
  return 0;
}
