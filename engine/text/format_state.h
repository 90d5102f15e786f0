// The display settings of the format state (EngineContext::format) and the
// built-ins that change and use them: format and rat.
#pragma once

#include "engine/core/context.h"

// format([word [, style]]): OpcodeFormat, called with nargin. 108 for a word or
// style it does not know; the state changes only when both are valid.
int nativeFormat(EngineContext* ctx, int nargin);
// rat(x [, tol] [, tol=t]): OpcodeRat, called with nargin and nargout. One
// output: the approximations N./D; two: N and D, of x's size.
int nativeRat(EngineContext* ctx, int nargin, int nargout);
