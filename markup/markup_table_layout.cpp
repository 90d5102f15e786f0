#include "markup/markup_table_layout.h"

#include "markup/markup_format.h"
#include "markup/markup_template.h"

namespace {

// A line of text at 12 points (the largest size) less a paragraph's
// indentation holds about 62 characters, the space around a column about
// two. Text is counted in characters of its source, markup included, so
// the estimate errs towards wrapping.
constexpr int32_t LineChars = 62;
constexpr int32_t ColumnGapChars = 2;

struct ColumnText {
  int32_t longest;  // characters of the longest cell
  int32_t word;     // characters of the longest word
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// One cell's characters and longest word, from `q` up to its '|' or line end.
ColumnText measureCell(const char* s, int32_t n, int32_t* q) {
  ColumnText cell{0, 0};
  int32_t chars = 0, word = 0, blanks = 0;
  for (; *q < n && s[*q] != '|' && !isMarkupLineEndByte(s[*q]); ++*q) {
    const unsigned char b = static_cast<unsigned char>(s[*q]);
    if ((b & 0xC0) == 0x80) continue;  // a continuation byte of a character
    if (isBlank(s[*q])) {
      word = 0;
      if (chars > 0) blanks++;
      continue;
    }
    chars += blanks + 1;
    blanks = 0;
    if (++word > cell.word) cell.word = word;
  }
  // A character more for a word set wider than the estimate (bold, capitals).
  if (cell.word > 0) cell.word++;
  cell.longest = chars > cell.word ? chars : cell.word;
  return cell;
}

// A row line from `q` (its first '|'): widens `text` per column; returns
// the number of '|' bytes that open a cell (at most the row's cells).
int32_t measureRow(const char* s, int32_t n, int32_t* q, ColumnText* text) {
  int32_t bars = 0;
  while (*q < n && !isMarkupLineEndByte(s[*q])) {
    if (s[*q] != '|') {
      ++*q;
      continue;
    }
    ++*q;
    if (*q < n && s[*q] == '=') ++*q;
    int32_t after = *q;
    skipMarkupBlanks(s, n, &after);
    // A row's closing '|' (the first opens a cell, even an empty one).
    if (bars > 0 && (after >= n || isMarkupLineEndByte(s[after]))) {
      *q = after;
      break;
    }
    const ColumnText cell = measureCell(s, n, q);
    if (bars < MarkupShareColumns) {
      ColumnText& column = text[bars];
      if (cell.longest > column.longest) column.longest = cell.longest;
      if (cell.word > column.word) column.word = cell.word;
    }
    bars++;
  }
  return bars;
}

// Each column gets at least its longest word (where the words together
// fit), the rest of the line goes to the columns by what they still lack.
void shareColumns(const ColumnText* text, int32_t columns, int16_t* shares) {
  const int32_t measured = columns < MarkupShareColumns ? columns : MarkupShareColumns;
  int64_t widest = 0, words = 0;
  for (int32_t k = 0; k < measured; k++) {
    widest += text[k].longest;
    words += text[k].word < text[k].longest ? text[k].word : text[k].longest;
  }
  if (widest + int64_t(ColumnGapChars) * columns <= LineChars) return;  // fits: 'l' columns
  const int64_t line = LineChars - int64_t(ColumnGapChars) * columns;
  const int64_t room = line > words ? line - words : 0;
  const int64_t lack = widest - words;
  const int64_t whole = room > 0 ? line : words;
  if (whole <= 0) return;
  for (int32_t k = 0; k < measured; k++) {
    const int64_t word = text[k].word < text[k].longest ? text[k].word : text[k].longest;
    const int64_t extra = lack > 0 ? room * (text[k].longest - word) / lack : 0;
    const int64_t share = (word + extra) * 1000 / whole;
    shares[k] = static_cast<int16_t>(text[k].longest > 0 && share < 1 ? 1 : share);
  }
}

// The position after a plugin call whose marker ("<<" or '<<<') is at q:
// the reader takes its body to the first closing marker.
int32_t afterPluginCall(const char* s, int32_t n, int32_t q) {
  const int32_t width = q + 2 < n && s[q + 2] == '<' ? 3 : 2;
  for (int32_t k = q + width; k + width <= n; k++) {
    int32_t m = 0;
    while (m < width && s[k + m] == '>') m++;
    if (m == width) return k + width;
  }
  return n;
}

// At least the cells of the table's widest row: a row goes on over a line
// end where the next line begins with a style, a link or a plugin call, or
// where a plugin call's body or a link's or image's target spans it, so
// the lines up to the next row or blank line count with it.
int32_t rowCellBound(const char* s, int32_t n, int32_t position, int32_t options) {
  int32_t bars = 0, widest = 0;
  bool target = false;  // a link's or image's target, which a '|' ends
  for (int32_t q = position; q < n;) {
    if (q > position && isMarkupLineEndByte(s[q - 1])) {
      skipMarkupBlanks(s, n, &q);
      if (q >= n || isMarkupLineEndByte(s[q])) break;
      if (s[q] == '|' && !target) bars = 0;
    }
    const char c = s[q];
    if ((c == '[' || c == '{') && q + 1 < n && s[q + 1] == c) target = true;
    if (c == '|' || ((c == ']' || c == '}') && q + 1 < n && s[q + 1] == c)) target = false;
    if (c == '~' && (options & MarkupOptionNoEscape) == 0 && q + 1 < n) {
      q += 2;
      continue;
    }
    if (c == '<' && (options & MarkupOptionNoPlugins) == 0 && q + 2 < n && s[q + 1] == '<') {
      q = afterPluginCall(s, n, q);
      continue;
    }
    if (c == '|' && ++bars > widest) widest = bars;
    q++;
  }
  return widest;
}

}  // namespace

void measureMarkupTable(const char* s, int32_t n, int32_t position, MarkupConverterState* st) {
  ColumnText text[MarkupShareColumns] = {};
  // The first row begins at the table's first '|', which may stand after
  // other text of its line (a rule, a plugin call).
  int32_t line = position < n ? position : n;
  int32_t widest = 0;
  while (line < n) {
    int32_t q = line;
    skipMarkupBlanks(s, n, &q);
    if (q >= n || s[q] != '|') break;
    const int32_t bars = measureRow(s, n, &q, text);
    if (bars > widest) widest = bars;
    if (q < n) q += s[q] == '\r' && q + 1 < n && s[q + 1] == '\n' ? 2 : 1;
    line = q;
  }
  for (int16_t& share : st->columnShares) share = 0;
  shareColumns(text, widest + 1, st->columnShares);
  const int32_t bound = rowCellBound(s, n, position, st->options);
  st->columns = (bound > widest ? bound : widest) + 1;
}

int32_t markupCellShare(const MarkupConverterState* st) {
  const int32_t k = st->cellNumber - 1;
  return k >= 0 && k < MarkupShareColumns ? st->columnShares[k] : 0;
}
