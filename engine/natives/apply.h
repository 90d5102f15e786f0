// Built-ins that call a function value on arguments taken from lists and
// cell arrays: apply, map and cellfun. They cannot run the callee
// themselves: each entry prepares one call and returns, and the interpreter
// enters the built-in again with input count ~k (k results on top) when the
// call ends. Everything kept between two entries lies on the value stack
// above the built-in's own arguments.
#pragma once

#include "engine/core/context.h"

namespace natives {

// apply(fun, args [, nout]): the list of fun's results for the elements of
// the list or cell array args.
int apply(EngineContext* ctx, int nargin, int nargout, void* data);

// map(fun, c1, ..., cd) (data 'm') and cellfun(fun, c, extra ...) (data
// 'c').
int mapFunctionOverElements(EngineContext* ctx, int nargin, int nargout, void* data);

}  // namespace natives
