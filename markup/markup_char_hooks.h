// Character hooks, target writers and break tests that the built-in formats
// name: entity-table escapes (HTML, LaTeX), the canonical-markup escape, the
// null format's skips and the RTF writers.
#pragma once

#include <cstdint>

#include "markup/markup_format.h"

extern const MarkupCharEscape markupHtmlEntities[];
extern const MarkupCharEscape markupLatexEscapes[];

// `data` is a MarkupCharEscape table.
int escapeMarkupCharByTable(const char* source, int32_t length, int32_t* position,
                            MarkupConverterState* state, void* data);
// A whole link or image target through an entity table (`data`).
int escapeMarkupTargetByTable(const char* target, int32_t length, MarkupConverterState* state,
                              void* data);
int escapeMarkupSourceChar(const char* source, int32_t length, int32_t* position,
                           MarkupConverterState* state, void* data);
int skipMarkupChar(const char* source, int32_t length, int32_t* position,
                   MarkupConverterState* state, void* data);
int skipMarkupTarget(const char* target, int32_t length, MarkupConverterState* state, void* data);
int wrapMarkupLine(const char* buffer, int32_t length, int32_t index, MarkupConverterState* state,
                   void* data);
int escapeRtfChar(const char* source, int32_t length, int32_t* position,
                  MarkupConverterState* state, void* data);
int writeRtfMarkupTarget(const char* target, int32_t length, MarkupConverterState* state,
                         void* data);
int canBreakRtfLine(const char* buffer, int32_t length, int32_t index, MarkupConverterState* state,
                    void* data);
