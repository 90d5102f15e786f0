// The markup tokenizer: decides from the byte at the read position, the
// converter's state, the open block levels and the open inline styles
// whether the bytes there are markup or text, and how many bytes the token
// takes. Bytes of 0x80 or more are always text.
#pragma once

#include <cstdint>

#include "markup/markup_format.h"

enum MarkupToken : int32_t {
  MarkupTokenText = 0,
  MarkupTokenSpace,
  MarkupTokenTab,
  MarkupTokenLineEnd,
  MarkupTokenHeading,
  MarkupTokenLineBreak,
  MarkupTokenListMarker,
  MarkupTokenDescription,
  MarkupTokenCell,
  MarkupTokenHeaderCell,
  MarkupTokenRule,
  MarkupTokenPreBlock,
  MarkupTokenStyle,
  MarkupTokenLinkBegin,
  MarkupTokenLinkEnd,
  MarkupTokenImageBegin,
  MarkupTokenImageEnd,
  MarkupTokenPlugin,
  MarkupTokenBlockPlugin,
  MarkupTokenPluginTriple,
  MarkupTokenBlockPluginTriple,
};

// A run of blanks or of '=' that an earlier call measured: every byte in
// [from, end) of `text` belongs to it. Keeping it lets the look-ahead of each
// byte of a long run reuse one scan, so tokenizing stays linear.
struct MarkupRunMemo {
  const char* text;
  int32_t length;
  int32_t from;
  int32_t end;
  bool restBlank;  // only blanks follow `end` up to the line end
};

struct MarkupTokenResult {
  int32_t token;
  int32_t headingLevel;  // MarkupTokenHeading
  int32_t markerCount;   // MarkupTokenListMarker, MarkupTokenDescription from a run
  int32_t styleCode;     // MarkupTokenStyle
  // Look-ahead memos, valid while the same text is read (a zeroed result
  // holds none; a re-parse must zero them).
  MarkupRunMemo blanks;
  MarkupRunMemo equals;
};

// 1 when a token was produced (the read position moves past it), 0 when the
// input ends. Called only while the read position is below the length.
int nextMarkupToken(const char* source, int32_t length, int32_t* position, int32_t state,
                    bool nowiki, int32_t depth, const int32_t* nesting, const int32_t* styles,
                    int32_t styleCount, const MarkupOutputFormat* format, MarkupTokenResult* result,
                    int32_t options);

// True when only blanks follow from the position up to a line end or the end.
bool isMarkupRestBlank(const char* source, int32_t length, int32_t position);
// The same, through the blank-run memo of `result`.
bool isMarkupRestBlankMemo(const char* source, int32_t length, int32_t position,
                           MarkupTokenResult* result);
