// The printf formatter: a format text applied element by element to any
// number of array arguments, repeated while argument elements remain. It
// serves sprintf, fprintf and the messages of error and warning. Numbers go
// through the system's own formatters, so the engineering styles n, k and P
// are conversions too.
#pragma once

#include "engine/core/context.h"

// Formats the top n values: the deepest is the format (a char array; 107
// otherwise, 125 when n < 1), the others the arguments. The n values stay on
// the stack.
// - bytes clear: the result char row is pushed on top and *length is its
//   number of characters (*text is set to null).
// - bytes set: the text is converted to the host charset and left in the
//   free data stack just above the top, valid until the next push; *text
//   points to it and *length counts its bytes.
// 1 when no value can be pushed, 3 when the output fills the data stack.
int formatPrintfArguments(EngineContext* ctx, int n, bool bytes, const char** text, int* length);

// The built-ins (the names of the C library are taken).
// sprintf(format, ...): the char row replaces the arguments.
int nativeSprintf(EngineContext* ctx, int nargin);
// fprintf([fd,] format, ...): writes to fd (1 by default); with one output
// the number of bytes written. Line feeds become the line end of the first
// "+write" hook that accepts descriptor 1.
int nativeFprintf(EngineContext* ctx, int nargin, int nargout);
