// Text built-ins: str2obj, which turns a text into values by running it as
// an expression only when its code is safe, and split, which cuts a string
// at a separator into a list of strings.
#pragma once

#include "engine/core/context.h"

// str2obj(text): as many values as requested, which must be the number of
// values the expression gives (127 fewer, 126 more); 107 for code that is
// not safe to run; a compiler or run-time error as it is.
int str2obj(EngineContext* ctx, int nargin, int nargout, void* data);
// split(text, separator): the list of the non-empty pieces between the
// separators; 107 for an empty separator.
int split(EngineContext* ctx, int nargin, int nargout, void* data);
