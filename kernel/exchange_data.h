// Exchange data: the one text that Copy As, Paste As and drag and drop
// carry between applications. An optional type line and link line (both
// comments of the language), then the data: source text of an expression
// that rebuilds a typed value, or the plain text of a string, or the rows
// of a real matrix separated by tabs.
#pragma once

#include <cstdint>

#include "kernel/kernel_context.h"

// Pushes _xdata (which 37) or _xdatatype (38) read from the text. Typed
// data is compiled as an expression and run only when the compiled code
// is harmless, in a sandboxed frame; otherwise 107. 124 when the text is
// not exactly one expression.
int readExchangeData(KernelContext* context, int32_t which, const char* text, int32_t length);
// The type a text declares ("text" without type line); length of the type
// through *typeLength, null without type line.
const char* findExchangeType(const char* text, int32_t length, int32_t* typeLength);
// The output side of a handler: the _xdata (37) or _xdatatype (38) output
// at stack position `position` written into the buffer, whose used length
// is *length. asSource: a type line is or will be written, so the data is
// source text. 10000 when the buffer is too small.
int writeExchangeOutput(KernelContext* context, int32_t instance, int32_t id, int32_t position,
                        bool asSource, int32_t linkId, char* buffer, int32_t capacity,
                        int32_t* length);
