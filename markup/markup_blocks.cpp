// Block structure: headings and their sections, list and definition levels,
// indented sections and tables.
#include "markup/markup_conversion.h"
#include "markup/markup_table_layout.h"

namespace {

int32_t itemNumber(int32_t kind) { return kind > 0 ? kind : 0; }
bool isCell(int32_t kind) { return kind == MarkupLevelCell || kind == MarkupLevelHeaderCell; }
bool isDefinitionLevel(int32_t kind) {
  return kind == MarkupLevelTerm || kind == MarkupLevelDescription;
}

int32_t kindOfMarker(char byte) {
  switch (byte) {
    case '*':
      return MarkupLevelBullet;
    case ';':
      return MarkupLevelTerm;
    case ':':
      return MarkupLevelIndent;
    default:
      return 1;
  }
}

const char* markerOf(int32_t kind) {
  switch (kind) {
    case MarkupLevelBullet:
      return "*";
    case MarkupLevelTerm:
      return ";";
    case MarkupLevelDescription:
      return ";:";
    case MarkupLevelIndent:
      return ":";
    case MarkupLevelCell:
      return "|";
    case MarkupLevelHeaderCell:
      return "|=";
    default:
      return "#";
  }
}

// The marker of a whole level (a definition list is ";" throughout).
const char* levelMarkerOf(int32_t kind) {
  if (kind == MarkupLevelDescription) return ";";
  if (isCell(kind)) return "|";
  return markerOf(kind);
}

const char* listBegin(int32_t kind, const MarkupOutputFormat* f) {
  switch (kind) {
    case MarkupLevelBullet:
      return f->bulletListBegin;
    case MarkupLevelTerm:
    case MarkupLevelDescription:
      return f->definitionListBegin;
    case MarkupLevelIndent:
      return f->indentSectionBegin;
    case MarkupLevelCell:
    case MarkupLevelHeaderCell:
      return f->tableBegin;
    default:
      return f->numberedListBegin;
  }
}

const char* listEnd(int32_t kind, const MarkupOutputFormat* f) {
  switch (kind) {
    case MarkupLevelBullet:
      return f->bulletListEnd;
    case MarkupLevelTerm:
    case MarkupLevelDescription:
      return f->definitionListEnd;
    case MarkupLevelIndent:
      return f->indentSectionEnd;
    case MarkupLevelCell:
    case MarkupLevelHeaderCell:
      return f->tableEnd;
    default:
      return f->numberedListEnd;
  }
}

// The item that holds a nested list (a term level's item is its description).
const char* holderBegin(int32_t kind, const MarkupOutputFormat* f) {
  switch (kind) {
    case MarkupLevelBullet:
      return f->bulletItemBegin;
    case MarkupLevelTerm:
    case MarkupLevelDescription:
      return f->descriptionBegin;
    case MarkupLevelIndent:
      return f->indentParagraphBegin;
    case MarkupLevelCell:
      return f->cellBegin;
    case MarkupLevelHeaderCell:
      return f->headerCellBegin;
    default:
      return f->numberedItemBegin;
  }
}

const char* holderEnd(int32_t kind, const MarkupOutputFormat* f) {
  switch (kind) {
    case MarkupLevelBullet:
      return f->bulletItemEnd;
    case MarkupLevelTerm:
    case MarkupLevelDescription:
      return f->descriptionEnd;
    case MarkupLevelIndent:
      return f->indentParagraphEnd;
    case MarkupLevelCell:
      return f->cellEnd;
    case MarkupLevelHeaderCell:
      return f->headerCellEnd;
    default:
      return f->numberedItemEnd;
  }
}

const char* itemBegin(int32_t kind, const MarkupOutputFormat* f) {
  switch (kind) {
    case MarkupLevelTerm:
      return f->termBegin;
    case MarkupLevelDescription:
      return f->descriptionBegin;
    default:
      return holderBegin(kind, f);
  }
}

const char* itemEnd(int32_t kind, const MarkupOutputFormat* f) {
  return kind == MarkupLevelTerm ? f->termEnd : holderEnd(kind, f);
}

int32_t& innermost(MarkupConversion* c) { return c->st.nesting[c->st.depth - 1]; }

// Whether an item of this kind stays open around a nested list. An indented
// paragraph never does: a paragraph cannot hold a block, so it is closed
// before the nested level begins.
bool holdsNested(const MarkupConversion* c, int32_t kind) {
  return c->fmt->itemsHoldNestedLists != 0 && kind != MarkupLevelIndent;
}

// Takes the innermost level off, writing its list end and, when items hold
// nested lists, the end of the parent's item.
int popLevel(MarkupConversion* c, bool wrap) {
  MarkupConverterState& st = c->st;
  const int32_t kind = innermost(c);
  st.level = st.depth;
  st.item = itemNumber(kind);
  if (!(c->listEndsTable && isCell(kind))) MARKUP_TRY(writeMarkupWord(&st, listEnd(kind, c->fmt)));
  if (wrap) MARKUP_TRY(wrapMarkupOutput(&st, c->fmt));
  const bool cell = isCell(kind);
  MARKUP_TRY(markupBlockEvent(c, cell ? 0 : st.level, cell ? 0 : st.item, 0, levelMarkerOf(kind)));
  st.depth--;
  if (st.depth > 0 && holdsNested(c, innermost(c))) {
    st.level = st.depth;
    st.item = itemNumber(innermost(c));
    MARKUP_TRY(writeMarkupWord(&st, holderEnd(innermost(c), c->fmt)));
  }
  return 0;
}

// Pushes a level of the given kind and writes its list begin.
int pushLevel(MarkupConversion* c, int32_t kind, bool holderFirst) {
  MarkupConverterState& st = c->st;
  const int32_t d = st.depth + 1;
  st.nesting[st.depth++] = kind;
  MARKUP_TRY(markupBlockEvent(c, d, 0, 1, levelMarkerOf(kind)));
  if (holderFirst && d > 1 && holdsNested(c, st.nesting[d - 2])) {
    st.level = d - 1;
    st.item = itemNumber(st.nesting[d - 2]);
    MARKUP_TRY(writeMarkupWord(&st, holderBegin(st.nesting[d - 2], c->fmt)));
  }
  st.level = d;
  st.item = 0;
  return writeMarkupWord(&st, listBegin(kind, c->fmt));
}

int newItem(MarkupConversion* c) {
  MarkupConverterState& st = c->st;
  const int32_t kind = innermost(c);
  st.level = st.depth;
  st.item = itemNumber(kind);
  MARKUP_TRY(markupSpanEvent(c, st.level, st.item, 1, markerOf(kind)));
  MARKUP_TRY(writeMarkupWord(&st, itemBegin(kind, c->fmt)));
  st.level = 0;
  st.item = 0;
  return 0;
}

int32_t runKind(const MarkupConversion* c, int32_t d) {
  return kindOfMarker(c->st.src[c->tokenStart + d - 1]);
}

void countHeading(MarkupConversion* c, int32_t level) {
  if (level >= 1 && level <= 4)
    c->sectionMask = (c->sectionMask & ((1 << level) - 1)) | (1 << (level - 1));
  if (level == 1) {
    c->headingCounts[0]++;
    c->headingCounts[1] = 0;
  } else if (level == 2) {
    c->headingCounts[1]++;
  }
}

// What the markup rewrite writes for a paragraph that holds nothing (a
// link or image with an empty target, empty inline nowiki): a construct
// that writes nothing under the options, so that the paragraph stays.
const char* emptyParagraph(int32_t options) {
  if ((options & MarkupOptionNowikiMonospace) == 0) return "{{{}}}";
  if ((options & MarkupOptionNoLinks) == 0) return "[[";
  return (options & MarkupOptionNoImages) == 0 ? "{{" : "";
}

}  // namespace

int markupSpanEvent(MarkupConversion* c, int32_t level, int32_t item, int32_t begin,
                    const char* marker) {
  return sendMarkupEvent(c->fmt->spanHook, c->fmt, level, item, begin, marker,
                         markupTokenPosition(c), &c->st);
}

int markupBlockEvent(MarkupConversion* c, int32_t level, int32_t item, int32_t begin,
                     const char* marker) {
  return sendMarkupEvent(c->fmt->blockHook, c->fmt, level, item, begin, marker,
                         markupTokenPosition(c), &c->st);
}

int markupWriteWrap(MarkupConversion* c, const char* text) {
  MARKUP_TRY(writeMarkupWord(&c->st, text));
  return wrapMarkupOutput(&c->st, c->fmt);
}

int markupCloseStyles(MarkupConversion* c) {
  return closeMarkupStyles(c->styles, &c->styleCount, markupTokenPosition(c), c->fmt, &c->st);
}

void markupSkipBlanks(MarkupConversion* c) {
  skipMarkupBlanks(c->st.src, c->st.srcLen, &c->st.pos);
}

int closeMarkupItem(MarkupConversion* c, bool closeAll) {
  MarkupConverterState& st = c->st;
  const int32_t savedLevel = st.level, savedItem = st.item;
  // Events of closing carry the read position.
  const int32_t savedStart = c->tokenStart;
  c->tokenStart = st.pos;
  int status = 0;
  if (st.depth == 0) {
    if (rewritesMarkup(c) && st.outLen == c->paragraphStart)
      status = writeMarkupWord(&st, emptyParagraph(st.options));
    if (status == 0) status = markupWriteWrap(c, c->fmt->paragraphEnd);
    if (status == 0) status = markupSpanEvent(c, 0, 0, 0, "p");
  } else {
    int32_t& kind = innermost(c);
    const int32_t k = kind;
    st.level = st.depth;
    st.item = itemNumber(k);
    if (k > 0 && k < INT32_MAX) kind++;
    status = markupWriteWrap(c, c->descriptionOnTermLine ? "" : itemEnd(k, c->fmt));
    if (status == 0)
      status =
          markupSpanEvent(c, isCell(k) ? 0 : st.level, isCell(k) ? 0 : st.item, 0, markerOf(k));
    if (status == 0 && isCell(k))
      status = markupWriteWrap(c, st.nowikiEndsBlock != 0 ? "\n" : c->fmt->rowEnd);
    while (status == 0 && closeAll && st.depth > 0) status = popLevel(c, true);
  }
  c->tokenStart = savedStart;
  st.level = savedLevel;
  st.item = savedItem < 0 ? 0 : savedItem;
  return status;
}

int openMarkupHeading(MarkupConversion* c, int32_t level) {
  MarkupConverterState& st = c->st;
  for (int32_t k = c->lastHeadingLevel; k > level; k--)
    if (k <= 4 && (c->sectionMask & (1 << (k - 1))) != 0)
      MARKUP_TRY(markupBlockEvent(c, k, 0, 0, "="));
  countHeading(c, level);
  c->lastHeadingLevel = level;
  c->headingLevel = level;
  st.level = level;
  st.item = 0;
  if (level == 1 && (st.options & MarkupOptionNumberLevel1) != 0) st.item = c->headingCounts[0];
  if (level == 2 && (st.options & MarkupOptionNumberLevel2) != 0) st.item = c->headingCounts[1];
  MARKUP_TRY(markupBlockEvent(c, level, st.item, 1, "="));
  MARKUP_TRY(markupSpanEvent(c, level, st.item, 1, "="));
  st.inHeading = 1;
  MARKUP_TRY(writeMarkupWord(&st, c->fmt->headingBegin));
  // The reader drops the blanks after the opening run.
  c->joinSpaceEnd = c->headingTextStart = st.outLen;
  st.indent = 0;
  st.level = 0;
  c->parse = MarkupStateHeading;
  markupSkipBlanks(c);
  return 0;
}

int openMarkupLists(MarkupConversion* c) {
  const int32_t n = c->tok.markerCount;
  for (int32_t d = 1; d <= n; d++) {
    const int32_t kind = runKind(c, d);
    MARKUP_TRY(pushLevel(c, kind, false));
    if (d < n && holdsNested(c, kind)) {
      c->st.item = itemNumber(kind);
      MARKUP_TRY(writeMarkupWord(&c->st, holderBegin(kind, c->fmt)));
    }
  }
  markupSkipBlanks(c);
  c->st.indent = n * c->fmt->indentPerLevel;
  return newItem(c);
}

int changeMarkupLevels(MarkupConversion* c) {
  MarkupConverterState& st = c->st;
  const int32_t n = c->tok.markerCount, before = st.depth;
  MARKUP_TRY(markupCloseStyles(c));
  if (before > 0 && isCell(st.nesting[0])) {
    // A list line ends a table.
    c->listEndsTable = rewritesMarkup(c);
    const int status = closeMarkupItem(c, true);
    c->listEndsTable = false;
    MARKUP_TRY(status);
    return openMarkupLists(c);
  }
  const bool holds = before > 0 && before < n && holdsNested(c, innermost(c));
  // A term cannot hold a list: it is closed, and the deeper list goes into
  // a description of its own, which its end closes as any holder.
  const bool afterTerm = holds && innermost(c) == MarkupLevelTerm;
  if (!holds || afterTerm) MARKUP_TRY(closeMarkupItem(c, false));
  while (st.depth > n) MARKUP_TRY(popLevel(c, false));
  bool first = !afterTerm;
  while (st.depth < n) {
    MARKUP_TRY(pushLevel(c, runKind(c, st.depth + 1), !first));
    first = false;
  }
  st.indent = n * c->fmt->indentPerLevel;
  markupSkipBlanks(c);
  if (innermost(c) == MarkupLevelDescription) innermost(c) = MarkupLevelTerm;
  return newItem(c);
}

int addMarkupDescription(MarkupConversion* c) {
  MarkupConverterState& st = c->st;
  if (st.depth == 0) return 3;
  MARKUP_TRY(markupCloseStyles(c));
  MARKUP_TRY(closeMarkupItem(c, false));
  // A list of another kind inside a definition list cannot take a
  // description (its end would not match its begin): the levels inside the
  // innermost definition level end, and that level takes it (the run's
  // ':' stands where one is, so the depth never goes below the run).
  while (!isDefinitionLevel(innermost(c)) && st.depth > c->tok.markerCount)
    MARKUP_TRY(popLevel(c, false));
  if (innermost(c) != MarkupLevelTerm && c->fmt->missingTerm != nullptr) {
    st.level = st.depth;
    MARKUP_TRY(markupWriteWrap(c, c->fmt->missingTerm));
    st.level = 0;
  }
  markupSkipBlanks(c);
  return beginMarkupDescription(c);
}

// The description's templates indent by its level.
int beginMarkupDescription(MarkupConversion* c) {
  MarkupConverterState& st = c->st;
  MARKUP_TRY(markupSpanEvent(c, st.depth, 0, 1, ";:"));
  // The level is a description before its template runs, so that the list
  // prefix ends in ':' and the rewritten line reads back as a description.
  innermost(c) = MarkupLevelDescription;
  st.level = st.depth;
  MARKUP_TRY(markupWriteWrap(c, c->descriptionOnTermLine ? ": " : c->fmt->descriptionBegin));
  st.level = 0;
  return 0;
}

// A cell token at a line start: a new table or a new row of this one.
int beginMarkupTableCell(MarkupConversion* c) {
  MarkupConverterState& st = c->st;
  const bool header = c->tok.token == MarkupTokenHeaderCell;
  if (st.depth > 0 && isCell(innermost(c))) {
    MARKUP_TRY(markupCloseStyles(c));
    MARKUP_TRY(closeMarkupItem(c, false));
  } else {
    if (c->parse == MarkupStateLineStart) {
      MARKUP_TRY(markupCloseStyles(c));
      MARKUP_TRY(closeMarkupItem(c, true));
    }
    if (st.depth >= MarkupMaxDepth) return 3;
    st.nesting[st.depth++] = MarkupLevelCell;
    MARKUP_TRY(markupBlockEvent(c, 0, 0, 1, "|"));
    measureMarkupTable(st.src, st.srcLen, c->tokenStart, &st);
    MARKUP_TRY(writeMarkupWord(&st, c->fmt->tableBegin));
  }
  st.indent = st.depth * c->fmt->indentPerLevel;
  innermost(c) = header ? MarkupLevelHeaderCell : MarkupLevelCell;
  st.cellNumber = 1;
  st.level = st.depth - 1;
  MARKUP_TRY(writeMarkupWord(&st, c->fmt->rowBegin));
  MARKUP_TRY(markupSpanEvent(c, 0, 0, 1, header ? "|=" : "|"));
  MARKUP_TRY(markupWriteWrap(c, header ? c->fmt->headerCellBegin : c->fmt->cellBegin));
  st.cellTextStart = st.outLen;
  st.level = 0;
  return 0;
}

void dropMarkupTrailingSpaces(MarkupConverterState* st) {
  while (st->outLen > 0 && st->out[st->outLen - 1] == ' ') {
    st->outLen--;
    st->outChars--;
    st->column--;
  }
  if (st->wrapScanned > st->outLen) st->wrapScanned = st->outLen;
  if (st->wrapBlankTo > st->outLen) st->wrapBlankTo = st->outLen;
}

void dropMarkupBlankRun(MarkupConversion* c) {
  MarkupConverterState& st = c->st;
  if (rewritesMarkup(c) && c->blankRunEnd == st.outLen && c->blankRunLength > 0 &&
      c->blankRunLength <= st.outLen) {
    // One line of ASCII bytes: no line end is ever inserted inside it.
    st.outLen -= c->blankRunLength;
    st.outChars -= c->blankRunLength;
    st.column -= c->blankRunLength;
    c->blankRunEnd = -1;
    return;  // the run holds every blank written since the text
  }
  dropMarkupTrailingSpaces(&st);
}

// A cell token inside a row: ends the current cell and begins the next.
int nextMarkupTableCell(MarkupConversion* c) {
  MarkupConverterState& st = c->st;
  const bool header = c->tok.token == MarkupTokenHeaderCell;
  dropMarkupBlankRun(c);
  MARKUP_TRY(markupCloseStyles(c));
  const int32_t current = innermost(c);
  MARKUP_TRY(markupWriteWrap(c, holderEnd(current, c->fmt)));
  st.cellNumber++;
  MARKUP_TRY(markupSpanEvent(c, 0, 0, 0, markerOf(current)));
  MARKUP_TRY(wrapMarkupOutput(&st, c->fmt));
  MARKUP_TRY(markupSpanEvent(c, 0, 0, 1, header ? "|=" : "|"));
  MARKUP_TRY(markupWriteWrap(c, header ? c->fmt->headerCellBegin : c->fmt->cellBegin));
  st.cellTextStart = st.outLen;
  innermost(c) = header ? MarkupLevelHeaderCell : MarkupLevelCell;
  return 0;
}
