// Output bookkeeping: raw appends, line wrapping and the accessors through
// which hooks read the converter state.
#include <cstring>

#include "markup/markup_template.h"
#include "markup/markup_utf8.h"

namespace {

// Appends converted text to state->out, keeping outLen, outChars and column in step, and breaks
// lines that have grown too long. putMarkupBytes is the bounded append under appendMarkupRawText
// and copyMarkupSourceRange; wrapMarkupOutput works afterwards on bytes already written, at the
// position findBreak picks. Those two share wrapScanned and wrapBlankTo, which spare a growing
// line repeated scans. The accessors hand out fields of the state, but getMarkupListPrefix builds
// its string in this one static buffer, so a result lasts only until the next call.
char listPrefix[MarkupMaxDepth + 8];

// A kind without a case of its own is shown as '#'.
char levelMarker(int32_t kind) {
  switch (kind) {
    case MarkupLevelBullet:
      return '*';
    case MarkupLevelTerm:
      return ';';
    case MarkupLevelDescription:
    case MarkupLevelIndent:
      return ':';
    case MarkupLevelCell:
    case MarkupLevelHeaderCell:
      return '|';
    default:
      return '#';
  }
}

// The break position on the current line, scanning back from the last byte
// to the line start (or to where an earlier scan found none); a break needs
// a non-blank byte before it on the line, so the indentation of a
// continuation line never becomes a break (a long word stays long).
int32_t findBreak(MarkupConverterState* state, const MarkupOutputFormat* format, int* kind) {
  const char* out = state->out;
  // After a failed scan at outLen 40, a scan at outLen 50 runs from 49 down to 39: byte 39 is
  // tested again because it now has bytes after it.
  const int32_t floor =
      state->wrapScanned > 0 && state->wrapScanned <= state->outLen ? state->wrapScanned - 1 : 0;
  for (int32_t k = state->outLen - 1; k >= floor && !isMarkupLineEndByte(out[k]); k--) {
    if (format->breakTest != nullptr) {
      *kind = format->breakTest(out, state->outLen, k, state, format->breakTestData);
      // Kind 1 gives up the byte at k to the line end, kind 2 keeps it and breaks after it; other
      // results mean no break here.
      if (*kind != 1 && *kind != 2) continue;
    } else if (isMarkupBlankByte(out[k])) {
      *kind = 1;
    } else {
      continue;
    }
    // Bytes below wrapBlankTo are known blanks back to the line start.
    const int32_t known = state->wrapBlankTo <= k ? state->wrapBlankTo : 0;
    int32_t j = k - 1;
    while (j >= known && isMarkupBlankByte(out[j])) j--;
    if (j < known || isMarkupLineEndByte(out[j])) {
      state->wrapBlankTo = k;  // only indentation before it
      break;
    }
    return k;
  }
  state->wrapScanned = state->outLen;
  return -1;
}

}  // namespace

// Returns 1 and writes nothing when the bytes don't fit; filling the buffer exactly is allowed. A
// line end among the bytes does not reset column.
int putMarkupBytes(MarkupConverterState* state, const char* bytes, int32_t count) {
  if (count <= 0) return 0;
  if (int64_t(state->outLen) + count > state->outCap) return 1;
  std::memmove(state->out + state->outLen, bytes, size_t(count));
  for (int32_t k = 0; k < count; k++)
    state->outChars += markupByteUnits(static_cast<unsigned char>(bytes[k]));
  state->outLen += count;
  state->column += count;
  return 0;
}

int wrapMarkupOutput(MarkupConverterState* state, const MarkupOutputFormat* format) {
  if (format == nullptr || format->wrapWidth <= 0 || state->column < format->wrapWidth) return 0;
  int kind = 0;
  const int32_t at = findBreak(state, format, &kind);
  // Finding no break is not an error: the line simply stays too long.
  if (at < 0) return 0;
  const bool second = state->eol[0] != 0 && state->eol[1] != 0;
  const int32_t indent = state->indent > 0 ? state->indent : 0;
  // With kind 1 the first line-end byte overwrites the blank and needs no room. With outLen 76, a
  // blank at 70, indent 2 and a one-byte line end, insert is 2, tail 5 and the new column 7.
  const int32_t insert = (second ? 1 : 0) + (kind == 2 ? 1 : 0) + indent;
  if (int64_t(state->outLen) + insert > state->outCap) return 1;
  const int32_t tail = state->outLen - at - 1;
  char* out = state->out;
  // The tail has to move first, since the line end and indentation are written over its old place.
  std::memmove(out + at + 1 + insert, out + at + 1, size_t(tail));
  int32_t w = at;
  if (kind == 2) w++;
  out[w++] = state->eol[0];
  if (second) out[w++] = state->eol[1];
  std::memset(out + w, ' ', size_t(indent));
  state->outLen += insert;
  state->outChars += insert;
  state->column = indent + tail;
  state->wrapScanned = 0;
  state->wrapBlankTo = 0;
  return 0;
}

int32_t getMarkupOutputByteCount(const MarkupConverterState* state) { return state->outLen; }
int32_t getMarkupOutputCharCount(const MarkupConverterState* state) { return state->outChars; }

void getMarkupLinkTarget(const MarkupConverterState* state, int32_t* offset, int32_t* length) {
  // srcBase turns an offset in the current source, which re-parsing replaces, into one in the text
  // as first given.
  if (offset != nullptr) *offset = state->srcBase + state->targetStart;
  if (length != nullptr) *length = state->targetLen;
}

void getMarkupOutput(const MarkupConverterState* state, char** buffer, int32_t* length) {
  // This is the live buffer, not a copy; reparseMarkupOutput points state->out at the other half.
  if (buffer != nullptr) *buffer = state->out;
  if (length != nullptr) *length = state->outLen;
}

const char* getMarkupListPrefix(const MarkupConverterState* state) {
  int32_t n = 0;
  // Character d stands for nesting[d], which writeMarkupTemplate relies on when it looks up a
  // level by its prefix index.
  for (int32_t d = 0; d < state->depth && d < MarkupMaxDepth; d++)
    listPrefix[n++] = levelMarker(state->nesting[d]);
  listPrefix[n] = 0;
  return listPrefix;
}

void getMarkupSettings(const MarkupConverterState* state, const MarkupOutputFormat** format,
                       int32_t* options, int32_t* fontSize) {
  if (format != nullptr) *format = state->format;
  if (options != nullptr) *options = state->options;
  if (fontSize != nullptr) *fontSize = state->fontSize;
}

int32_t getMarkupReadPosition(const MarkupConverterState* state) { return state->pos; }

void getMarkupScratchArea(const MarkupConverterState* state, char** area, int32_t* length) {
  if (area != nullptr) *area = state->src + state->srcLen;
  if (length != nullptr) *length = state->outCap - state->srcLen;
}

int appendMarkupRawText(MarkupConverterState* state, const char* text, int32_t length) {
  if (length < 0) length = static_cast<int32_t>(std::strlen(text));
  if (putMarkupBytes(state, text, length) != 0) return 1;
  // Wrapping counts afresh after raw text, whatever its length.
  state->column = 0;
  return 0;
}

int copyMarkupSourceRange(int32_t count, int write, int hook, MarkupConverterState* state) {
  // Comparing count with what is left avoids overflow in pos + count when count is huge.
  const int32_t end = count < state->srcLen - state->pos ? state->pos + count : state->srcLen;
  const MarkupOutputFormat* format = state->format;
  while (state->pos < end) {
    const int32_t bad = write ? markupBadBytesAt(state->src, end, state->pos) : 0;
    if (bad > 0) {
      const int st =
          writeMarkupReplacement(hook && format != nullptr ? format->charHook : nullptr,
                                 format != nullptr ? format->charHookData : nullptr, state);
      if (st != 0) return st;
      state->pos += bad;
      continue;
    }
    if (write && hook && format != nullptr && format->charHook != nullptr) {
      const int32_t before = state->pos;
      const int st = format->charHook(state->src, end, &state->pos, state, format->charHookData);
      if (st != 0) return st;
      // A hook that leaves pos where it was would keep the loop from ending, so one byte is
      // skipped for it.
      if (state->pos <= before) state->pos = before + 1;
    } else {
      if (write && putMarkupBytes(state, state->src + state->pos, 1) != 0) return 1;
      state->pos++;
    }
  }
  return 0;
}

void resetMarkupOutput(MarkupConverterState* state) {
  state->outLen = 0;
  // Both are offsets into the discarded output and would mislead findBreak once new text grew past
  // them.
  state->wrapScanned = 0;
  state->wrapBlankTo = 0;
}
