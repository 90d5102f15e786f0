// The template writer: expands a format's template into the output buffer
// ("%{expr}" values, "%%{count}body%%" repeats and conditions, "%L" list
// prefixes, line feeds as the caller's end of line), the expression
// evaluator behind it, line wrapping and the accessors hooks read the state
// through.
#pragma once

#include <cstdint>

#include "markup/markup_format.h"

// 1 written, 0 the output buffer is full. A null template writes nothing; a
// negative length means NUL-terminated.
int writeMarkupTemplate(const char* text, int32_t length, int32_t escape,
                        MarkupConverterState* state);
// Malformed expressions give 1; division by zero gives 0; values are
// computed in 64 bits and wrapped to 32.
int32_t evalMarkupTemplateExpr(const char* text, int32_t length, const MarkupConverterState* state);
void skipMarkupBlanks(const char* text, int32_t length, int32_t* position);
void applyMarkupOperator(int32_t* values, int32_t* count, char op);

// 0, or 1 when the inserted line end does not fit.
int wrapMarkupOutput(MarkupConverterState* state, const MarkupOutputFormat* format);

// Appends bytes, counting characters and columns (a line feed or CR byte
// does not reset the column here). 1 when they do not fit, else 0.
int putMarkupBytes(MarkupConverterState* state, const char* bytes, int32_t count);

int32_t getMarkupOutputByteCount(const MarkupConverterState* state);
int32_t getMarkupOutputCharCount(const MarkupConverterState* state);
void getMarkupLinkTarget(const MarkupConverterState* state, int32_t* offset, int32_t* length);
void getMarkupOutput(const MarkupConverterState* state, char** buffer, int32_t* length);
// One byte per open level, outermost first; a static buffer valid until the
// next call.
const char* getMarkupListPrefix(const MarkupConverterState* state);
void getMarkupSettings(const MarkupConverterState* state, const MarkupOutputFormat** format,
                       int32_t* options, int32_t* fontSize);
int32_t getMarkupReadPosition(const MarkupConverterState* state);
void getMarkupScratchArea(const MarkupConverterState* state, char** area, int32_t* length);
int appendMarkupRawText(MarkupConverterState* state, const char* text, int32_t length);
int copyMarkupSourceRange(int32_t count, int write, int hook, MarkupConverterState* state);
void resetMarkupOutput(MarkupConverterState* state);
