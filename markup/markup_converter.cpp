// The converter's entry, main loop and state machine.
#include "markup/markup_converter.h"

#include <cstring>

#include "markup/markup_catalogue.h"
#include "markup/markup_char_hooks.h"
#include "markup/markup_conversion.h"
#include "markup/markup_utf8.h"

namespace {

bool inTableCell(const MarkupConverterState& st) {
  return st.depth > 0 && (st.nesting[st.depth - 1] == MarkupLevelCell ||
                          st.nesting[st.depth - 1] == MarkupLevelHeaderCell);
}

constexpr int32_t MarkupMaxReparses = 1 << 16;

int writeTextChar(MarkupConversion* c) {
  MarkupConverterState& st = c->st;
  const MarkupOutputFormat* f = c->fmt;
  if (f->charPositionHook != nullptr)
    MARKUP_TRY(f->charPositionHook(markupTokenPosition(c), &st, f->charPositionHookData));
  const int32_t bad = markupBadBytesAt(st.src, st.srcLen, st.pos - 1);
  if (bad > 0) {
    st.pos += bad - 1;
    return writeMarkupReplacement(f->charHook, f->charHookData, &st);
  }
  if (f->charHook == nullptr) return putMarkupBytes(&st, st.src + st.pos - 1, 1);
  st.openStyles = 0;
  for (int32_t k = 0; k < c->styleCount; k++) st.openStyles |= 1 << c->styles[k];
  const int32_t at = --st.pos;
  MARKUP_TRY(f->charHook(st.src, st.srcLen, &st.pos, &st, f->charHookData));
  if (st.pos <= at) st.pos = at + 1;  // a hook that consumes nothing must not stall the reading
  return 0;
}

int writePreChar(MarkupConversion* c) {
  MarkupConverterState& st = c->st;
  const MarkupOutputFormat* f = c->fmt;
  const int32_t bad = markupBadBytesAt(st.src, st.srcLen, st.pos - 1);
  if (bad > 0) {
    st.pos += bad - 1;
    return writeMarkupReplacement(f->preCharHook, f->preCharHookData, &st);
  }
  if (f->preCharHook == nullptr) return putMarkupBytes(&st, st.src + st.pos - 1, 1);
  const int32_t at = --st.pos;
  MARKUP_TRY(f->preCharHook(st.src, st.srcLen, &st.pos, &st, f->preCharHookData));
  if (st.pos <= at) st.pos = at + 1;
  return 0;
}

int writePreSpace(MarkupConversion* c) {
  MarkupConverterState& st = c->st;
  const MarkupOutputFormat* f = c->fmt;
  if (f->preCharHook == nullptr) return putMarkupBytes(&st, " ", 1);
  int32_t p = 0;
  return f->preCharHook(" ", 1, &p, &st, f->preCharHookData);
}

int toggle(MarkupConversion* c, int32_t code) {
  return toggleMarkupStyle(c->styles, &c->styleCount, code, markupTokenPosition(c), c->fmt, &c->st);
}

int beginLink(MarkupConversion* c) {
  return beginMarkupLinkOrImage(c->tok.token == MarkupTokenImageBegin, c->styles, &c->styleCount,
                                markupTokenPosition(c), c->fmt, &c->st);
}

int openParagraph(MarkupConversion* c) {
  MARKUP_TRY(markupSpanEvent(c, 0, 0, 1, "p"));
  MARKUP_TRY(writeMarkupWord(&c->st, c->fmt->paragraphBegin));
  c->paragraphStart = c->st.outLen;
  return 0;
}

int closeAll(MarkupConversion* c) {
  MARKUP_TRY(markupCloseStyles(c));
  return closeMarkupItem(c, true);
}

// Skips a CR, then an LF, after a preformatted block's marker (and the
// blanks before them, which the marker's line may carry).
void skipMarkerLineEnd(MarkupConversion* c) {
  MarkupConverterState& st = c->st;
  markupSkipBlanks(c);
  if (st.pos < st.srcLen && st.src[st.pos] == '\r') st.pos++;
  if (st.pos < st.srcLen && st.src[st.pos] == '\n') st.pos++;
}

int beginPreBlock(MarkupConversion* c) {
  c->preBlockStart = c->st.srcBase + c->st.pos - 3;
  MARKUP_TRY(markupSpanEvent(c, 0, 0, 1, "{{{"));
  MARKUP_TRY(markupWriteWrap(c, c->fmt->preBlockBegin));
  c->st.indent = 0;
  c->parse = MarkupStatePreLineStart;
  skipMarkerLineEnd(c);
  return 0;
}

int writeRule(MarkupConversion* c) {
  MARKUP_TRY(markupSpanEvent(c, 0, 0, 1, "----"));
  MARKUP_TRY(markupWriteWrap(c, c->fmt->rule));
  return markupSpanEvent(c, 0, 0, 0, "----");
}

// The cell decides from the state it starts in, which then becomes text.
int beginTable(MarkupConversion* c) {
  MARKUP_TRY(beginMarkupTableCell(c));
  c->parse = MarkupStateText;
  return 0;
}

bool isPluginToken(int32_t token) {
  return token >= MarkupTokenPlugin && token <= MarkupTokenBlockPluginTriple;
}

// A blank in the rewrite where the reader drops typed ones (at the start of
// a label, after a line break): in inline nowiki where that writes nothing,
// else after an empty plugin call, else as a line end (the next line goes
// on with a blank); null where none reads back.
const char* keptBlank(const MarkupConversion* c) {
  const MarkupConverterState& st = c->st;
  const bool image = findMarkupCode(c->styles, c->styleCount, MarkupStyleImage, nullptr);
  const bool nowikiShows =
      image || ((st.options & MarkupOptionNowikiMonospace) != 0 &&
                !findMarkupCode(c->styles, c->styleCount, MarkupStyleMonospace, nullptr));
  if (!nowikiShows) return "{{{ }}}";
  if ((st.options & MarkupOptionNoPlugins) == 0) return "<<>> ";
  if ((st.options & MarkupOptionLinePerParagraph) == 0 && !inTableCell(st) && st.inHeading == 0)
    return "\n";
  return nullptr;
}

// Writes a blank or a construct written for one (markup rewrite), as part
// of the run of blanks since the last text; a line end ends the run.
int writeBlankPart(MarkupConversion* c, const char* text) {
  const bool continues = c->blankRunEnd == c->st.outLen;
  MARKUP_TRY(markupWriteWrap(c, text));
  const bool oneLine = std::strchr(text, '\n') == nullptr;
  c->blankRunLength =
      oneLine ? (continues ? c->blankRunLength : 0) + int32_t(std::strlen(text)) : 0;
  c->blankRunEnd = oneLine ? c->st.outLen : -1;
  return 0;
}

int writeKeptBlank(MarkupConversion* c) {
  const char* blank = keptBlank(c);
  if (blank == nullptr) return 0;
  MARKUP_TRY(writeBlankPart(c, blank));
  c->joinSpaceEnd = c->st.outLen;
  return 0;
}

// A blank of the source that the rewrite's reader would drop where it
// stands (at a block's or a cell's start, after a blank, a line break or a
// blank kept before): kept after a construct that writes nothing, where one
// does there: empty inline nowiki, or where nowiki shows, an empty plugin
// call (not at a line's start, where it would start no paragraph); else a
// line end after text (after a blank the reader drops both). The forms are
// those that the rewrite reads back as, so that rewriting a rewrite changes
// nothing. Inside nowiki written with its markers nothing can hold it.
int writeHeldBlank(MarkupConversion* c) {
  const MarkupConverterState& st = c->st;
  const bool lineStart = st.outLen == 0 || isMarkupLineEndByte(st.out[st.outLen - 1]);
  // A heading's reader keeps each blank after another, as the source's
  // did (only blanks right after its opening run are dropped).
  if (st.inHeading != 0 && !lineStart && st.out[st.outLen - 1] == ' ' &&
      st.outLen != c->headingTextStart) {
    MARKUP_TRY(writeBlankPart(c, c->fmt->joinSpace));
    c->joinSpaceEnd = c->st.outLen;
    return 0;
  }
  if (st.verbatimNowiki != 0) return 0;
  const char* blank = keptBlank(c);
  if (blank == nullptr || (blank[0] != '{' && lineStart) ||
      (blank[0] == '\n' && st.out[st.outLen - 1] == ' '))
    return 0;
  MARKUP_TRY(writeBlankPart(c, blank[0] == '{' ? "{{{}}} " : blank));
  c->joinSpaceEnd = c->st.outLen;
  return 0;
}

}  // namespace

int markupWriteJoinSpace(MarkupConversion* c) {
  MarkupConverterState& st = c->st;
  // Right after a line break in a cell with styles open (at a line's
  // start, or a blank in nowiki): the reader keeps this blank inside the
  // styles that reopen after the break, but drops blanks typed after a
  // break, so the rewrite writes it as a construct.
  if (rewritesMarkup(c) && inTableCell(st) && c->styleCount > 0 && st.outLen == c->lineBreakEnd)
    return writeKeptBlank(c);
  // At the start of a line or of a cell's text, after a blank or a line
  // break, the reader drops a typed blank: a construct holds it.
  if (rewritesMarkup(c) &&
      (st.outLen == 0 || st.outLen == c->joinSpaceEnd || st.out[st.outLen - 1] == ' ' ||
       isMarkupLineEndByte(st.out[st.outLen - 1]) ||
       (inTableCell(st) && st.outLen == st.cellTextStart)))
    return writeHeldBlank(c);
  if (rewritesMarkup(c) && st.out[st.outLen - 1] == '|' && st.textEnd != st.outLen) {
    // At the start of a link's label or an image's alternative text, after
    // the separator, a blank is dropped too: one that stands in a construct
    // of its own is not.
    return writeKeptBlank(c);
  }
  // Nowiki kept with its markers in an image's alternative text keeps its
  // line ends: a reader that reads no nowiki there reads the next line's
  // start as the source's.
  const bool lineEnd = rewritesMarkup(c) && st.verbatimNowiki != 0 &&
                       c->parse == MarkupStateLineStart &&
                       findMarkupCode(c->styles, c->styleCount, MarkupStyleImage, nullptr);
  if (rewritesMarkup(c)) {
    MARKUP_TRY(writeBlankPart(c, lineEnd ? "\n" : c->fmt->joinSpace));
  } else {
    MARKUP_TRY(markupWriteWrap(c, c->fmt->joinSpace));
  }
  c->joinSpaceEnd = c->st.outLen;
  return 0;
}

namespace {

// A join space that nothing followed on its line (a construct that writes
// nothing did): the reader would drop it at the line's end, so the rewrite
// writes such a construct after it, one that writes nothing there either:
// inline nowiki, or where nowiki shows, an empty plugin call; without one
// the blank is dropped.
int dropJoinSpace(MarkupConversion* c) {
  MarkupConverterState& st = c->st;
  if (st.outLen != c->joinSpaceEnd || !rewritesMarkup(c) || st.outLen == 0 ||
      st.out[st.outLen - 1] != ' ')
    return 0;
  const char* blank = keptBlank(c);
  if (st.verbatimNowiki == 0 && blank != nullptr && blank[0] == '{')
    return writeBlankPart(c, "{{{}}}");
  if (st.verbatimNowiki == 0 && blank != nullptr && blank[0] == '<')
    return writeBlankPart(c, "<<>>");
  dropMarkupTrailingSpaces(&st);
  return 0;
}

// Tokens that behave alike in text, heading and continuation lines.
int inlineToken(MarkupConversion* c, bool* handled) {
  *handled = true;
  switch (c->tok.token) {
    case MarkupTokenStyle:
      return toggle(c, c->tok.styleCode);
    case MarkupTokenLinkEnd:
      return toggle(c, MarkupStyleLink);
    case MarkupTokenImageEnd:
      return toggle(c, MarkupStyleImage);
    case MarkupTokenLinkBegin:
    case MarkupTokenImageBegin:
      return beginLink(c);
    default:
      break;
  }
  if (isPluginToken(c->tok.token)) return runMarkupPluginToken(c);
  *handled = false;
  return 0;
}

int writeLineBreak(MarkupConversion* c);

int betweenBlocks(MarkupConversion* c) {
  switch (c->tok.token) {
    case MarkupTokenText:
      MARKUP_TRY(openParagraph(c));
      MARKUP_TRY(writeTextChar(c));
      c->parse = MarkupStateText;
      return wrapMarkupOutput(&c->st, c->fmt);
    case MarkupTokenSpace:
    case MarkupTokenTab:
    case MarkupTokenLineEnd:
      return 0;
    case MarkupTokenHeading:
      return openMarkupHeading(c, c->tok.headingLevel);
    case MarkupTokenLineBreak:
      MARKUP_TRY(openParagraph(c));
      c->parse = MarkupStateText;
      return writeLineBreak(c);
    case MarkupTokenListMarker:
      c->parse = MarkupStateText;
      return openMarkupLists(c);
    case MarkupTokenCell:
    case MarkupTokenHeaderCell:
      return beginTable(c);
    case MarkupTokenRule:
      return writeRule(c);
    case MarkupTokenPreBlock:
      return beginPreBlock(c);
    case MarkupTokenStyle:
    case MarkupTokenLinkBegin:
    case MarkupTokenImageBegin: {
      MARKUP_TRY(openParagraph(c));
      c->parse = MarkupStateText;
      bool handled = false;
      return inlineToken(c, &handled);
    }
    default:
      break;
  }
  if (isPluginToken(c->tok.token)) return runMarkupPluginToken(c);
  return 3;
}

// A forced line break; in a table cell outside the open styles and link,
// whose groups a LaTeX cell cannot break (at a line's start as in its text).
int writeLineBreak(MarkupConversion* c) {
  // An image's alternative text is one line where a break cannot stand in
  // it: inside an attribute's value, or in a cell, inside the groups that
  // enclose the image (a LaTeX cell's row would end there). A blank stands
  // for the break; the rewrite keeps it.
  if (!rewritesMarkup(c) && findMarkupCode(c->styles, c->styleCount, MarkupStyleImage, nullptr) &&
      (c->fmt->plainAltText != 0 || inTableCell(c->st)))
    return markupWriteJoinSpace(c);
  if (!inTableCell(c->st)) {
    MARKUP_TRY(markupWriteWrap(c, c->fmt->lineBreak));
  } else {
    MARKUP_TRY(writeMarkupOutsideStyles(c->styles, &c->styleCount, c->fmt->lineBreak,
                                        markupTokenPosition(c), c->fmt, &c->st));
  }
  // The reader takes the blanks after a line break with it.
  c->joinSpaceEnd = c->lineBreakEnd = c->st.outLen;
  return 0;
}

int inText(MarkupConversion* c) {
  MarkupConverterState& st = c->st;
  switch (c->tok.token) {
    case MarkupTokenText:
      MARKUP_TRY(writeTextChar(c));
      return wrapMarkupOutput(&st, c->fmt);
    case MarkupTokenSpace:
    case MarkupTokenTab:
      markupSkipBlanks(c);
      if (st.pos >= st.srcLen || isMarkupLineEndByte(st.src[st.pos])) return 0;
      return markupWriteJoinSpace(c);
    case MarkupTokenLineEnd:
      MARKUP_TRY(dropJoinSpace(c));
      c->parse = MarkupStateLineStart;
      return 0;
    case MarkupTokenLineBreak:
      return writeLineBreak(c);
    case MarkupTokenDescription:
      if (st.depth == 0) return 3;
      if (rewritesMarkup(c) && st.outLen == c->joinSpaceEnd && st.outLen > 0 &&
          st.out[st.outLen - 1] == ' ' && st.verbatimNowiki == 0 &&
          st.nesting[st.depth - 1] == MarkupLevelTerm) {
        // A blank ends the term: the rewrite keeps it and the description
        // on the term's line, as its reader keeps the blank only there.
        c->descriptionOnTermLine = true;
        int status = markupCloseStyles(c);
        if (status == 0) status = closeMarkupItem(c, false);
        if (status == 0) status = beginMarkupDescription(c);
        c->descriptionOnTermLine = false;
        return status;
      }
      MARKUP_TRY(markupCloseStyles(c));
      MARKUP_TRY(closeMarkupItem(c, false));
      return beginMarkupDescription(c);
    case MarkupTokenCell:
    case MarkupTokenHeaderCell:
      if (st.depth == 0) return 3;
      return nextMarkupTableCell(c);
    default:
      break;
  }
  bool handled = false;
  const int status = inlineToken(c, &handled);
  return handled ? status : 3;
}

int atLineStart(MarkupConversion* c) {
  MarkupConverterState& st = c->st;
  const int32_t token = c->tok.token;
  switch (token) {
    case MarkupTokenText: {
      if ((st.options & MarkupOptionLinePerParagraph) != 0 || inTableCell(st)) {
        MARKUP_TRY(closeAll(c));
        MARKUP_TRY(openParagraph(c));
        st.indent = 0;
      } else {
        MARKUP_TRY(markupWriteJoinSpace(c));
      }
      MARKUP_TRY(wrapMarkupOutput(&st, c->fmt));
      c->parse = MarkupStateText;
      MARKUP_TRY(writeTextChar(c));
      return wrapMarkupOutput(&st, c->fmt);
    }
    case MarkupTokenSpace:
    case MarkupTokenTab:
      return 0;
    case MarkupTokenLineEnd:
      MARKUP_TRY(closeAll(c));
      st.indent = 0;
      c->parse = MarkupStateBetweenBlocks;
      return 0;
    case MarkupTokenHeading:
      MARKUP_TRY(closeAll(c));
      return openMarkupHeading(c, c->tok.headingLevel);
    case MarkupTokenLineBreak:
      return writeLineBreak(c);
    case MarkupTokenListMarker:
      c->parse = MarkupStateText;
      return changeMarkupLevels(c);
    case MarkupTokenDescription:
      c->parse = MarkupStateText;
      return addMarkupDescription(c);
    case MarkupTokenCell:
    case MarkupTokenHeaderCell:
      return beginTable(c);
    case MarkupTokenRule:
      MARKUP_TRY(closeAll(c));
      st.indent = 0;
      c->parse = MarkupStateBetweenBlocks;
      return writeRule(c);
    case MarkupTokenPreBlock:
      MARKUP_TRY(closeAll(c));
      return beginPreBlock(c);
    case MarkupTokenStyle:
    case MarkupTokenLinkEnd:
    case MarkupTokenImageEnd:
    case MarkupTokenLinkBegin:
    case MarkupTokenImageBegin: {
      if (!inTableCell(st) || st.outLen != st.cellTextStart) MARKUP_TRY(markupWriteJoinSpace(c));
      c->parse = MarkupStateText;
      bool handled = false;
      return inlineToken(c, &handled);
    }
    default:
      break;
  }
  if (isPluginToken(token)) return runMarkupPluginToken(c);
  return 3;
}

int closeHeading(MarkupConversion* c) {
  MarkupConverterState& st = c->st;
  MARKUP_TRY(dropJoinSpace(c));
  // An empty heading of the rewrite: a blank keeps the closing run apart
  // from the opening one (else they read as one run, another level).
  if (rewritesMarkup(c) && st.outLen == c->headingTextStart) MARKUP_TRY(writeMarkupWord(&st, " "));
  MARKUP_TRY(markupCloseStyles(c));
  st.level = c->headingLevel;
  MARKUP_TRY(markupWriteWrap(c, st.nowikiEndsBlock != 0 ? "\n" : c->fmt->headingEnd));
  st.level = 0;
  st.inHeading = 0;
  c->parse = MarkupStateBetweenBlocks;
  return markupSpanEvent(c, c->headingLevel, 0, 0, "=");
}

int inHeading(MarkupConversion* c) {
  MarkupConverterState& st = c->st;
  switch (c->tok.token) {
    case MarkupTokenText:
      MARKUP_TRY(writeTextChar(c));
      return wrapMarkupOutput(&st, c->fmt);
    case MarkupTokenSpace:
    case MarkupTokenTab:
      if (isMarkupRestBlankMemo(st.src, st.srcLen, st.pos, &c->tok)) return 0;
      return markupWriteJoinSpace(c);
    case MarkupTokenLineBreak:
      return writeLineBreak(c);
    case MarkupTokenHeading:
      markupSkipBlanks(c);
      return closeHeading(c);
    case MarkupTokenLineEnd:
      return closeHeading(c);
    default:
      break;
  }
  bool handled = false;
  const int status = inlineToken(c, &handled);
  return handled ? status : 3;
}

int inPreLine(MarkupConversion* c) {
  MarkupConverterState& st = c->st;
  switch (c->tok.token) {
    case MarkupTokenText:
      return writePreChar(c);
    case MarkupTokenSpace:
      return writePreSpace(c);
    case MarkupTokenTab:
      // The rewrite keeps the tab: each reader expands it from its own
      // column, as it expands the source's.
      if (rewritesMarkup(c)) return putMarkupBytes(&st, "\t", 1);
      for (;;) {
        const int32_t before = st.column;
        MARKUP_TRY(writePreSpace(c));
        // A hook that writes nothing (the null format) ends the tab.
        if (st.column == before || st.column % 4 == 0) return 0;
      }
    case MarkupTokenLineEnd:
      c->parse = MarkupStatePreLineStart;
      return writeMarkupWord(&st, c->fmt->preLineEnd);
    default:
      return 3;
  }
}

int atPreLineStart(MarkupConversion* c) {
  MarkupConverterState& st = c->st;
  if (c->tok.token == MarkupTokenPreBlock) {
    MARKUP_TRY(writeMarkupWord(&st, c->fmt->preBlockEnd));
    c->parse = MarkupStateBetweenBlocks;
    return markupSpanEvent(c, 0, 0, 0, "{{{");
  }
  MARKUP_TRY(writeMarkupWord(&st, c->fmt->preLineBegin));
  c->parse = MarkupStatePreLine;
  if (c->tok.token == MarkupTokenSpace) {
    // " }}}" is how a block writes a line "}}}": the one space is dropped.
    int32_t q = st.pos;
    while (q < st.srcLen && st.src[q] == ' ') q++;
    if (q + 3 <= st.srcLen && std::memcmp(st.src + q, "}}}", 3) == 0) return 0;
  }
  return inPreLine(c);
}

int act(MarkupConversion* c) {
  switch (c->parse) {
    case MarkupStateBetweenBlocks:
      return betweenBlocks(c);
    case MarkupStateText:
      return inText(c);
    case MarkupStateLineStart:
      return atLineStart(c);
    case MarkupStateHeading:
      return inHeading(c);
    case MarkupStatePreLine:
      return inPreLine(c);
    default:
      return atPreLineStart(c);
  }
}

int finishBlocks(MarkupConversion* c) {
  switch (c->parse) {
    case MarkupStateText:
    case MarkupStateLineStart:
      MARKUP_TRY(dropJoinSpace(c));
      return closeAll(c);
    case MarkupStatePreLine:
      // The text's last line ends as every line does, with or without its
      // line end: else the rewrite would write the block's closer on it.
      MARKUP_TRY(writeMarkupWord(&c->st, c->fmt->preLineEnd));
      [[fallthrough]];
    case MarkupStatePreLineStart:
      MARKUP_TRY(writeMarkupWord(&c->st, c->fmt->preBlockEnd));
      return markupSpanEvent(c, 0, 0, 0, "{{{");
    case MarkupStateHeading:
      return closeHeading(c);
    default:
      return 0;
  }
}

int run(MarkupConversion* c) {
  MarkupConverterState& st = c->st;
  if ((st.options & MarkupOptionNoDocument) == 0)
    MARKUP_TRY(writeMarkupWord(&st, c->fmt->documentBegin));
  while (st.pos < st.srcLen) {
    if (int64_t(st.outLen) + 2 >= st.outCap) return 1;
    MARKUP_TRY(askMarkupLineHooks(c));
    if (st.pos >= st.srcLen) break;
    c->tokenStart = st.pos;
    const bool nowiki = c->styleCount > 0 && c->styles[c->styleCount - 1] == MarkupStyleNowiki;
    if (!nextMarkupToken(st.src, st.srcLen, &st.pos, c->parse, nowiki, st.depth, st.nesting,
                         c->styles, c->styleCount, c->fmt, &c->tok, st.options))
      break;
    MARKUP_TRY(act(c));
  }
  c->tokenStart = st.pos;
  if ((c->parse == MarkupStatePreLine || c->parse == MarkupStatePreLineStart) && st.unclosedAt < 0)
    st.unclosedAt = c->preBlockStart;
  MARKUP_TRY(finishBlocks(c));
  if ((st.options & MarkupOptionNoDocument) == 0)
    MARKUP_TRY(writeMarkupWord(&st, c->fmt->documentEnd));
  return int64_t(st.outLen) + 1 < st.outCap ? 0 : 1;
}

}  // namespace

int convertMarkupText(const char* source, int32_t sourceLength, char* work, int32_t workSize,
                      int32_t options, const char* eol, const MarkupOutputFormat* format,
                      int32_t fontSize, char** output, int32_t* outputLength, int32_t* outputChars,
                      void*) {
  return convertMarkupTextNoting(source, sourceLength, work, workSize, options, eol, format,
                                 fontSize, output, outputLength, outputChars, nullptr);
}

int convertMarkupTextNoting(const char* source, int32_t sourceLength, char* work, int32_t workSize,
                            int32_t options, const char* eol, const MarkupOutputFormat* format,
                            int32_t fontSize, char** output, int32_t* outputLength,
                            int32_t* outputChars, int32_t* unclosedAt) {
  if (unclosedAt != nullptr) *unclosedAt = -1;
  if (source == nullptr) sourceLength = 0;
  if (sourceLength < 0) sourceLength = static_cast<int32_t>(std::strlen(source));
  const int32_t half = workSize > 0 ? workSize / 2 : 0;
  if (work == nullptr || sourceLength > half || half < 2) return 1;
  MarkupConversion c{};
  c.fmt = format != nullptr ? format : getMarkupFormat(MarkupFormatPlain);
  MarkupConverterState& st = c.st;
  st.format = c.fmt;
  st.eol = eol != nullptr && eol[0] != 0 ? eol : "\n";
  st.escape = c.fmt->templateEscape & 0xFF;
  st.options = options;
  st.fontSize = fontSize >= 1 ? fontSize : c.fmt->defaultFontSize;
  st.anchorFlag = (options & MarkupOptionHeadingAnchors) != 0 ? 1 : 0;
  st.bareMarkerEnd = -1;
  st.textEnd = -1;
  st.targetOutStart = st.targetOutEnd = -1;
  st.unclosedAt = -1;
  c.joinSpaceEnd = c.lineBreakEnd = c.blankRunEnd = -1;
  if (sourceLength > 0) std::memmove(work, source, size_t(sourceLength));
  st.src = work;
  st.srcLen = sourceLength;
  st.out = work + half;
  st.outCap = half;
  c.parse = MarkupStateBetweenBlocks;
  c.reparsesLeft = MarkupMaxReparses + sourceLength;
  const int status = run(&c);
  if (status != 0) return status;
  st.out[st.outLen] = 0;
  if (output != nullptr) *output = st.out;
  if (outputLength != nullptr) *outputLength = st.outLen;
  if (outputChars != nullptr) *outputChars = st.outChars;
  if (unclosedAt != nullptr) *unclosedAt = st.unclosedAt;
  return 0;
}
