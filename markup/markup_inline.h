// Inline styles, links and images (the style stack with its overlap rule)
// and the extension points: plugins called by "<<" markup, line hooks and
// the re-parsing of their output.
#pragma once

#include <cstdint>

#include "markup/markup_format.h"
#include "markup/markup_template.h"

int toggleMarkupStyle(int32_t* styles, int32_t* count, int32_t code, int32_t eventPosition,
                      const MarkupOutputFormat* format, MarkupConverterState* state);
int closeMarkupStyles(int32_t* styles, int32_t* count, int32_t eventPosition,
                      const MarkupOutputFormat* format, MarkupConverterState* state);
// Writes `text` with the open styles and link closed before it and opened
// again after it (inside an image, plainly): a LaTeX table cell cannot hold
// a line break inside a style's or a link's group.
int writeMarkupOutsideStyles(int32_t* styles, int32_t* count, const char* text,
                             int32_t eventPosition, const MarkupOutputFormat* format,
                             MarkupConverterState* state);
int beginMarkupLinkOrImage(bool image, int32_t* styles, int32_t* count, int32_t eventPosition,
                           const MarkupOutputFormat* format, MarkupConverterState* state);
int writeMarkupLinkTarget(MarkupConverterState* state, const MarkupOutputFormat* format);
bool findMarkupCode(const int32_t* codes, int32_t count, int32_t value, int32_t* index);
const char* markupStyleName(int32_t code);

// Entry index, or -1 (no table, empty name, no match). `position` is just
// after the "<<" or "<<<" marker.
int findMarkupPlugin(const char* source, int32_t length, int32_t position, bool triple,
                     const MarkupOutputFormat* format);
// Reads the call from the read position (after the marker) past its closing
// marker and runs the matching plugin; *reparse is set when its output is
// markup to convert again.
int runMarkupPlugin(bool block, bool triple, int32_t options, const MarkupOutputFormat* format,
                    MarkupConverterState* state, bool* reparse);
// Makes the output written since `savedLength` the next source text (the
// work buffer's halves exchange roles). 0, or 1 when the text does not fit.
int reparseMarkupOutput(char** source, int32_t* sourceLength, MarkupConverterState* state,
                        int32_t* copiedPrefix, int32_t savedLength);

// Shared by the converter and the inline writers.
inline int writeMarkupWord(MarkupConverterState* state, const char* text) {
  return writeMarkupTemplate(text, -1, state->escape, state) ? 0 : 1;
}
inline int sendMarkupEvent(MarkupEventHook hook, const MarkupOutputFormat* format, int32_t level,
                           int32_t item, int32_t begin, const char* marker, int32_t position,
                           MarkupConverterState* state) {
  return hook == nullptr ? 0
                         : hook(level, item, begin, marker, position, state, format->eventHookData);
}

#define MARKUP_TRY(expr)                                                      \
  do {                                                                        \
    if (int markupStatus_ = (expr); markupStatus_ != 0) return markupStatus_; \
  } while (0)
