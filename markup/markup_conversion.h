// What one conversion keeps besides the converter state: parse state, style
// stack, heading counters and the current token. Shared by the converter's
// files only.
#pragma once

#include <cstdint>

#include "markup/markup_char_hooks.h"
#include "markup/markup_format.h"
#include "markup/markup_inline.h"
#include "markup/markup_tokenizer.h"

struct MarkupConversion {
  MarkupConverterState st;
  const MarkupOutputFormat* fmt;
  int32_t parse;  // MarkupState
  int32_t styles[MarkupMaxStyles];
  int32_t styleCount;
  int32_t headingCounts[2];  // levels 1 and 2
  int32_t sectionMask;       // bit k-1: a section of level k is open
  int32_t lastHeadingLevel;
  int32_t headingLevel;  // of the heading being written
  MarkupTokenResult tok;
  int32_t tokenStart;
  int32_t preBlockStart;  // caller's position of the open preformatted block's "{{{"
  int32_t copiedPrefix;   // output bytes already in both halves
  int32_t lineHookLimit;  // end of the last line hook's output
  int32_t reparsesLeft;   // a plugin whose output calls itself must not loop for ever
  // Output length right after the last join space: where a construct that
  // writes nothing (inline nowiki in the markup rewrite) stands between two
  // blanks or before a line's end, the rewrite writes one that holds the
  // blank rather than a blank its reader would drop.
  int32_t joinSpaceEnd;
  // The markup rewrite's blanks since the last text (join spaces and the
  // constructs that keep a blank or write nothing after one), which end
  // at blankRunEnd: where the reader drops the blanks (at a cell's end,
  // before a description) they go together.
  int32_t blankRunEnd;
  int32_t blankRunLength;
  int32_t lineBreakEnd;      // output length right after the last line break
  int32_t headingTextStart;  // output length after the heading's opening run
  int32_t paragraphStart;    // output length after the paragraph's begin
  // Set while a list line ends a table in the rewrite: the list goes on the
  // row's next line, as a leading "##" after a blank line reads as monospace.
  bool listEndsTable;
  // Set while the rewrite writes a description on its term's line, after
  // the blank that ends the term ("; t : d"), which a line of its own
  // would drop.
  bool descriptionOnTermLine;
};

// The markup rewrite, which must read back as the same document and
// rewrite to itself: it writes one join space between words and no empty
// paragraph, where the other formats keep what the constructs write.
inline bool rewritesMarkup(const MarkupConversion* c) { return rewritesMarkupFormat(c->fmt); }

// A join space between words (in the markup rewrite, held by an empty
// construct where its reader would drop a typed one).
int markupWriteJoinSpace(MarkupConversion* c);
// Takes the blanks at the end of the output back.
void dropMarkupTrailingSpaces(MarkupConverterState* st);
// Takes the blanks at the end of the output back, and in the markup
// rewrite the constructs written for them.
void dropMarkupBlankRun(MarkupConversion* c);

inline int32_t markupTokenPosition(const MarkupConversion* c) {
  return c->st.srcBase + c->tokenStart;
}

int markupSpanEvent(MarkupConversion* c, int32_t level, int32_t item, int32_t begin,
                    const char* marker);
int markupBlockEvent(MarkupConversion* c, int32_t level, int32_t item, int32_t begin,
                     const char* marker);
int markupWriteWrap(MarkupConversion* c, const char* text);
int markupCloseStyles(MarkupConversion* c);
void markupSkipBlanks(MarkupConversion* c);

int closeMarkupItem(MarkupConversion* c, bool closeAll);
int openMarkupHeading(MarkupConversion* c, int32_t level);
int openMarkupLists(MarkupConversion* c);
int changeMarkupLevels(MarkupConversion* c);
int addMarkupDescription(MarkupConversion* c);
int beginMarkupDescription(MarkupConversion* c);
int beginMarkupTableCell(MarkupConversion* c);
int nextMarkupTableCell(MarkupConversion* c);
int runMarkupPluginToken(MarkupConversion* c);
int askMarkupLineHooks(MarkupConversion* c);
