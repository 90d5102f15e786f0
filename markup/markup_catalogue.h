// The ten built-in output formats, stored one after the other.
#pragma once

#include "markup/markup_format.h"

constexpr int MarkupFormatCount = 10;

enum MarkupFormatIndex : int {
  MarkupFormatPlain = 0,
  MarkupFormatCompact = 1,
  MarkupFormatStructure = 2,
  MarkupFormatNull = 3,
  MarkupFormatMarkup = 4,
  MarkupFormatHtml = 5,
  MarkupFormatRtf = 6,
  MarkupFormatLatex = 7,
  MarkupFormatMan = 8,
  MarkupFormatRichEdit = 9,
};

extern const MarkupOutputFormat markupFormats[MarkupFormatCount];

// The format of an index, or null outside 0 to 9.
const MarkupOutputFormat* getMarkupFormat(int index);
